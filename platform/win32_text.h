// Windows only: the programs hold every text in UTF-8 and hand the system UTF-16.
#ifndef KELP_PLATFORM_WIN32_TEXT_H_
#define KELP_PLATFORM_WIN32_TEXT_H_

#include <string>
#include <string_view>

std::wstring utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::wstring_view text);
// Between UTF-16 and the ANSI code page, which the old files and redirected
// messages are written in.
std::wstring ansi_to_utf16(std::string_view text);
std::string utf16_to_ansi(std::wstring_view text);
// The system's words for an error code (GetLastError), without their line end.
std::string system_error_text(unsigned long error);

#endif  // KELP_PLATFORM_WIN32_TEXT_H_
