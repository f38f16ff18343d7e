#include "text_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <vector>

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
      {std::string("nul\0 x", 6), std::string("nul\0\\ x", 7)},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_value(c.in), c.out) << c.in;
}

TEST(EscapeValue, HasNoLengthLimit) {
  EXPECT_EQ(escape_value(std::string(10000, ' ')).size(), 20000u);
}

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

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (read_text_line(in, line)) lines.push_back(line);
  return lines;
}

TEST(ReadTextLine, FoldsCrlfAndKeepsEverythingElse) {
  using lines = std::vector<std::string>;
  EXPECT_EQ(lines_of(""), lines{});
  EXPECT_EQ(lines_of("\n"), lines{"\n"});
  EXPECT_EQ(lines_of("a\r\nb\nc"), (lines{"a\n", "b\n", "c"}));
  EXPECT_EQ(lines_of("lone\rcr\n"), lines{"lone\rcr\n"});
  EXPECT_EQ(lines_of("a\r\r\n"), lines{"a\r\n"});
  EXPECT_EQ(lines_of("end\r"), lines{"end\r"});
  EXPECT_EQ(lines_of(std::string("n\0l\n", 4)), lines{std::string("n\0l\n", 4)});
}

TEST(ReadTextLine, ReadsAVeryLongLineWhole) {
  std::string long_line(1 << 20, 'x');
  EXPECT_EQ(lines_of(long_line + "\nnext"), (std::vector<std::string>{long_line + "\n", "next"}));
}
