/*
 * Converts text between the UTF-8 the programs work in, the UTF-16 the system takes and the ANSI
 * code page, and turns system error codes into readable messages. The UTF-8 pair is written out by
 * hand, so that a lone surrogate goes to bytes and back unchanged; the ANSI pair goes through two
 * small helpers around the system's conversion calls. Error text arrives as UTF-16 and leaves
 * through the same UTF-8 encoder. No state is kept between calls.
 */
#include "platform/win32_text.h"

#include <windows.h>

namespace {

std::wstring to_utf16(UINT code_page, std::string_view text) {
  // The system call refuses a zero length, so empty text is answered here. Below, the first call
  // measures and the second fills; the explicit size means the text needs no terminating zero.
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

// UTF-8 as the system's own conversion reads and writes it, but for a UTF-16 unit
// of a surrogate that has no partner: a name may hold one, and it is carried through
// as the three bytes its code point would take (ED A0..BF xx), so that the name
// comes back exactly.
std::wstring utf8_to_utf16(std::string_view text) {
  std::wstring units;
  units.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The bounds test comes first, so a sequence cut off by the end of the text falls through to
    // U+FFFD instead of reading past it.
    const auto continuation = [&](size_t k) {
      return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    };
    const auto bits = [&](size_t k) { return static_cast<unsigned>(text[i + k]) & 0x3F; };
    if (c < 0x80) {
      units.push_back(static_cast<wchar_t>(c));
      ++i;
    } else if (c >= 0xC2 && c < 0xE0 && continuation(1)) {
      units.push_back(static_cast<wchar_t>((c & 0x1F) << 6 | bits(1)));
      i += 2;
    } else if (c >= 0xE0 && c < 0xF0 && continuation(1) && continuation(2) &&
               (c != 0xE0 || static_cast<unsigned char>(text[i + 1]) >= 0xA0)) {
      // E6 97 A5 gives 0x6000 | 0x5C0 | 0x25 = U+65E5. Lead byte ED has no range check of its own,
      // which lets ED A0 80 come back as the lone unit D800.
      units.push_back(static_cast<wchar_t>((c & 0x0F) << 12 | bits(1) << 6 | bits(2)));
      i += 3;
    } else if (c >= 0xF0 && c < 0xF5 && continuation(1) && continuation(2) && continuation(3) &&
               (c != 0xF0 || static_cast<unsigned char>(text[i + 1]) >= 0x90) &&
               (c != 0xF4 || static_cast<unsigned char>(text[i + 1]) < 0x90)) {
      const unsigned point = (c & 0x07u) << 18 | bits(1) << 12 | bits(2) << 6 | bits(3);
      // F0 9F 8C 8A is U+1F30A; less 0x10000 it is 0xF30A, whose top ten bits give D83C and low
      // ten DF0A.
      units.push_back(static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10)));
      units.push_back(static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
      i += 4;
    } else {
      // One byte is consumed, so the next is tried as a fresh start: C0 AF gives two U+FFFD.
      units.push_back(L'\xFFFD');  // no UTF-8 here, as the system's conversion says
      ++i;
    }
  }
  return units;
}

std::string utf16_to_utf8(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned point = static_cast<unsigned>(text[i]) & 0xFFFF;
    // A high surrogate pairs when a low one follows; otherwise the unit keeps its value and takes
    // the three-byte branch.
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < text.size() &&
        (static_cast<unsigned>(text[i + 1]) & 0xFC00) == 0xDC00) {
      point = 0x10000 + ((point - 0xD800) << 10) +
              ((static_cast<unsigned>(text[++i]) & 0xFFFF) - 0xDC00);
    }
    if (point < 0x80) {
      bytes.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | point >> 6));
      bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      bytes.push_back(static_cast<char>(0xE0 | point >> 12));
      bytes.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | point >> 18));
      bytes.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return bytes;
}
std::wstring ansi_to_utf16(std::string_view text) { return to_utf16(CP_ACP, text); }
std::string utf16_to_ansi(std::wstring_view text) { return from_utf16(CP_ACP, text); }

std::string system_error_text(unsigned long error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // When the system has no message, text stays null and length zero; LocalFree accepts null.
  std::wstring message(text != nullptr ? text : L"", length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(error);
  return utf16_to_utf8(message);
}
