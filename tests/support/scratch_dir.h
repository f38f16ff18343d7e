// A directory of one test's own under the system's temporary folder, never in the
// checkout or the build tree: made empty when the test starts and removed when it
// ends, unless the test failed, when it stays and the test's output names it.
#ifndef KELP_TESTS_SUPPORT_SCRATCH_DIR_H_
#define KELP_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <filesystem>
#include <string>

class scratch_dir {
 public:
  // Named for the test that is running, the process and a count, so that tests run
  // at once (CTest starts one process a case) never share one.
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes a directory tree however long its paths (the file system library of the
// Windows build stops at 260 characters) and whatever its permission bits.
void remove_tree(const std::string& utf8_path);
// Makes a directory and each missing one above it, however long the path; false when
// one cannot be made.
bool make_tree(const std::string& utf8_path);

#endif  // KELP_TESTS_SUPPORT_SCRATCH_DIR_H_
