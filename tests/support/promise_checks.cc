#include "tests/support/promise_checks.h"

#include <fstream>
#include <sstream>

#include "platform/testing/memory_disk.h"

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A temporary name of the converter's: .NAME.tmp-PID-N as the last name.
bool is_temporary(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const size_t tmp = name.rfind(".tmp-");
  if (name.empty() || name[0] != '.' || tmp == std::string::npos || tmp < 2) return false;
  const std::string numbers = name.substr(tmp + 5);
  const size_t dash = numbers.find('-');
  return dash != std::string::npos && dash > 0 && dash + 1 < numbers.size() &&
         numbers.find_first_not_of("0123456789-") == std::string::npos &&
         numbers.find('-', dash + 1) == std::string::npos;
}

}  // namespace

std::string read_testdata(const std::string& name) {
  // The checkout may be anywhere: its path is UTF-8, whatever the system's code page.
  const fs::path path = fs::u8path(std::string(KELP_TESTDATA_DIR) + "/" + name);
  if (!fs::exists(path)) return "(missing testdata " + name + ")";
  return bytes_of(path);
}

tree snapshot(const fs::path& dir) {
  tree t;
  std::error_code error;
  if (!fs::exists(dir, error)) return t;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(dir).generic_u8string();
    if (it->is_symlink()) {
      t[name] = "(link) " + fs::read_symlink(it->path()).generic_u8string();
    } else if (it->is_directory()) {
      t[name] = "(dir)";
    } else if (it->is_regular_file()) {
      t[name] = bytes_of(it->path());
    } else {
      t[name] = "(special)";
    }
  }
  return t;
}

tree snapshot(const memory_disk& disk) {
  tree t;
  for (const auto& [path, e] : disk.entries) {
    switch (e.type) {
      case memory_disk::entry_type::file:
        t[path] = e.content;
        break;
      case memory_disk::entry_type::directory:
        t[path] = "(dir)";
        break;
      case memory_disk::entry_type::link:
        t[path] = "(link) " + e.content;
        break;
      case memory_disk::entry_type::device:
        t[path] = "(special)";
        break;
    }
  }
  return t;
}

std::vector<std::string> promise_broken(const tree& before, const tree& after,
                                        const std::set<std::string>& replaced) {
  std::vector<std::string> broken;
  for (const auto& [name, content] : before) {
    if (content == "(dir)" || replaced.count(name) != 0) continue;
    bool kept = false;
    for (const auto& [other, other_content] : after)
      if ((other == name || other.rfind(name + ".bak", 0) == 0) && other_content == content)
        kept = true;
    if (!kept) broken.push_back("lost: " + name);
  }
  for (const auto& entry : after)
    if (is_temporary(entry.first)) broken.push_back("left: " + entry.first);
  return broken;
}
