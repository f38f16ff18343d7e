/*
 * Gives a test its own temporary directory, along with the recursive make and remove that go with
 * it. The constructor picks a path, clears whatever is already there and creates it; the
 * destructor clears it again unless the test has failed. Both clear through remove_tree, which
 * opens one real_disk and hands it down the recursion.
 */
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <system_error>

#include "platform/native_path.h"
#include "platform/process_id.h"
#include "platform/real_disk.h"

namespace fs = std::filesystem;

namespace {

// Through the program's own disk, which takes paths of any length on every platform.
void remove_below(disk_interface& disk, const std::string& path) {
  std::error_code ignored;
  // A test may have left a place read-only (to the user, or the read-only attribute).
  fs::permissions(fs::u8path(path), fs::perms::owner_all, fs::perm_options::add, ignored);
  if (disk.stat(path, false).kind == file_kind::directory) {
    if (auto names = disk.list_directory(path))
      for (const std::string& name : *names) remove_below(disk, path + "/" + name);
    disk.remove_directory(path);
  } else {
    disk.remove_file(path);
  }
}

std::string name_for_current_test() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("no-test");
  // Parameterized names hold "/": one folder a case.
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  // The cut to 60 bytes can make two long names equal; the process id and the count that the
  // constructor appends still keep their paths apart.
  return name.substr(0, 60);
}

}  // namespace

void remove_tree(const std::string& utf8_path) {
  real_disk disk;
  remove_below(disk, utf8_path);
}

bool make_tree(const std::string& utf8_path) {
  real_disk disk;
  if (disk.is_directory(utf8_path)) return true;
  const std::string parent = directory_of(utf8_path);
  if (parent != utf8_path && parent != "." && !make_tree(parent)) return false;
  // The second check accepts a directory that something else made after the first one, as when two
  // processes build the same parents at once.
  return disk.make_directory(utf8_path) || disk.is_directory(utf8_path);
}

scratch_dir::scratch_dir() {
  static unsigned made = 0;
  path_ = fs::temp_directory_path() /
          fs::u8path("kelp-" + name_for_current_test() + "-" +
                     std::to_string(current_process_id()) + "-" + std::to_string(++made));
  // Process ids are reused, so a directory kept by an earlier failed run may have this very name.
  remove_tree(path_.u8string());
  fs::create_directories(path_);
}

scratch_dir::~scratch_dir() {
  if (::testing::Test::HasFailure()) {
    std::cerr << "the test failed: its scratch directory is kept at " << path_.u8string() << "\n";
    return;
  }
  remove_tree(path_.u8string());
}
