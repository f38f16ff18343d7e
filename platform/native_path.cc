// The path rules every platform shares; the platform's own are in native_path_*.cc.
#include "platform/native_path.h"

size_t directory_part_length(std::string_view path, path_rules rules) {
  const size_t separator =
      rules == path_rules::windows ? path.find_last_of("/\\:") : path.rfind('/');
  // With no separator the whole path is the last name.
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string directory_of(const std::string& path) {
  const size_t length = directory_part_length(path);
  if (length == 0) return ".";
  std::string dir = path.substr(0, length);
  const char last = dir.back();
  const bool separator = last == '/' || (windows_path_rules && last == '\\');
  // Drops the separator except where it makes a root: "a/b" gives "a/" and then "a", but "/" has
  // length 1 and "C:\\" has a colon before it, so both stay.
  if (separator && length > 1 && dir[length - 2] != ':') dir.pop_back();
  return dir;
}
