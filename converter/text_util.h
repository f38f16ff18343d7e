// Small text helpers shared by the readers and the writers.
#ifndef KELP_CONVERTER_TEXT_UTIL_H_
#define KELP_CONVERTER_TEXT_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>

// The one escaping rule of the new files: a backslash goes before every backslash
// and every blank; tabs and all other characters stay as they are.
inline bool needs_backslash(char c) { return c == '\\' || c == ' '; }

// A copy of `value` escaped by that rule. Any length.
std::string escape_value(std::string_view value);

// Drops one trailing newline, if the text ends with one.
inline void chomp(std::string_view& text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
}

// The prefix of a switch's option name: "" when it is on, "no" when it is off.
inline const char* bool_word(std::int32_t value) { return value != 0 ? "" : "no"; }

// A number as atoi reads it (leading white space, an optional sign, decimal digits,
// 0 when there is no number), saturated to the 32-bit range instead of overflowing.
std::int32_t read_number(std::string_view text);

#endif  // KELP_CONVERTER_TEXT_UTIL_H_
