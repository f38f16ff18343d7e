// Windows only: a path as the wide file calls take it, whatever its length.
#ifndef KELP_PLATFORM_WIN32_PATH_H_
#define KELP_PLATFORM_WIN32_PATH_H_

#include <string>
#include <string_view>

// Paths this long or longer (CreateDirectoryW's limit) exceed what the calls take
// without the \\?\ form.
constexpr size_t longest_plain_path = 247;

// Turns a path into the UTF-16 form for the file calls: a short one unchanged; a
// long one made full (full_path, which also turns "/" into "\\" and resolves "."
// and "..") and given the \\?\ prefix, or \\?\UNC\ for a UNC path. A path that
// starts with \\?\ or \\.\ already is left alone.
std::wstring long_path_form(const std::wstring& path);

// A path the system gave in the \\?\ form, spelled plainly: \\?\UNC\server\share\x
// becomes \\server\share\x, \\?\C:\x becomes C:\x; any other path is left alone.
std::wstring plain_path_form(const std::wstring& path);

// The full form of a path (GetFullPathNameW); empty when the system cannot make one.
std::wstring full_path(const std::wstring& path);

// long_path_form from the programs' UTF-8.
std::wstring system_path(const std::string& path);

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 and COM or LPT with a superscript
// one, two or three, in any case, alone or before a first dot: names Windows takes
// for a device.
bool is_device_name(std::string_view name);

#endif  // KELP_PLATFORM_WIN32_PATH_H_
