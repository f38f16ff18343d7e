// How this platform spells paths.
#ifndef KELP_PLATFORM_NATIVE_PATH_H_
#define KELP_PLATFORM_NATIVE_PATH_H_

#include <string>
#include <string_view>

// Turns every "/" into the platform's own separator: "\\" on Windows, where a
// backslash is the separator; unchanged on POSIX, where it would be a plain character.
void to_native_separators(std::string& path);

// True when `name` names one file directly inside a directory: not empty, not "."
// or "..", and free of the characters that would reach another directory or drive.
bool is_plain_file_name(std::string_view name);

// The length of the directory part of `path`, its last separator included: "/a/b"
// gives 3 ("/a/"), "b" gives 0, and on Windows "C:b" gives 2. What follows is the
// last name, so the directory part followed by a name is a path in that directory.
size_t directory_part_length(std::string_view path);

#endif  // KELP_PLATFORM_NATIVE_PATH_H_
