// A scratch directory per test, and the real programs run inside it.
#ifndef KELP_TESTS_E2E_TEST_SUPPORT_H_
#define KELP_TESTS_E2E_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/spawn.h"
#include "tests/support/promise_checks.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

using env_changes = std::map<std::string, std::optional<std::string>>;

class e2e_test : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs a program in the scratch directory; HOME and APPDATA are removed from the
  // environment unless `env` sets them.
  spawn_result run(const std::string& program, const std::vector<std::string>& args,
                   env_changes env = {}, const spawn_limits& limits = {});

  fs::path root;  // the test's scratch directory, empty at its start

 private:
  std::optional<scratch_dir> scratch_;
};

void write_file(const fs::path& path, const std::string& content);
std::string read_file(const fs::path& path);
// A text as the platform's text files hold it: CRLF line ends on Windows.
std::string native_text(const std::string& text);
// A path with the platform's separators, as the converter spells its own paths.
std::string native_path(std::string path);

#endif  // KELP_TESTS_E2E_TEST_SUPPORT_H_
