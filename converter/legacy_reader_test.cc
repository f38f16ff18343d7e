#include "converter/legacy_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "converter/test_support.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

using namespace std::string_literals;

namespace {

std::string read_lines(const std::string& text, std::int32_t flags = kelpinfo_all) {
  converter_settings s;
  s.kelpinfo_flags = flags;
  std::istringstream in(text);
  read_legacy_config(in, s);
  // Report the word only when the reading changed it.
  std::string changes = describe_changes(s);
  if (flags != kelpinfo_all && s.kelpinfo_flags == flags) {
    changes.erase(0, changes.find('\n') + 1);
  }
  return changes;
}

}  // namespace

TEST(ReadLegacyConfig, OneLineEach) {
  const struct {
    std::string line, changes;
  } cases[] = {
      {"#VI_COMMAND=vi", ""},
      {" VI_COMMAND=vi", ""},
      {"VI_COMMAND =vi", ""},
      {"vi_command=vi", ""},
      {"VI_COMMAND=", "vi_command=\n"},
      {"VI_COMMAND=vim -X", "vi_command=vim -X\n"},
      {"VI_COMMAND=vim -c set=1", ""},
      {"VI_COMMAND=vi # not a comment", "vi_command=vi # not a comment\n"},
      {"USE_TRASH=yes", "use_trash=0\n"},
      {"HISTORY_LENGTH=20abc", "history_length=20\n"},
      {"HISTORY_LENGTH= 30", "history_length=30\n"},
      {"UNDO_LEVELS=99999999999", "undo_levels=2147483647\n"},
      {"USE_ONE_WINDOW=0", ""},
      {"USE_ONE_WINDOW=1", "window_count=1\n"},
      {"USE_ONE_WINDOW=7", "window_count=1\n"},
      {"USE_ONE_WINDOW=-1", "window_count=1\n"},
      {"USE_ONE_WINDOW=x", ""},
      {"SAVE_LOCATION=0", "kelpinfo_flags=223\n"},
      {"SAVE_LOCATION=1", ""},
      {"LWIN_FILTER=", "lwin_filter=\n"},
      {"RWIN_PATH=C:\\temp dir", "rwin_path=C:\\temp dir\n"},
      {"TIME_STAMP_FORMAT=%H:%M ", "time_stamp_format=%H:%M \n"},
      {"COMMAND=ls2=ls -l", "command lsTWO|ls -l\n"},
      {"COMMAND=x", "command x|(none)\n"},
      {"COMMAND=x=", "command x|\n"},
      {"COMMAND=g=grep a=b", "command g|grep a=b\n"},
      {"COMMAND==ls", "command |ls\n"},
      {"BOOKMARKS=a=/data=notes.txt", "bookmark a|/data|notes.txt\n"},
      {"BOOKMARKS=ab=/data=f", "bookmark a|/data|f\n"},
      {"BOOKMARKS=7=/data=", "bookmark 7|/data|\n"},
      {"BOOKMARKS=-=/data=f", ""},
      {"BOOKMARKS==/data=f", ""},
      {"BOOKMARKS=a=/data", ""},
      {"BOOKMARKS=a=/data=f=g", ""},
      {"FILETYPE=Web=html,htm=links", "filetype Web|*.html,*.htm||links\n"},
      {"FILETYPE=Pdf=pdf=pdftotext=xpdf", "filetype Pdf|*.pdf|pdftotext|xpdf\n"},
      {"FILETYPE=Arc=zip=unzip -l=x=y", "filetype Arc|*.zip|unzip -l|x=y\n"},
      {"FILETYPE=None==less=", "filetype None|(none)|less|\n"},
      {"FILETYPE=Web=html", ""},
      {"UNKNOWN=1", ""},
      {"no equals sign", ""},
      {"", ""},
      {"=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(read_lines(c.line + "\n"), c.changes) << c.line;
}

TEST(ReadLegacyConfig, SaveLocationWorksOnTheModeZeroWord) {
  EXPECT_EQ(read_lines("SAVE_LOCATION=1\n", kelpinfo_bookmarks), "kelpinfo_flags=296\n");
  EXPECT_EQ(read_lines("SAVE_LOCATION=0\n", kelpinfo_bookmarks), "");
  EXPECT_EQ(read_lines("SAVE_LOCATION=0\nSAVE_LOCATION=5\n"), "");
}

TEST(ReadLegacyConfig, LineEnds) {
  EXPECT_EQ(read_lines("VI_COMMAND=vi\r\nUSE_TRASH=0\r\n"), "vi_command=vi\nuse_trash=0\n");
  EXPECT_EQ(read_lines("VI_COMMAND=vi"), "vi_command=vi\n");
  EXPECT_EQ(read_lines("VI_COMMAND=a\rb\n"), "vi_command=a\rb\n");
  EXPECT_EQ(read_lines("COMMAND=x=y\r\n"), "command x|y\n");
}

TEST(ReadLegacyConfig, LaterValuesWinAndListsAccumulate) {
  EXPECT_EQ(read_lines("VI_COMMAND=a\nCOMMAND=c1=x\nVI_COMMAND=b\nCOMMAND=c1=y\n"),
            "vi_command=b\ncommand cONE|x\ncommand cONE|y\n");
}

TEST(ReadLegacyConfig, ALongLineIsOneLine) {
  // Read in pieces, the tail of this action would set vi_command and look like a
  // comment-free line of its own.
  std::string line = "COMMAND=long=" + std::string(5000, 'a') + "VI_COMMAND=evil\n";
  converter_settings s;
  std::istringstream in(line);
  read_legacy_config(in, s);
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands.begin()->action->size(), 5000u + 15u);
  EXPECT_EQ(s.vi_command, "vim");
}

TEST(ReadLegacyConfig, NulBytesAreOrdinaryBytes) {
  const std::string text = "VI_COMMAND=v\0i\nUSE_\0TRASH=0\nCOMMAND=\0001=a\0b\nUSE_SCREEN=3\n"s;
  converter_settings s;
  std::istringstream in(text);
  read_legacy_config(in, s);
  EXPECT_EQ(s.vi_command, "v\0i"s);
  EXPECT_EQ(s.use_trash, 1);  // the key holds a NUL, so it is no known key
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_EQ(s.commands.begin()->name, "\0ONE"s);
  EXPECT_EQ(*s.commands.begin()->action, "a\0b"s);
  EXPECT_EQ(s.use_screen, 3);
}

TEST(ReadLegacyConfig, AnyBytesAreRead) {
  std::string noise;
  for (int i = 0; i < 256 * 8; ++i) noise.push_back(static_cast<char>(i * 37 % 256));
  converter_settings s;
  std::istringstream in(noise + "\n=\n==\n===\n====\nCOMMAND====\nBOOKMARKS====\n");
  read_legacy_config(in, s);
  std::istringstream again("USE_SCREEN=4\n");
  read_legacy_config(again, s);
  EXPECT_EQ(s.use_screen, 4);
}

namespace {

// Tells of each line what the reader made of it, by its number.
struct accounting : reading_listener {
  std::map<size_t, int> told;  // how many times each line was told of
  void ignored(size_t n, std::string_view, std::string_view) override { ++told[n]; }
  void comment(size_t n) override { ++told[n]; }
  void stored(size_t n, std::string_view) override { ++told[n]; }
};

}  // namespace

// Over generated old files of every kind of line (keys stored, given twice, ignored
// for each reason, comments, blank lines, CR, NUL, bytes above 127, a mark at the
// start): every line that holds anything is told of exactly once, so the report, made
// from what is told, accounts for each line the user wrote.
TEST(ReadLegacyConfig, EveryLineIsToldOfOnce) {
  const std::vector<std::string> kinds = {"VI_COMMAND=vim",
                                          "USE_TRASH=0",
                                          "COMMAND=a=ls",
                                          "COMMAND=",
                                          "BOOKMARKS=a=/x=y",
                                          "BOOKMARKS=a",
                                          "FILETYPE=W=html=links",
                                          "FILETYPE=x",
                                          "UNKNOWN=1",
                                          "no equals",
                                          "# comment",
                                          "",
                                          "=value",
                                          "SAVE_LOCATION=1",
                                          "KEY=\xff\x01",
                                          std::string("A\0B=1", 5),
                                          "VI_COMMAND=" + std::string(300, 'v')};
  std::mt19937 random(34);
  for (int round = 0; round < 300; ++round) {
    std::string text = random() % 5 == 0 ? "\xEF\xBB\xBF" : "";
    std::vector<bool> blank;
    const size_t lines = random() % 30;
    for (size_t i = 0; i < lines; ++i) {
      const std::string& line = kinds[random() % kinds.size()];
      blank.push_back(line.empty());
      text += line + (random() % 4 == 0 ? "\r\n" : "\n");
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    accounting told;
    converter_settings settings;
    std::istringstream in(text);
    read_legacy_config(in, settings, &told);
    for (const auto& [n, times] : told.told) {
      ASSERT_TRUE(n >= 1 && n <= lines) << "no line " << n;
      EXPECT_EQ(times, blank[n - 1] ? 0 : 1) << "line " << n;
    }
    EXPECT_EQ(told.told.size(), static_cast<size_t>(std::count(blank.begin(), blank.end(), false)));
  }
}
