#include "converter/line_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  line_reader reader(in);
  std::vector<std::string> lines;
  for (std::string_view line; reader.next(line);) lines.push_back(std::string(line));
  return lines;
}

}  // namespace

TEST(LineReader, FoldsCrlfAndKeepsEverythingElse) {
  using lines = std::vector<std::string>;
  EXPECT_EQ(lines_of(""), lines{});
  EXPECT_EQ(lines_of("\n"), lines{"\n"});
  EXPECT_EQ(lines_of("a\r\nb\nc"), (lines{"a\n", "b\n", "c"}));
  EXPECT_EQ(lines_of("lone\rcr\n"), lines{"lone\rcr\n"});
  EXPECT_EQ(lines_of("a\r\r\n"), lines{"a\r\n"});
  EXPECT_EQ(lines_of("end\r"), lines{"end\r"});
  // An empty line of a Windows-written file is one empty line.
  EXPECT_EQ(lines_of("\r\n"), lines{"\n"});
  EXPECT_EQ(lines_of("a\r\n\r\n\r\nb"), (lines{"a\n", "\n", "\n", "b"}));
  EXPECT_EQ(lines_of(std::string("n\0l\n", 4)), lines{std::string("n\0l\n", 4)});
}

TEST(LineReader, ReadsAVeryLongLineWhole) {
  std::string long_line(1 << 20, 'x');
  EXPECT_EQ(lines_of(long_line + "\nnext"), (std::vector<std::string>{long_line + "\n", "next"}));
}

TEST(LineReader, LinesAcrossBlockBoundaries) {
  // Lines of every length around the block size, CRLF split across two blocks too.
  std::string text;
  std::vector<std::string> expected;
  for (size_t length : {65534u, 65535u, 1u, 65536u, 200000u, 3u}) {
    std::string line(length, 'a');
    text += line + "\r\n";
    expected.push_back(line + "\n");
  }
  EXPECT_EQ(lines_of(text), expected);
}

// The separators come from the same pass as the line end: checked against the
// plain reading and the first four '=' of each line, with '=' and line ends on
// every byte of a word, past four, across blocks and at the very end.
TEST(LineReader, FindsTheFirstFourSeparatorsOfEachLine) {
  std::string text = "a=b\n=\n==========\nno separator\nk=v\r\n\r\n";
  for (size_t length = 1; length < 40; ++length)
    for (size_t at = 0; at < length; at += 3) {
      std::string line(length, 'x');
      line[at] = '=';
      if (at + 5 < length) line[at + 5] = '=';
      text += line + (length % 2 ? "\n" : "\r\n");
    }
  text += std::string(70000, 'l') + "=a=b\n";  // across a block
  text += std::string("n\0=l", 4) + "\n";
  text += "last=line=";

  std::istringstream plain_in(text), in(text);
  line_reader plain(plain_in), reader(in);
  std::string_view expected, line;
  line_separators separators;
  size_t lines = 0;
  while (plain.next(expected)) {
    ASSERT_TRUE(reader.next(line, separators)) << lines;
    ASSERT_EQ(line, expected) << lines;
    std::vector<size_t> naive;
    for (size_t i = 0; i < line.size() && naive.size() < 4; ++i)
      if (line[i] == '=') naive.push_back(i);
    EXPECT_EQ(std::vector<size_t>(separators.at, separators.at + separators.count), naive)
        << lines << ": " << line;
    ++lines;
  }
  EXPECT_FALSE(reader.next(line, separators));
  EXPECT_GT(lines, 100u);
}
