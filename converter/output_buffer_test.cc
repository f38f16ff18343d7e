/*
 * Writes runs of plain, escaped and numeric pieces through a buffer and compares the stream with a
 * string built alongside. Sizes lie around the capacity, so that flushes fall between pieces and
 * inside them. The expected escapes come from escape_value over the whole text, so a split must
 * not show.
 */
#include "output_buffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <variant>
#include <vector>

#include "text_util.h"

namespace {

constexpr size_t capacity = output_buffer::capacity;

// A text of `length` bytes with the characters that need a backslash at the start,
// at every `every`-th byte and at the end.
std::string with_escapes(size_t length, size_t every) {
  std::string text(length, 'v');
  // An even `every` meets even offsets alone and puts backslashes there; an odd one such as 977
  // alternates: backslash at 0, space at 977.
  for (size_t i = 0; i < length; i += every) text[i] = i % 2 ? ' ' : '\\';
  // `length` must not be 0: back() needs a last byte.
  text.back() = ' ';
  return text;
}

using piece = std::variant<std::string, escaped_text, std::int32_t>;

}  // namespace

TEST(OutputBuffer, WritesEveryPieceInOrderAtAndPastItsCapacity) {
  // `fill` leaves 3 bytes free: too few for "12345" or the 11 a number reserves, but enough for
  // one escaped character before a flush.
  const std::string fill(capacity - 3, 'f'), exact(capacity, 'e'), huge(3 * capacity + 1, 'h');
  const std::string half = with_escapes(capacity / 2, 1000);
  const std::string twice = with_escapes(2 * capacity + 3, 977);
  const std::string slashes(capacity, '\\'), blank(" ");
  // The escaped_text pieces are views of the strings above, which must outlive this table.
  const std::vector<std::vector<piece>> cases = {
      {std::string("ab"), std::string(capacity - 2, 'x'), std::string("cd")},
      {std::string("ab"), exact, std::string("cd")},  // a long piece after buffered bytes
      {huge},
      {std::string("ab"), huge, std::string("cd")},
      {fill, std::string("12345")},
      {std::string("x"), escaped_text{half}, std::string("y")},
      {fill, escaped_text{half}},
      {escaped_text{twice}, std::string("z")},
      {fill, escaped_text{twice}, escaped_text{twice}},
      {std::string("s"), escaped_text{slashes}, std::string("t")},
      {fill, std::int32_t{-2147483647 - 1}, std::string("n")},
      {std::string(capacity - 1, 'f'), escaped_text{blank}, escaped_text{blank}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    std::ostringstream out;
    std::string expected;
    {
      // The inner scope destroys the buffer, which flushes its rest, before `out` is read.
      output_buffer buffer(out);
      for (const piece& p : cases[i]) {
        if (auto* text = std::get_if<std::string>(&p)) {
          buffer << std::string_view(*text);
          expected += *text;
        } else if (auto* escaped = std::get_if<escaped_text>(&p)) {
          buffer << *escaped;
          expected += escape_value(escaped->text);
        } else {
          buffer << std::get<std::int32_t>(p);
          expected += std::to_string(std::get<std::int32_t>(p));
        }
      }
    }
    EXPECT_EQ(out.str().size(), expected.size());
    EXPECT_TRUE(out.str() == expected);  // not printed: megabytes
  }
}
