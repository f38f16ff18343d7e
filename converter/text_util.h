// Small text helpers shared by the readers and the writers.
#ifndef KELP_CONVERTER_TEXT_UTIL_H_
#define KELP_CONVERTER_TEXT_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_search.h"
#include "platform/output_stream.h"

// The one escaping rule of the new files, and the one routine of every writer that
// applies it: a backslash goes before every backslash and every blank; tabs and all
// other characters stay as they are. Hands `write` the pieces of `value` escaped,
// in order (runs of plain bytes and single backslashes).
template <class Write>
void escape_value(std::string_view value, Write&& write) {
  const char* const end = value.data() + value.size();
  const char* run = value.data();
  for (const char* p = run; (p = find_either(p, end, '\\', ' ')) != end; ++p) {
    if (p != run) write(std::string_view(run, static_cast<size_t>(p - run)));
    write(std::string_view("\\", 1));
    run = p;
  }
  if (run != end) write(std::string_view(run, static_cast<size_t>(end - run)));
}

// A text to write escaped as escape_value escapes it, on its own or as a piece of
// output_stream::write: its escapes are counted as it is made, so that its size
// is known before it is written (and a text without any is one copy).
struct escaped_text {
  explicit escaped_text(std::string_view unescaped) : text(unescaped) {
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); (p = find_either(p, end, '\\', ' ')) != end; ++p) ++escapes;
  }
  std::string_view text;
  size_t escapes = 0;  // the bytes a backslash goes before
};
inline output_stream& operator<<(output_stream& out, const escaped_text& value) {
  if (value.escapes == 0) return out << value.text;
  escape_value(value.text, [&](std::string_view piece) { out << piece; });
  return out;
}
inline size_t output_piece_size(const escaped_text& value) {
  return value.text.size() + value.escapes;
}
inline char* put_output_piece(char* at, const escaped_text& value) {
  if (value.escapes == 0) return put_output_piece(at, value.text);
  escape_value(value.text, [&](std::string_view piece) { at = put_output_piece(at, piece); });
  return at;
}

// Drops one trailing newline, if the text ends with one.
inline void chomp(std::string_view& text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
}

// The prefix of a switch's option name: "" when it is on, "no" when it is off.
inline const char* bool_word(std::int32_t value) { return value != 0 ? "" : "no"; }

// The length of the valid UTF-8 sequence that starts at `at` (1 for ASCII), or 0
// where none does: a stray byte, a cut sequence, an overlong form, a surrogate or a
// code point past U+10FFFF.
size_t utf8_sequence_length(std::string_view text, size_t at);
// Whether the whole text is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// A number as atoi reads it (leading white space, an optional sign, decimal digits,
// 0 when there is no number), saturated to the 32-bit range instead of overflowing.
std::int32_t read_number(std::string_view text);

#endif  // KELP_CONVERTER_TEXT_UTIL_H_
