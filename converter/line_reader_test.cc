#include "converter/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>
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

namespace {

// Hands out at most `most` bytes a read, as a pipe may: each refill falls at
// another place of a line.
class trickle : public std::streambuf {
 public:
  trickle(std::string text, std::streamsize most) : text_(std::move(text)), most_(most) {}

 protected:
  std::streamsize xsgetn(char* to, std::streamsize size) override {
    const auto n = static_cast<size_t>(std::min({size, most_, left()}));
    text_.copy(to, n, at_);
    at_ += n;
    return static_cast<std::streamsize>(n);
  }

 private:
  std::streamsize left() const { return static_cast<std::streamsize>(text_.size() - at_); }
  std::string text_;
  std::streamsize most_;
  size_t at_ = 0;
};

}  // namespace

TEST(LineReader, ReadsTheSameWhateverTheReadsHandOut) {
  std::string text;
  for (size_t length = 0; length < 140; ++length) {
    std::string line(length, 'v');
    for (size_t at = length % 5; at < length; at += 9) line[at] = '=';
    text += line + (length % 3 ? "\n" : "\r\n");
  }
  text += "a=b=c=d=e=f\nlast=";
  // What the lines are, found plainly: split at each '\n', CRLF folded.
  std::vector<std::pair<std::string, std::vector<size_t>>> expected;
  for (size_t start = 0; start < text.size();) {
    const size_t newline = std::min(text.find('\n', start), text.size() - 1);
    std::string line = text.substr(start, newline + 1 - start);
    if (line.size() > 1 && line.back() == '\n' && line[line.size() - 2] == '\r')
      line.erase(line.size() - 2, 1);
    std::vector<size_t> at;
    for (size_t i = 0; i < line.size() && at.size() < 4; ++i)
      if (line[i] == '=') at.push_back(i);
    expected.emplace_back(line, at);
    start = newline + 1;
  }
  std::string_view line;
  line_separators separators;
  for (std::streamsize most : {1, 2, 7, 63, 64, 65, 1000}) {
    trickle pieces(text, most);
    std::istream in(&pieces);
    line_reader reader(in);
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(reader.next(line, separators)) << most << " " << i;
      EXPECT_EQ(line, expected[i].first) << most << " " << i;
      EXPECT_EQ(std::vector<size_t>(separators.at, separators.at + separators.count),
                expected[i].second)
          << most << " " << i;
    }
    EXPECT_FALSE(reader.next(line, separators)) << most;
  }
}

// An editor's byte-order mark: a UTF-8 one is skipped, however the reads hand the
// bytes out; after a UTF-16 one no line is read; anything near one is text.
TEST(LineReader, SkipsAUtf8MarkAndReadsNothingAfterAUtf16One) {
  using lines = std::vector<std::string>;
  const struct {
    std::string text;
    text_mark mark;
    lines want;
  } cases[] = {
      {"\xEF\xBB\xBFSAVE_LOCATION=1\nx", text_mark::utf8, {"SAVE_LOCATION=1\n", "x"}},
      {"\xEF\xBB\xBF", text_mark::utf8, {}},
      {"\xEF\xBB\xBF\r\n", text_mark::utf8, {"\n"}},
      {"\xFF\xFEK\0E\0Y\0", text_mark::utf16, {}},
      {"\xFE\xFF\0K\0E", text_mark::utf16, {}},
      {"\xEF\xBB", text_mark::none, {"\xEF\xBB"}},
      {"\xEF\xBBx\n", text_mark::none, {"\xEF\xBBx\n"}},
      {"a\xEF\xBB\xBF\n", text_mark::none, {"a\xEF\xBB\xBF\n"}},
      {"\xFF", text_mark::none, {"\xFF"}},
      {"", text_mark::none, {}},
  };
  for (const auto& c : cases) {
    for (std::streamsize most : {1, 2, 3, 1000}) {
      SCOPED_TRACE(::testing::PrintToString(c.text) + ", " + std::to_string(most) + " a read");
      trickle pieces(c.text, most);
      std::istream in(&pieces);
      line_reader reader(in);
      lines got;
      for (std::string_view line; reader.next(line);) got.push_back(std::string(line));
      EXPECT_EQ(got, c.want);
      EXPECT_EQ(reader.mark(), c.mark);
    }
  }
}

namespace {

// Counts its reads and its returns to the start.
class counted : public std::streambuf {
 public:
  explicit counted(std::string text) : text_(std::move(text)) {}
  int reads = 0, rewinds = 0;

 protected:
  std::streamsize xsgetn(char* to, std::streamsize size) override {
    ++reads;
    const size_t n = std::min(static_cast<size_t>(size), text_.size() - at_);
    text_.copy(to, n, at_);
    at_ += n;
    return static_cast<std::streamsize>(n);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode) override {
    ++rewinds;
    at_ = 0;
    return position;
  }

 private:
  std::string text_;
  size_t at_ = 0;
};

std::vector<std::string> every_line_where(line_reader& reader) {
  std::vector<std::string> lines;
  reader.for_each_line_where(
      [](const char*, size_t) { return true; },
      [&](std::string_view line, const line_separators&) { lines.push_back(std::string(line)); });
  return lines;
}

}  // namespace

// A walk after the first reads the same lines, whichever way each reading goes:
// from the buffer where it holds the whole input as read, else from the input's
// start again (a CRLF folded in place, or more than a piece).
TEST(LineReader, ReadsTheSameAgainAfterARewind) {
  const std::string many_lines = [] {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += "K=" + std::to_string(i) + "\n";
    return text;
  }();
  const struct {
    std::string text;
    bool read_again;
  } cases[] = {
      {"a=1\nb=2\nlast", false},
      {"\xEF\xBB\xBFmarked=1\nx\n", false},
      {"", false},
      {"a\r\nb\n", true},
      {many_lines, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text.substr(0, 20)));
    const std::vector<std::string> want = lines_of(c.text);
    // Line by line, or a walk, first: each may fold a CRLF.
    for (const bool by_line : {true, false}) {
      counted bytes(c.text);
      std::istream in(&bytes);
      line_reader reader(in);
      const auto read = [&](bool line_by_line) {
        if (!line_by_line) return every_line_where(reader);
        std::vector<std::string> lines;
        for (std::string_view line; reader.next(line);) lines.push_back(std::string(line));
        return lines;
      };
      EXPECT_EQ(read(by_line), want);
      for (const bool again_by_line : {!by_line, by_line}) {
        const int reads = bytes.reads, rewinds = bytes.rewinds;
        ASSERT_TRUE(reader.rewind());
        EXPECT_EQ(read(again_by_line), want);
        EXPECT_EQ(bytes.reads > reads || bytes.rewinds > rewinds, c.read_again);
      }
    }
  }
}
