/*
 * Converts text between UTF-16 and a byte code page, UTF-8 or the ANSI one, by asking the system
 * first for the length and then for the text.
 */
#include "platform/win32_text.h"

#include <windows.h>

namespace {

std::wstring to_utf16(UINT code_page, std::string_view text) {
  // The system call treats a zero size as an error, so empty text never reaches it.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // Given an explicit size, the call counts no terminating null, so the length is exactly the
  // text's.
  int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring converted(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, converted.data(), length);
  return converted;
}

std::string from_utf16(UINT code_page, std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // The last two arguments must be null for UTF-8.
  int length = WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string converted(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), size, converted.data(), length, nullptr, nullptr);
  return converted;
}

}  // namespace

std::wstring utf8_to_utf16(std::string_view text) { return to_utf16(CP_UTF8, text); }
std::string utf16_to_utf8(std::wstring_view text) { return from_utf16(CP_UTF8, text); }
std::wstring ansi_to_utf16(std::string_view text) { return to_utf16(CP_ACP, text); }
std::string utf16_to_ansi(std::wstring_view text) { return from_utf16(CP_ACP, text); }
