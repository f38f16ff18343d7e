// The operating system half of real_disk on POSIX.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "disk_interface.h"
#include "native_path.h"

bool real_disk::is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool real_disk::exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool real_disk::remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool real_disk::rename_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool real_disk::make_directory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool real_disk::create_symlink(const std::string& target, const std::string& link, bool) {
  // POSIX links carry no file or directory mark: the flag has nothing to say here.
  return symlink(target.c_str(), link.c_str()) == 0;
}

void to_native_separators(std::string&) {}

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}
