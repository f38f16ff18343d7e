/*
 * Checks the escaping, trimming and number helpers by feeding them inputs and comparing the
 * results with expected ones. The escaping tests join the pieces through one helper, and its
 * result also serves as the reference for the stream test: there the same text passes through a
 * stream with a tiny buffer and must come out byte for byte as the helper built it.
 */
#include "converter/text_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Joins the pieces in the order they come: "a b" arrives as "a", a backslash and " b".
std::string escaped(std::string_view value) {
  std::string text;
  escape_value(value, [&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace

TEST(EscapeValue, PutsBackslashBeforeBlanksAndBackslashesOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"vim", "vim"},
      {"vim -X", "vim\\ -X"},
      {" %m/%d %H:%M", "\\ %m/%d\\ %H:%M"},
      {"C:\\Program Files", "C:\\\\Program\\ Files"},
      {"tab\there", "tab\there"},
      {"\\\\ \\", "\\\\\\\\\\ \\\\"},  // runs of escapes, first and last
      {std::string("nul\0 x", 6), std::string("nul\0\\ x", 7)},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

namespace {

// A stream with a buffer of a few bytes, so that a line of pieces meets its edge.
class small_buffer_output : public output_stream {
 public:
  explicit small_buffer_output(size_t size) : buffer_(size, '\0') {
    // The stream keeps writing into buffer_, so that string must not be resized while the stream
    // is in use.
    set_buffer(buffer_.data(), size);
  }
  std::string written() {
    // Without the flush, bytes still held in the buffer would be absent from text_.
    flush_buffer();
    return text_;
  }

 private:
  void write_out(const char* data, size_t size) override { text_.append(data, size); }
  std::string buffer_;
  std::string text_;
};

}  // namespace

// Escaped texts as pieces of a line, where the line fits the buffer and where it
// meets or passes its edge: the same bytes as escaping each alone.
TEST(EscapedText, WritesTheSameAsAPieceOfALine) {
  const std::string texts[] = {"", "plain", "a b", "C:\\x y\\", std::string(40, ' ')};
  for (const std::string& text : texts)
    for (size_t buffer : {1u, 8u, 16u, 100u})
      for (size_t before = 0; before < 12; ++before) {
        small_buffer_output out(buffer);
        out << std::string(before, '.');
        // For "a b" this line takes 12 bytes: with 4 dots before it the total is exactly 16, one
        // of the buffer sizes, and with 5 it is past that.
        out.write('[', escaped_text{text}, "] ", escaped_text{text}, '\n');
        out << escaped_text{text};
        const std::string e = escaped(text);
        EXPECT_EQ(out.written(), std::string(before, '.') + "[" + e + "] " + e + "\n" + e)
            << text << " " << buffer << " " << before;
      }
}

TEST(EscapeValue, HasNoLengthLimit) { EXPECT_EQ(escaped(std::string(10000, ' ')).size(), 20000u); }

TEST(Chomp, RemovesOneTrailingNewlineOnly) {
  const struct {
    std::string_view in, out;
  } cases[] = {{"", ""}, {"a", "a"}, {"a\n", "a"}, {"a\n\n", "a\n"}, {"\n", ""}, {"a\r", "a\r"}};
  for (const auto& c : cases) {
    std::string_view text = c.in;
    chomp(text);
    EXPECT_EQ(text, c.out);
  }
}

// One sign at most is taken and a digit must follow, hence 0 for "+-5". Past 64 bits the magnitude
// becomes 2147483648, which is clamped to INT_MAX or, negated, is exactly INT_MIN.
TEST(ReadNumber, ReadsAsAtoiAndSaturates) {
  const struct {
    std::string_view in;
    std::int32_t out;
  } cases[] = {
      {"", 0},
      {"yes", 0},
      {"20abc", 20},
      {" 30", 30},
      {"\t\n\v\f\r 7", 7},
      {"-5", -5},
      {"+7", 7},
      {"+-5", 0},
      {"- 5", 0},
      {"-", 0},
      {"0x10", 0},
      {"007", 7},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MAX},
      {"-2147483649", INT_MIN},
      {"99999999999999999999999", INT_MAX},
      {"-99999999999999999999999", INT_MIN},  // past 64 bits, another branch
      {"-9223372036854775808", INT_MIN},
      {"\xa0"
       "5",
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(read_number(c.in), c.out) << c.in;
}

TEST(BoolWord, AnyNonZeroValueIsOn) {
  EXPECT_STREQ(bool_word(1), "");
  EXPECT_STREQ(bool_word(-7), "");
  EXPECT_STREQ(bool_word(0), "no");
}
