/*
 * Parses numbers and checks UTF-8 on byte values alone, with no state kept between calls;
 * is_valid_utf8 steps through a text by the lengths utf8_sequence_length returns.
 */
#include "converter/text_util.h"

#include <charconv>
#include <limits>

std::int32_t read_number(std::string_view text) {
  // The white space set of the C locale, " \t\n\v\f\r", on purpose: the same bytes
  // count as blanks whatever locale and platform the converter runs in.
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  if (text.empty()) return 0;
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  // from_chars takes a minus sign itself, so without this check "--5" would come out as 5.
  if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // On overflow from_chars leaves magnitude at 0; one past the highest value makes either sign
  // clamp, so "-99999999999999999999" gives -2147483648.
  if (result.ec == std::errc::result_out_of_range) magnitude = highest + 1;
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(value < lowest ? lowest : value > highest ? highest : value);
}

// `at` must be below text.size(): the first byte is read unchecked.
size_t utf8_sequence_length(std::string_view text, size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, and 80 to BF only continue a sequence.
  const size_t length = c >= 0xC2 && c < 0xE0   ? 2
                        : c >= 0xE0 && c < 0xF0 ? 3
                        : c >= 0xF0 && c < 0xF5 ? 4
                                                : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  // No overlong form, no surrogate, nothing past U+10FFFF: their second byte tells.
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  // For example, ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000.
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
      (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8_sequence_length(text, i);
    // Stepping on by 0 would never end.
    if (length == 0) return false;
    i += length;
  }
  return true;
}
