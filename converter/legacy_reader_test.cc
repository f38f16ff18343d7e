/*
 * Checks what the reader makes of old configuration text, and that walking each list in a reading
 * of its own gives what one reading of every line gives. The table and the small tests read short
 * texts and compare a description of the settings and entries that changed. One randomized test
 * counts how often a listener hears of each line. Another sends generated files through both the
 * reader and an oracle, then compares settings, list walks and the new files written from them.
 * The generators and the long-line tests aim at line boundaries: CR, NUL, marks at the start and
 * lines that outgrow the reader's buffer.
 */
#include "converter/legacy_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "converter/config_writer.h"
#include "converter/info_writer.h"
#include "converter/legacy_oracle.h"
#include "converter/test_support.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

using namespace std::string_literals;

namespace {

std::string read_lines(const std::string& text, std::int32_t flags = kelpinfo_all) {
  old_config_text old(text, flags);
  // Report the word only when the reading changed it.
  std::string changes = old.describe();
  // A start word other than kelpinfo_all would be described even if no line touched it. Its
  // description is taken to be the first line, so everything up to the first newline goes. Without
  // a newline, npos + 1 wraps to 0 and nothing is erased.
  if (flags != kelpinfo_all && old.settings.kelpinfo_flags == flags) {
    changes.erase(0, changes.find('\n') + 1);
  }
  return changes;
}

}  // namespace

// An empty expectation means that settings and lists end as they began, which a stored value can
// also bring about: SAVE_LOCATION=1 sets what is already set. Keys match byte for byte, blanks and
// case included. A second '=' makes a plain value be ignored, while a command's action keeps its
// later ones. Numbers end at the first byte that does not fit: 20abc gives 20, yes gives 0, and
// 99999999999 stops at 2147483647.
TEST(ReadLegacyConfig, OneLineEach) {
  // List lines turn on how many '=' they hold, of which line_separators keeps the first four. A
  // bookmark needs exactly three, so the fourth is enough to tell that a=/data=f=g has too many. A
  // file type with three fills only the last field, with four the last two; Arc's line has five,
  // and x=y after the fourth stays whole. Digits in a command name are spelled out, and a bookmark
  // name is cut to one character.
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
  // The reading sets one bit and leaves the rest of the word alone: 296 has bit 32 set, the one
  // that 223 in the table above lacks.
  EXPECT_EQ(read_lines("SAVE_LOCATION=1\n", kelpinfo_bookmarks), "kelpinfo_flags=296\n");
  // The bit was clear already, so the word stays as given and read_lines drops its line.
  EXPECT_EQ(read_lines("SAVE_LOCATION=0\n", kelpinfo_bookmarks), "");
  // Any nonzero number turns the bit on, so 5 restores what the 0 before it cleared.
  EXPECT_EQ(read_lines("SAVE_LOCATION=0\nSAVE_LOCATION=5\n"), "");
}

// Only a '\r' right before the '\n' belongs to the line end; the one inside a\rb stays in the
// value. A last line without a line end is still a line.
TEST(ReadLegacyConfig, LineEnds) {
  EXPECT_EQ(read_lines("VI_COMMAND=vi\r\nUSE_TRASH=0\r\n"), "vi_command=vi\nuse_trash=0\n");
  EXPECT_EQ(read_lines("VI_COMMAND=vi"), "vi_command=vi\n");
  EXPECT_EQ(read_lines("VI_COMMAND=a\rb\n"), "vi_command=a\rb\n");
  EXPECT_EQ(read_lines("COMMAND=x=y\r\n"), "command x|y\n");
}

// A plain value is overwritten by a later one, but list entries are appended in file order, even
// under a name already used.
TEST(ReadLegacyConfig, LaterValuesWinAndListsAccumulate) {
  EXPECT_EQ(read_lines("VI_COMMAND=a\nCOMMAND=c1=x\nVI_COMMAND=b\nCOMMAND=c1=y\n"),
            "vi_command=b\ncommand cONE|x\ncommand cONE|y\n");
}

// 5000 bytes fit the reader's first piece of 64 KiB; 3 MiB is past its largest regular piece of 1
// MiB, so the buffer has to grow for the line alone.
TEST(ReadLegacyConfig, ALongLineIsOneLine) {
  // Read in pieces, the tail of this action would set vi_command and look like a
  // comment-free line of its own.
  for (size_t length : {size_t{5000}, size_t{3} << 20}) {
    const std::string line = "COMMAND=long=" + std::string(length, 'a') + "VI_COMMAND=evil\n";
    old_config_text old("VI_COMMAND=x\n" + line + line);
    size_t count = 0;
    walk_list(old.lists, &settings_lists::commands, [&](const command_entry& c) {
      // The 15 extra bytes are "VI_COMMAND=evil", which must end up inside the action.
      EXPECT_EQ(c.action->size(), length + 15u);
      ++count;
    });
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(old.settings.vi_command, "x");
  }
}

TEST(ReadLegacyConfig, NulBytesAreOrdinaryBytes) {
  // The s suffix keeps the text whole past its first NUL. An octal escape takes at most three
  // digits, so \0001 is a NUL followed by the character 1, which the reader spells out as ONE.
  const std::string text = "VI_COMMAND=v\0i\nUSE_\0TRASH=0\nCOMMAND=\0001=a\0b\nUSE_SCREEN=3\n"s;
  old_config_text old(text);
  EXPECT_EQ(old.settings.vi_command, "v\0i"s);
  EXPECT_EQ(old.settings.use_trash, 1);  // the key holds a NUL, so it is no known key
  EXPECT_EQ(old.settings.use_screen, 3);
  EXPECT_EQ(old.describe(), "vi_command=v\0i\nuse_screen=3\ncommand \0ONE|a\0b\n"s);
}

TEST(ReadLegacyConfig, AnyBytesAreRead) {
  std::string noise;
  // 37 is odd, so each run of 256 steps yields every byte value once, line ends and '=' included.
  // The text starts with a zero byte, not with a mark that would stop the reading.
  for (int i = 0; i < 256 * 8; ++i) noise.push_back(static_cast<char>(i * 37 % 256));
  converter_settings s;
  std::istringstream in(noise + "\n=\n==\n===\n====\nCOMMAND====\nBOOKMARKS====\n");
  read_legacy_config(in, s);
  // The noise has no expected result beyond the reading coming to an end; a second reading into
  // the same settings shows that they still take values.
  std::istringstream again("USE_SCREEN=4\n");
  read_legacy_config(again, s);
  EXPECT_EQ(s.use_screen, 4);
}

namespace {

// Tells of each line what the reader made of it, by its number.
struct accounting : reading_listener {
  std::map<size_t, int> told;  // how many times each line was told of
  // All three events count into the same map, so a line reported in two different ways shows up as
  // 2.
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
      // A blank line ended by CRLF is blank too, since the reader folds the CR away.
      blank.push_back(line.empty());
      text += line + (random() % 4 == 0 ? "\r\n" : "\n");
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    accounting told;
    converter_settings settings;
    std::istringstream in(text);
    read_legacy_config(in, settings, &told);
    for (const auto& [n, times] : told.told) {
      // An assertion rather than an expectation, because n - 1 indexes `blank` on the next line.
      ASSERT_TRUE(n >= 1 && n <= lines) << "no line " << n;
      EXPECT_EQ(times, blank[n - 1] ? 0 : 1) << "line " << n;
    }
    // The loop above sees only lines that were told of; comparing the totals catches those the
    // listener never heard about.
    EXPECT_EQ(told.told.size(), static_cast<size_t>(std::count(blank.begin(), blank.end(), false)));
  }
}

namespace {

// The new files as both writers write them from `settings` and `lists`, in a mode.
std::string written(const converter_settings& settings, settings_lists& lists, int mode) {
  // A copy, because mode 0 masks the flag word and the caller's settings are used again for the
  // other mode.
  converter_settings s = settings;
  if (mode == 0) s.kelpinfo_flags &= kelpinfo_dhistory | kelpinfo_savedirs | kelpinfo_bookmarks;
  string_output out;
  EXPECT_TRUE(write_config(out, s, lists, mode, nullptr));
  EXPECT_TRUE(write_info(out, s, lists));
  return out.str();
}

// A line of any kind the old files may hold, hostile ones too.
std::string generated_line(std::mt19937& random) {
  // Keys one letter longer or shorter than a list key catch a walk that compares only a prefix.
  static const std::vector<std::string> keys = {
      "COMMAND",   "BOOKMARKS", "FILETYPE", "VI_COMMAND", "USE_TRASH", "SAVE_LOCATION",
      "LWIN_PATH", "COMMANDS",  "COMMAN",   "#COMMAND",   "",          "BOOKMARKS\r",
      "FILETYPE\0"};
  // The last piece begins with a newline, so one generated line can hide a second, real COMMAND
  // line. The NUL needs its explicit length to be kept.
  static const std::vector<std::string> pieces = {"a",
                                                  "9",
                                                  "x1y",
                                                  "",
                                                  " ",
                                                  "\\",
                                                  "\r",
                                                  std::string("\0", 1),
                                                  "\xff\xfe",
                                                  "\xc3\xa9",
                                                  "=",
                                                  "==",
                                                  "dir with blanks",
                                                  "COMMAND=",
                                                  "\nCOMMAND=hidden"};
  std::string line;
  if (random() % 10 == 0) {
    for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i)
      line += static_cast<char>(random() % 256);
    return line;
  }
  line = keys[random() % keys.size()];
  for (int i = 0, n = static_cast<int>(random() % 6); i < n; ++i)
    line += (random() % 2 ? "=" : "") + pieces[random() % pieces.size()];
  // More than the first piece of 65536 bytes. Once earlier lines are dropped to make room, a walk
  // can no longer reuse the buffer and has to seek back in the stream.
  if (random() % 50 == 0) line += std::string(70000 + random() % 5000, 'L');  // past a piece
  return line;
}

std::string generated_file(std::mt19937& random) {
  std::string text;
  const int mark = static_cast<int>(random() % 12);
  if (mark == 0) text = "\xEF\xBB\xBF";
  // After this mark no line is read, so the file must add nothing to settings or lists.
  if (mark == 1) text = "\xFF\xFE";
  for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i) {
    text += generated_line(random);
    // The last line goes without a line end about one time in three.
    if (i + 1 < n || random() % 3) text += random() % 4 == 0 ? "\r\n" : "\n";
  }
  return text;
}

}  // namespace

// The values of one key read once, each list walked in a reading of its own: what
// they store and what the writers make of it is what one reading of every line
// stores, kelprc then kelpinfo, whatever the bytes.
TEST(LegacyLists, StoreAndWriteWhatOneReadingOfEveryLineDoes) {
  std::mt19937 random(45);
  for (int round = 0; round < 400; ++round) {
    const std::vector<std::string> texts = {generated_file(random), generated_file(random)};
    SCOPED_TRACE(::testing::PrintToString(texts));
    converter_settings expected;
    oracle_lists oracle(texts, expected);
    converter_settings settings;
    std::istringstream kelprc(texts[0]), kelpinfo(texts[1]);
    list_lines in_kelprc, in_kelpinfo;
    // kelprc goes first, as later values win. Both streams are then used up, so every walk below
    // must return to their start; they must also outlive `lists`, which holds pointers to them.
    read_legacy_config(kelprc, settings, nullptr, &in_kelprc);
    read_legacy_config(kelpinfo, settings, nullptr, &in_kelpinfo);
    legacy_lists lists({{&kelprc, in_kelprc}, {&kelpinfo, in_kelpinfo}});
    EXPECT_EQ(describe_changes(settings, &lists), describe_changes(expected, &oracle));
    // Each mode walks the lists again, so results must not depend on earlier walks.
    for (int mode : {0, 1})
      EXPECT_EQ(written(settings, lists, mode), written(expected, oracle, mode));
  }
}

// A line longer than the largest piece is one line, whatever it holds, in every walk.
TEST(LegacyLists, ALineLongerThanAnyPieceIsOneLine) {
  // The short command after the long line shows that the reader finds the next line's start.
  const std::string tail = std::string(3 << 20, 'x') + "\nCOMMAND=y=z\n";
  // The long line is an entry of the commands, of no list, and of the file types, so walks both
  // take it and pass over it.
  for (const std::string& text : {"COMMAND=a=" + tail, "UNKNOWN=" + tail, "FILETYPE=d=e=" + tail}) {
    converter_settings expected;
    oracle_lists oracle({text}, expected);
    old_config_text old(text);
    EXPECT_EQ(old.describe(), describe_changes(expected, &oracle));
  }
}
