#include "platform/internal/win32_path.h"

#include <windows.h>

#include "platform/win32_text.h"

std::wstring long_path_form(const std::wstring& path,
                            const std::function<std::wstring(const std::wstring&)>& make_full) {
  if (path.size() <= longest_plain_path) return path;
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  std::wstring full = make_full(path);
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

std::wstring system_path(const std::string& path) {
  return long_path_form(utf8_to_utf16(path), full_path);
}

std::wstring plain_path_form(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}
