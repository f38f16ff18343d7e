// How Windows spells paths: "\\" and "/" separate, case does not tell names apart,
// and some names are devices.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/internal/win32_path.h"
#include "platform/native_path.h"
#include "platform/win32_text.h"

const bool windows_path_rules = true;

void to_native_separators(std::string& path) { std::replace(path.begin(), path.end(), '/', '\\'); }

bool is_plain_file_name(std::string_view name) {
  // The empty test stands first because back() needs a character. A colon is refused as it would
  // name a drive, as in "C:b", or a stream of a file.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos && name.back() != '.' &&
         name.back() != ' ' && !is_device_name(name);
}

bool system_holds_name(std::string_view name) {
  // Where char is signed, the bytes of a non-ASCII letter are negative; c > 0 keeps them from
  // counting as controls.
  const bool spellable = std::none_of(name.begin(), name.end(), [](char c) {
    return std::string_view("<>\"|?*").find(c) != std::string_view::npos || (c > 0 && c < 32);
  });
  return spellable && utf8_to_utf16(name).size() <= 255;
}

bool same_file_name(std::string_view a, std::string_view b) {
  const std::wstring wide_a = utf8_to_utf16(a), wide_b = utf8_to_utf16(b);
  // A failed comparison returns 0, which is not CSTR_EQUAL, so it reads as two different names.
  return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

std::string file_name_from_text(std::string_view text) {
  return utf16_to_utf8(ansi_to_utf16(text));
}

std::string native_name_units(std::string_view name) {
  std::string bytes;
  // The low byte goes first: the unit 0x20AC gives AC, then 20.
  for (const wchar_t unit : utf8_to_utf16(name)) {
    bytes.push_back(static_cast<char>(static_cast<unsigned>(unit) & 0xFF));
    bytes.push_back(static_cast<char>(static_cast<unsigned>(unit) >> 8 & 0xFF));
  }
  return bytes;
}
