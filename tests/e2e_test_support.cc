/*
 * Gives a test its own directory and runs programs inside it, with their captured output kept
 * apart in the spawn subdirectory. SetUp must come before run, which uses both directories. The
 * free functions handle whole files and put expected text into the platform's form.
 */
#include "tests/e2e_test_support.h"

#include <fstream>
#include <sstream>

#include "platform/native_path.h"
#include "platform/real_disk.h"

void e2e_test::SetUp() {
  scratch_.emplace();
  root = scratch_->path();
  fs::create_directories(root / "spawn");
}

spawn_result e2e_test::run(const std::string& program, const std::vector<std::string>& args,
                           env_changes env, const spawn_limits& limits) {
  // emplace leaves an existing key alone, so a HOME given by the test survives.
  env.emplace("HOME", std::nullopt);
  env.emplace("APPDATA", std::nullopt);
  return spawn(program, args, env, root.u8string(), (root / "spawn").u8string(), limits);
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string read_file(const fs::path& path) { return file_bytes(path); }

std::string native_text(const std::string& text) {
  // The platform's own rule, not a copy of it.
  if (!real_disk().writes_crlf()) return text;
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted.push_back('\r');
    converted.push_back(c);
  }
  return converted;
}

std::string native_path(std::string path) {
  to_native_separators(path);
  return path;
}
