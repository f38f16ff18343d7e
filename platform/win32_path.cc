#include "platform/internal/win32_path.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/win32_text.h"

std::wstring long_path_form(const std::wstring& path) {
  // A path given in the \\?\ form reaches the system as it is, and there "/" is no
  // separator: the run's own "colors/NAME" would name no file. No name holds "/".
  if (path.rfind(L"\\\\?\\", 0) == 0) {
    std::wstring separated = path;
    std::replace(separated.begin(), separated.end(), L'/', L'\\');
    return separated;
  }
  if (path.size() <= longest_plain_path) return path;
  if (path.rfind(L"\\\\.\\", 0) == 0) return path;
  std::wstring full = full_path(path);
  if (full.empty()) return path;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring full_path(const std::wstring& path) {
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return std::wstring();
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

std::wstring system_path(const std::string& path) { return long_path_form(utf8_to_utf16(path)); }

std::wstring plain_path_form(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 and COM or LPT with a superscript
// one, two or three, in any case, alone or before a first dot, with blanks before
// the dot dropped: Windows opens the device for any of them.
bool is_device_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (equal_ignoring_ascii_case(stem, device)) return true;
  if (stem.size() < 4) return false;
  const std::string_view port = stem.substr(0, 3), number = stem.substr(3);
  if (!equal_ignoring_ascii_case(port, "COM") && !equal_ignoring_ascii_case(port, "LPT"))
    return false;
  if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";  // ¹ ² ³
}
