// What the fleet tests share: a fixture with a user's directory of the sample, and
// the reading of the converter's JSON result.
#ifndef KELP_TESTS_CONVERTER_FLEET_E2E_TEST_H_
#define KELP_TESTS_CONVERTER_FLEET_E2E_TEST_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e_test_support.h"

// Keeps a JSON result where the schema's check finds it.
inline void keep_json(const std::string& text) {
  static int kept = 0;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::u8path(KELP_JSON_RESULTS_DIR);
  fs::create_directories(dir);
  std::ofstream(dir / (std::string(info->name()) + "-" + std::to_string(++kept) + ".json"),
                std::ios::binary)
      << text;
}

// The directories' results, in their order, and the overall status, as the JSON says.
inline std::vector<std::string> results_of(const std::string& json) {
  std::vector<std::string> results;
  const std::regex result(R"re("result": "([a-z_]+)")re");
  for (std::sregex_iterator it(json.begin(), json.end(), result), end; it != end; ++it)
    results.push_back((*it)[1]);
  return results;
}

// The command's status, as the JSON says: its first "status" key (no directory has one).
inline int status_in(const std::string& json) {
  std::smatch m;
  return std::regex_search(json, m, std::regex(R"re("status": ([0-3]))re")) ? std::stoi(m[1]) : -1;
}

class ConverterFleet : public e2e_test {
 public:
  fs::path dir(const std::string& name) { return root / "users" / name; }
  void sample_in(const fs::path& d) {
    fs::create_directories(d);
    for (const char* name : {"kelprc", "kelpinfo", "colorschemes", "startup"})
      write_file(d / name, read_file(fs::u8path(KELP_EXAMPLES_DIR) / "old-config" / name));
  }
  spawn_result convert(std::vector<std::string> args) {
    spawn_result r = run(KELP_CONVERTER_EXE, args);
    if (std::find(args.begin(), args.end(), "--json") != args.end()) keep_json(r.out);
    return r;
  }
  static std::vector<std::string> dirs_args(const std::vector<fs::path>& dirs) {
    std::vector<std::string> args;
    for (const fs::path& d : dirs) {
      args.push_back("--config-dir");
      args.push_back(d.u8string());
    }
    return args;
  }
};

// The test's own base64 (RFC 4648, with padding), to hold the program's to.
inline std::string base64_of(const std::string& bytes) {
  const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned long group = 0;
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) encoded += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return encoded;
}

#endif  // KELP_TESTS_CONVERTER_FLEET_E2E_TEST_H_
