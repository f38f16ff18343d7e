// The operating system half of real_disk on Windows.
#include <direct.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "disk_interface.h"
#include "native_path.h"

bool real_disk::is_directory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool real_disk::exists(const std::string& path) { return _access(path.c_str(), 0) == 0; }

bool real_disk::remove_file(const std::string& path) { return _unlink(path.c_str()) == 0; }

bool real_disk::rename_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool real_disk::make_directory(const std::string& path) { return _mkdir(path.c_str()) == 0; }

bool real_disk::create_symlink(const std::string& target, const std::string& link, bool directory) {
  DWORD flags = directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  // Without the unprivileged flag only administrators may create links (Windows 10
  // in developer mode accepts it); older systems reject it as an invalid parameter.
  if (CreateSymbolicLinkA(link.c_str(), target.c_str(),
                          flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return true;
  if (GetLastError() != ERROR_INVALID_PARAMETER) return false;
  return CreateSymbolicLinkA(link.c_str(), target.c_str(), flags) != 0;
}

void to_native_separators(std::string& path) { std::replace(path.begin(), path.end(), '/', '\\'); }

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}
