#include "platform/win32_text.h"

#include <windows.h>

namespace {

std::wstring to_utf16(UINT code_page, std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring converted(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, converted.data(), length);
  return converted;
}

std::string from_utf16(UINT code_page, std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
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

std::string system_error_text(unsigned long error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(error);
  return utf16_to_utf8(message);
}
