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
  if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (result.ec == std::errc::result_out_of_range) magnitude = highest + 1;
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(value < lowest ? lowest : value > highest ? highest : value);
}
