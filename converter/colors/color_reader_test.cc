/*
 * Checks the reader of old color schemes by feeding it text through a string stream and looking at
 * the table that comes out. Two helpers serve the simpler cases: one turns text into a table, the
 * other lists the groups whose colors moved away from the defaults. Two later tests go further.
 * One hands what was read to the writer and compares the result with a golden file, and one runs
 * generated files through a listener that counts what it is told about each line.
 */
#include "converter/colors/color_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <sstream>

#include "converter/colors/color_writer.h"
#include "converter/test_support.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

// Gives no listener and drops the returned mark, so tests built on this see the table alone.
color_scheme_table read_table(const std::string& text) {
  color_scheme_table table;
  std::istringstream in(text);
  read_color_schemes(in, table);
  return table;
}

// The groups of the one scheme that differ from the defaults, as "group fg bg".
std::string changed_groups(const color_scheme& scheme) {
  std::string changes;
  // The bound is the number of groups, not of slots: default_colors has 17 entries while a scheme
  // has 19 slots, so a loop over the slots would read past the defaults.
  for (int i = 0; i < highlight_group_count; ++i) {
    const color_entry& e = scheme.colors[i];
    // Color lines carry no attributes, so each use of this helper also checks that reading left
    // them at the defaults. EXPECT is needed here, since ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(e.attr, default_colors[i].attr);
    if (e.fg != default_colors[i].fg || e.bg != default_colors[i].bg)
      changes += std::string(highlight_group_names[i]) + " " + std::to_string(e.fg) + " " +
                 std::to_string(e.bg) + "\n";
  }
  return changes;
}

}  // namespace

// Names match in upper or lower case but only as the whole text, so "redd" and "red " give -1. A
// number has to start with a digit: "7x" gives 7, while "-5" and "+3" give -1 although atoi alone
// would take the sign. A number too large for the type ends at INT_MAX.
TEST(ColorFromText, NamesDigitsAndEverythingElse) {
  const struct {
    std::string_view text;
    std::int32_t number;
  } cases[] = {
      {"black", 0},    {"red", 1},     {"green", 2},    {"yellow", 3},
      {"blue", 4},     {"magenta", 5}, {"cyan", 6},     {"white", 7},
      {"Red", 1},      {"RED", 1},     {"wHiTe", 7},    {"12", 12},
      {"255", 255},    {"7x", 7},      {"0", 0},        {"99999999999", INT_MAX},
      {"", -1},        {"none", -1},   {"default", -1}, {" red", -1},
      {"red ", -1},    {"-1", -1},     {"-5", -1},      {"+3", -1},
      {"black=x", -1}, {"redd", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(color_from_text(c.text), c.number) << c.text;
}

// An empty result means that the line changed no color, either because it was ignored or because
// it names the defaults, as white on black does for Win. Everything after the third equals sign
// belongs to the background, so "black=x" is no color and gives -1.
TEST(ReadColorSchemes, OneLineEach) {
  const struct {
    std::string line, changes;
  } cases[] = {
      {"COLOR=WIN=red=black", "Win 1 0\n"},
      {"COLOR=WIN=12=255", "Win 12 255\n"},
      {"COLOR=WIN=none=Default", "Win -1 -1\n"},
      {"COLOR=WIN=White=BLACK", ""},
      {"COLOR=DIRECTORY=blue=black", "Directory 4 0\n"},
      {"COLOR=WIN=red", ""},
      {"COLOR=WIN", ""},
      {"COLOR=WIN=red=black=x", "Win 1 -1\n"},
      {"color=WIN=red=black", ""},
      {"COLOR =WIN=red=black", ""},
      {"COLOR=win=red=black", ""},
      {"COLOR=TOP_LINE_SEL=red=black", ""},
      {"COLOR=MENU=green=cyan", "WildMenu 2 6\n"},
      {"COLOR=STATUS_BAR=0=1", "CmdLine 0 1\n"},
      {"COLOR=WIN=red=black\r", "Win 1 0\n"},  // CRLF is one line end
      {"COLOR=WIN=red=black\rx", "Win 1 -1\n"},
      {"#COLOR=WIN=red=black", ""},
      {"COLORSCHEME=a=b", ""},
      {"DIRECTORY=a=b", ""},
  };
  for (const auto& c : cases) {
    // The scheme line comes first because a color needs an open scheme to land in. The checks of
    // count, name and directory below also show that "COLORSCHEME=a=b" opens no second scheme and
    // "DIRECTORY=a=b" sets no directory.
    color_scheme_table table = read_table("COLORSCHEME=Dark\n" + c.line + "\n");
    ASSERT_EQ(table.color_scheme_count, 1) << c.line;
    EXPECT_EQ(table.color_schemes[0].name, "Dark");
    EXPECT_EQ(table.color_schemes[0].directory, "/");
    EXPECT_EQ(changed_groups(table.color_schemes[0]), c.changes) << c.line;
  }
}

TEST(ReadColorSchemes, SchemesNamesAndDirectories) {
  // Covers the order of lines: what comes before the first scheme is dropped, an empty name still
  // opens a scheme, and a repeated DIRECTORY or COLOR replaces the earlier one. A second scheme
  // called Music is a new entry with fresh defaults, not a return to the first. The last line has
  // no line end and still counts.
  color_scheme_table table = read_table(
      "DIRECTORY=/before\nCOLOR=WIN=red=red\n"
      "COLORSCHEME=\n"
      "COLORSCHEME=Music\r\nDIRECTORY=/home/user/music\r\nDIRECTORY=/home/user/songs\n"
      " COLORSCHEME=x\n#COLORSCHEME=y\n"
      "COLORSCHEME=Music\nCOLOR=LINK=1=2\nCOLOR=LINK=3=4");
  ASSERT_EQ(table.color_scheme_count, 3);
  EXPECT_EQ(table.color_schemes[0].name, "");
  EXPECT_EQ(changed_groups(table.color_schemes[0]), "");
  EXPECT_EQ(table.color_schemes[1].name, "Music");
  EXPECT_EQ(table.color_schemes[1].directory, "/home/user/songs");
  EXPECT_EQ(table.color_schemes[2].name, "Music");
  EXPECT_EQ(table.color_schemes[2].directory, "/");
  EXPECT_EQ(changed_groups(table.color_schemes[2]), "Link 3 4\n");
}

TEST(ReadColorSchemes, KeepsEightSchemesAndStopsAtTheNinth) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += "COLORSCHEME=s" + std::to_string(i) + "\nCOLOR=WIN=1=1\n";
  text += "COLORSCHEME=s10\n";
  color_scheme_table table = read_table(text);
  // Eight is the full size of the table's array, so index 7 below is its last scheme.
  ASSERT_EQ(table.color_scheme_count, 8);
  EXPECT_EQ(table.color_schemes[7].name, "s8");
  EXPECT_EQ(changed_groups(table.color_schemes[7]), "Win 1 1\n");
}

TEST(ReadColorSchemes, CutsNamesAndDirectoriesTo259Characters) {
  color_scheme_table table = read_table("COLORSCHEME=" + std::string(5000, 'n') +
                                        "\nDIRECTORY=" + std::string(300, 'd') + "\n");
  ASSERT_EQ(table.color_scheme_count, 1);
  EXPECT_EQ(table.color_schemes[0].name, std::string(259, 'n'));
  EXPECT_EQ(table.color_schemes[0].directory, std::string(259, 'd'));
}

TEST(ReadColorSchemes, ALongLineIsOneLine) {
  // In 1023-character pieces the tail would be a line of its own that starts a scheme.
  color_scheme_table table =
      read_table("COLORSCHEME=a\nDIRECTORY=" + std::string(2000, 'd') + "COLORSCHEME=b\n");
  EXPECT_EQ(table.color_scheme_count, 1);
}

TEST(InitColorScheme, KeepsTheNameAndResetsTheRest) {
  // Each field gets a value other than its default first, so that a field the reset forgot would
  // show.
  color_scheme scheme;
  scheme.name = "Mine";
  scheme.directory = "/x";
  scheme.flag = 3;
  scheme.colors[0] = {1, 2, 3};
  init_color_scheme(scheme);
  EXPECT_EQ(scheme.name, "Mine");
  EXPECT_EQ(scheme.directory, "/");
  EXPECT_EQ(scheme.flag, 0);
  EXPECT_EQ(scheme.colors[0].fg, 7);
  EXPECT_EQ(scheme.colors[0].attr, 0);
  EXPECT_EQ(default_colors[13].attr, attr_underline | attr_reverse);
  // Bold and reverse add up in one hex digit: 8 + 2 = a.
  EXPECT_EQ(attr_standout, 0x00a00000);
}

// Reads one color line for each key, writes the scheme and compares the whole file, so a key tied
// to the wrong group shows up as two wrong lines.
TEST(ReadColorSchemes, EveryGroupKeyReachesItsGroupInTheWrittenFile) {
  const struct {
    const char* key;
    const char* group;
  } keys[] = {
      {"WIN", "Win"},
      {"DIRECTORY", "Directory"},
      {"LINK", "Link"},
      {"BROKEN_LINK", "BrokenLink"},
      {"SOCKET", "Socket"},
      {"DEVICE", "Device"},
      {"FIFO", "Fifo"},
      {"EXECUTABLE", "Executable"},
      {"SELECTED", "Selected"},
      {"CURR_LINE", "CurrLine"},
      {"TOP_LINE", "TopLine"},
      {"STATUS_LINE", "StatusLine"},
      {"MENU", "WildMenu"},
      {"STATUS_BAR", "CmdLine"},
      {"ERROR_MSG", "ErrorMsg"},
      {"BORDER", "Border"},
  };
  const std::string defaults = read_testdata("golden/Default.colors");
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    color_scheme_table table =
        read_table(std::string("COLORSCHEME=S\nCOLOR=") + k.key + "=123=45\n");
    ASSERT_EQ(table.color_scheme_count, 1);
    string_output written;
    write_color_scheme(written, table.color_schemes[0]);
    // The whole file: the defaults with this one group's colors changed.
    const std::string start = std::string("highlight ") + k.group + " cterm=";
    // The leading word keeps Link from matching inside BrokenLink, and the trailing " cterm=" ends
    // the name, so a longer name that starts the same cannot match.
    const size_t line = defaults.find(start);
    ASSERT_NE(line, std::string::npos);
    const size_t end = defaults.find('\n', line);
    // The style part is kept from the golden line because a color line does not touch it. The
    // numbers 123 and 45 are above 7, so they are written as digits and the differing color names
    // of reader and writer play no part.
    std::string old_line = defaults.substr(line, end - line);
    std::string new_line =
        old_line.substr(0, old_line.find(" ctermfg=")) + " ctermfg=123 ctermbg=45";
    std::string expected = defaults;
    expected.replace(line, old_line.size(), new_line);
    EXPECT_EQ(written.str(), expected);
  }
}

namespace {

// Tells of each line what the reader made of it, by its number.
struct accounting : reading_listener {
  // Looking up a line that was never told of makes an entry of 0, so the checks can compare with 0
  // directly.
  std::map<size_t, int> told;   // stored, ignored or a comment: once a line
  std::map<size_t, int> notes;  // what a stored line holds that is not written
  void ignored(size_t n, std::string_view, std::string_view) override { ++told[n]; }
  void comment(size_t n) override { ++told[n]; }
  void stored(size_t n, std::string_view) override { ++told[n]; }
  void noted(size_t n, std::string_view) override { ++notes[n]; }
};

}  // namespace

// Over generated scheme files (schemes past the eighth, directories, colour typos,
// lines ignored for each reason, comments, blanks, CR, a mark at the start): every line
// that holds anything is told of once, and past the eighth scheme each scheme's first
// line (the rest belongs to a scheme that is not read); a note only ever comes with a
// stored line, and each directory and colour typo has one.
TEST(ReadColorSchemes, EveryLineIsToldOfOnce) {
  struct kind {
    std::string line;
    int notes;  // when stored
  };
  // The two plain scheme lines have to stay first, since the picking below relies on their places.
  // Notes count the texts that are no color: "x=y" has two, while "-1=default" and an empty
  // background have none.
  const std::vector<kind> kinds = {
      {"COLORSCHEME=Night", 0},
      {"COLORSCHEME=", 0},
      {"DIRECTORY=/home/user", 1},
      {"DIRECTORY=", 1},
      {"COLOR=WIN=white=black", 0},
      {"COLOR=WIN=whte=black", 1},
      {"COLOR=LINK=x=y", 2},
      {"COLOR=MENU=-1=default", 0},
      {"COLOR=MENU=7=", 0},
      {"COLOR=NOPE=1=2", 0},
      {"COLOR=WIN=1", 0},
      {"COLORSCHEME=a=b", 0},
      {"UNKNOWN=1", 0},
      {"no equals", 0},
      {"# comment", 0},
      {"", 0},
      {"=", 0},
      {"COLOR=WIN=\xff=\x01", 2},
  };
  // A fixed seed gives the same files on each run, so a failure can be repeated.
  std::mt19937 random(34);
  for (int round = 0; round < 500; ++round) {
    std::string text = random() % 5 == 0 ? "\xEF\xBB\xBF" : "";
    std::vector<const kind*> picked;
    const size_t lines = random() % 60;
    for (size_t i = 0; i < lines; ++i) {
      picked.push_back(&kinds[random() % (i % 7 == 0 ? 2 : kinds.size())]);
      text += picked.back()->line + (random() % 4 == 0 ? "\r\n" : "\n");
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    accounting told;
    color_scheme_table table;
    std::istringstream in(text);
    read_color_schemes(in, table, &told);
    int schemes = 0;
    // The listener's line numbers start at 1, the picked lines at 0.
    for (size_t n = 1; n <= lines; ++n) {
      const kind& k = *picked[n - 1];
      const bool begins_scheme =
          k.line.rfind("COLORSCHEME=", 0) == 0 && k.line != "COLORSCHEME=a=b";
      // Counted before the line is judged: the eighth header still gives 8 and is read, the ninth
      // gives 9 and is expected to be told of only because it begins a scheme.
      schemes += begins_scheme;
      const bool read = schemes <= 8;
      const bool told_of = !k.line.empty() && (read || begins_scheme);
      EXPECT_EQ(told.told[n], told_of ? 1 : 0) << "line " << n;
      // A line before the first scheme stores nothing, so it has no note either.
      const bool stored_with_notes = read && schemes > 0 && k.notes > 0;
      EXPECT_EQ(told.notes[n], stored_with_notes ? k.notes : 0) << "line " << n;
    }
  }
}
