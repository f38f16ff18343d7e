// How this platform spells paths.
#ifndef KELP_PLATFORM_NATIVE_PATH_H_
#define KELP_PLATFORM_NATIVE_PATH_H_

#include <string>
#include <string_view>

// True where "\\" separates directories too and names that differ only in case
// are one name: Windows.
extern const bool windows_path_rules;

// The two ways of spelling paths: the programs use their platform's, the in-memory
// disk either (so that its Windows rules are tested on any platform).
enum class path_rules { posix, windows };
inline path_rules native_path_rules() {
  return windows_path_rules ? path_rules::windows : path_rules::posix;
}

// Turns every "/" into the platform's own separator: "\\" on Windows, where a
// backslash is the separator; unchanged on POSIX, where it would be a plain character.
void to_native_separators(std::string& path);

// True when `name` names one file directly inside a directory: not empty, not "."
// or "..", and free of the characters that would reach another directory or drive.
// On Windows also no device (CON, NUL, COM1, ... alone or before a dot) and no name
// ending in "." or " ", which Windows would drop and so name another file.
bool is_plain_file_name(std::string_view name);

// True when the file system can hold `name` as one last name: at most NAME_MAX
// bytes on POSIX; on Windows at most 255 UTF-16 units and none of the characters
// Windows refuses in a name (< > " | ? * and the controls 1 to 31).
bool system_holds_name(std::string_view name);

// True when two last names name one file: the same bytes, and on Windows also
// names that differ only in case.
bool same_file_name(std::string_view a, std::string_view b);

// A name in the system's legacy 8-bit text, as a file name in the programs' own
// encoding: on Windows text of the ANSI code page, read as the ANSI calls read it;
// elsewhere a name is its bytes.
std::string file_name_from_text(std::string_view text);

// A name's units as the system holds them: its bytes on POSIX; on Windows its UTF-16
// units, little-endian (a name may hold a surrogate without its partner, which no
// UTF-8 text can).
std::string native_name_units(std::string_view name);

// The length of the directory part of `path`, its last separator included: "/a/b"
// gives 3 ("/a/"), "b" gives 0, and on Windows "C:b" gives 2. What follows is the
// last name, so the directory part followed by a name is a path in that directory.
size_t directory_part_length(std::string_view path, path_rules rules);
inline size_t directory_part_length(std::string_view path) {
  return directory_part_length(path, native_path_rules());
}

// The directory that holds `path`, without its last separator unless that is all a
// root has ("/", "C:\\"); "." for a bare name.
std::string directory_of(const std::string& path);

#endif  // KELP_PLATFORM_NATIVE_PATH_H_
