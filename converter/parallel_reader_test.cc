#include "converter/parallel_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "converter/legacy_reader.h"
#include "converter/test_support.h"

namespace {

// Hears every line, so that the reading is the one from the start, line by line.
struct deaf_listener : reading_listener {
  void ignored(size_t, std::string_view, std::string_view) override {}
  void comment(size_t) override {}
  void stored(size_t, std::string_view) override {}
};

struct reading {
  text_mark mark;
  std::string settings;  // describe_changes
};

reading line_by_line(const std::string& text) {
  std::istringstream in(text);
  converter_settings settings;
  deaf_listener listener;
  const text_mark mark = read_legacy_config(in, settings, &listener);
  return {mark, describe_changes(settings)};
}

reading in_pieces(const std::string& text, size_t piece_size, unsigned at_once) {
  std::istringstream in(text);
  converter_settings settings;
  const text_mark mark = read_legacy_config_in_pieces(in, settings, {piece_size, at_once});
  return {mark, describe_changes(settings)};
}

// An old file of `lines` lines drawn from what the format holds and what it does
// not: each key of one value more than once, list lines, comments, unknown keys, a
// long line, NUL and bytes above 127, a byte-order mark within the file, CRLF and
// a lone CR; perhaps a mark at the start and no line end at the last line.
std::string random_old_file(std::mt19937& random, int lines) {
  const std::vector<std::string> forms = {
      "COMMAND=name#=action # %f",
      "COMMAND=x#",
      "COMMAND=a=b=c=d=e#",
      "FILETYPE=desc #=ext,ex#=viewer=program #",
      "FILETYPE=d=e=p#",
      "FILETYPE=d==v=p",
      "BOOKMARKS=a=/dir #=file",
      "BOOKMARKS=!=/x=y",
      "BOOKMARKS=z=/x",
      "VI_COMMAND=vi#",
      "COLOR_SCHEME=scheme#",
      "LWIN_PATH=/p#",
      "RWIN_FILTER=*.o#",
      "UNDO_LEVELS=#",
      "USE_ONE_WINDOW=#",
      "SAVE_LOCATION=#",
      "SAVE_LOCATION=0",
      "# a comment #",
      "",
      "no key",
      "UNKNOWN=1",
      "VI_COMMAND=a=b",
      std::string("COMMAND=nul\0#=\xff\xfe", 17),
      "\xEF\xBB\xBFVI_COMMAND=after a mark#",
      "COMMAND=cr#=a\rb",
      "COMMAND=long#=" + std::string(3000, 'x') + "=" + std::string(500, 'y'),
  };
  std::string text;
  const int start = std::uniform_int_distribution<int>(0, 9)(random);
  if (start == 0) text = "\xEF\xBB\xBF";
  if (start == 1) text = "\xFF\xFE";
  for (int i = 0; i < lines; ++i) {
    std::string line = forms[std::uniform_int_distribution<size_t>(0, forms.size() - 1)(random)];
    for (size_t at; (at = line.find('#')) != std::string::npos && line[0] != '#';)
      line.replace(at, 1, std::to_string(random() % 10));
    text += line;
    if (i + 1 < lines || random() % 2) text += random() % 4 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// The pieces, however small and however many at once, store what one reading from
// the start does: the last of each key of one value, every entry in order.
TEST(ReadInPieces, StoresWhatOneReadingDoes) {
  std::mt19937 random(20261226);
  for (int i = 0; i < 80; ++i) {
    const std::string text = random_old_file(random, 1 + i % 60);
    const reading whole = line_by_line(text);
    for (size_t piece_size : {1, 7, 64, 1000})
      for (unsigned at_once : {1, 3}) {
        const reading pieces = in_pieces(text, piece_size, at_once);
        ASSERT_EQ(pieces.settings, whole.settings)
            << "input " << i << ", pieces of " << piece_size << ", " << at_once << " at once";
        ASSERT_EQ(pieces.mark, whole.mark);
      }
  }
}

TEST(ReadInPieces, EdgesOfPieces) {
  struct edge {
    const char* what;
    std::string text;
    std::string settings;
  };
  const std::vector<edge> edges = {
      {"a later piece's value replaces an earlier one's",
       "VI_COMMAND=a\nSAVE_LOCATION=0\nCOMMAND=x=y\nVI_COMMAND=b\n",
       "kelpinfo_flags=223\nvi_command=b\ncommand x|y\n"},
      {"a later piece that sets the field again only to what it was",
       "SAVE_LOCATION=0\nCOMMAND=x=y\nSAVE_LOCATION=1\n", "command x|y\n"},
      {"a mark within the file is no mark", "COMMAND=x=y\n\xEF\xBB\xBFVI_COMMAND=marked\n",
       "command x|y\n"},
      {"a mark at the start is one", "\xEF\xBB\xBFVI_COMMAND=marked\n", "vi_command=marked\n"},
      {"a line longer than many pieces", "COMMAND=x=" + std::string(10000, 'a') + "\nUSE_TRASH=0",
       "use_trash=0\ncommand x|" + std::string(10000, 'a') + "\n"},
      {"CRLF cut between CR and LF", "VI_COMMAND=a\r\nVI_COMMAND=b\r\n", "vi_command=b\n"},
  };
  for (const edge& e : edges)
    for (size_t piece_size : {1, 2, 3, 13, 14, 15})
      EXPECT_EQ(in_pieces(e.text, piece_size, 3).settings, e.settings)
          << e.what << ", pieces of " << piece_size;
}

// Gives the bytes of a text until `fail_after` of them were taken, then fails as an
// allocation would.
class failing_bytes : public std::streambuf {
 public:
  failing_bytes(std::string text, size_t fail_after)
      : text_(std::move(text)), fail_after_(fail_after) {}

 private:
  std::streamsize xsgetn(char* data, std::streamsize size) override {
    if (taken_ >= fail_after_) throw std::bad_alloc();
    const size_t n = std::min(static_cast<size_t>(size), text_.size() - taken_);
    text_.copy(data, n, taken_);
    taken_ += n;
    return static_cast<std::streamsize>(n);
  }
  std::string text_;
  size_t fail_after_;
  size_t taken_ = 0;
};

// A failure while pieces are read on other threads comes out of the reading once
// they are done, as on one thread.
TEST(ReadInPieces, AFailureWhilePiecesAreReadIsThrownHere) {
  std::mt19937 random(7);
  const std::string text = "COMMAND=a=b\n" + random_old_file(random, 3000);
  failing_bytes bytes(text, text.size() / 2);
  std::istream in(&bytes);
  converter_settings settings;
  EXPECT_THROW(read_legacy_config_in_pieces(in, settings, {500, 4}), std::bad_alloc);
}

TEST(ReadInPieces, AfterAUtf16MarkNothingIsRead) {
  for (size_t piece_size : {1, 2, 1000}) {
    const reading pieces = in_pieces("\xFE\xFFVI_COMMAND=x\nCOMMAND=a=b\n", piece_size, 2);
    EXPECT_EQ(pieces.mark, text_mark::utf16);
    EXPECT_EQ(pieces.settings, "");
  }
}

}  // namespace
