// How POSIX spells paths: "/" alone separates, a name is its bytes.
#include <climits>

#include "platform/native_path.h"

const bool windows_path_rules = false;

void to_native_separators(std::string&) {}

bool is_plain_file_name(std::string_view name) {
  // A backslash is refused too, though POSIX would take it as a plain character: under Windows
  // rules the same name would reach into another directory.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// NAME_MAX leaves out the terminating null, so exactly that many bytes still pass.
bool system_holds_name(std::string_view name) { return name.size() <= NAME_MAX; }

bool same_file_name(std::string_view a, std::string_view b) { return a == b; }

std::string file_name_from_text(std::string_view text) { return std::string(text); }

std::string native_name_units(std::string_view name) { return std::string(name); }
