/*
 * Checks the writer at two levels: the text made for colors, attributes and a whole scheme, and
 * the files that staging and committing leave on a disk. The disk tests build a table from names,
 * run it through one helper against a disk in memory, then compare messages, contents and the
 * number of entries. That number is what reveals a leftover temporary file or a directory that
 * should have gone again.
 */
#include "converter/colors/color_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "converter/run/staging.h"
#include "converter/test_support.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

// Each name takes the next free slot and raises the count. The name is set after the reset, on the
// scheme that the reset returns. At most eight names fit, as the array is indexed without a check.
color_scheme_table table_of(std::initializer_list<const char*> names) {
  color_scheme_table table;
  for (const char* name : names)
    init_color_scheme(table.color_schemes[table.color_scheme_count++]).name = name;
  return table;
}

// Stages and commits the schemes as a run does: the status the run would end with.
int write_schemes(disk_interface& disk, const std::string& dir, const color_scheme_table& table,
                  scheme_files which, run_messages& err) {
  conversion run(disk, 7);
  // A failed staging ends with 1 and never reaches the commit. A scheme that is only reported and
  // skipped still ends with 0, so tests of that case must look at the messages as well.
  if (!stage_color_schemes(run, disk, dir, table, which, "/colorschemes", err)) return 1;
  return run.commit(err) ? 0 : 1;
}

// The disk tests compare files with this text, so they show which scheme landed where; whether the
// text itself is right rests on the golden file below.
std::string scheme_text(const color_scheme& scheme) {
  string_output out;
  write_color_scheme(out, scheme);
  return out.str();
}

}  // namespace

TEST(WriteColorScheme, DefaultSchemeMatchesTheGoldenFile) {
  color_scheme scheme;
  init_color_scheme(scheme);
  const std::string text = scheme_text(scheme);
  EXPECT_EQ(text, read_testdata("golden/Default.colors"));
  // Pins the length of the header, since the line of the first group follows it directly.
  EXPECT_EQ(text.find("highlight Win "), 1101u);
}

// The cases on both sides of 7 show where names give way to digits. Numbers outside the usual
// range, 1000 and -2, are written as they stand and not refused.
TEST(ColorText, NamesInTheWritersOrder) {
  const struct {
    std::int32_t color;
    const char* text;
  } cases[] = {{-1, "none"}, {0, "black"},   {1, "blue"},   {2, "green"}, {3, "cyan"},
               {4, "red"},   {5, "magenta"}, {6, "yellow"}, {7, "white"}, {8, "8"},
               {255, "255"}, {1000, "1000"}, {-2, "-2"}};
  for (const auto& c : cases) EXPECT_EQ(color_text(c.color), c.text) << c.color;
}

// Standout appears only when bold and reverse are both there; bold with underline does not bring
// it.
TEST(AttributeText, WordsInOrderWithStandoutForBoldAndReverse) {
  const struct {
    std::int32_t attr;
    const char* text;
  } cases[] = {
      {0, "none"},
      {attr_bold, "bold"},
      {attr_underline, "underline"},
      {attr_reverse, "reverse"},
      {attr_underline | attr_reverse, "underline,reverse"},
      {attr_bold | attr_reverse, "bold,reverse,standout"},
      {attr_bold | attr_underline | attr_reverse, "bold,underline,reverse,standout"},
      {attr_bold | attr_underline, "bold,underline"},
      {0x1, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(attribute_text(c.attr), c.text) << c.attr;
}

TEST(WriteColorSchemes, ReadColorsAreWrittenInTheWritersNames) {
  color_scheme_table table = table_of({"S"});
  // The fields are foreground, background and attribute. The writer has its own order of names, so
  // 1 comes out as blue and 4 as red.
  table.color_schemes[0].colors[0] = {1, 4, 0};  // read as red and blue
  table.color_schemes[0].colors[1] = {8, -1, attr_bold};
  const std::string text = scheme_text(table.color_schemes[0]);
  EXPECT_NE(text.find("highlight Win cterm=none ctermfg=blue ctermbg=red\n"), std::string::npos);
  EXPECT_NE(text.find("highlight Directory cterm=bold ctermfg=8 ctermbg=none\n"),
            std::string::npos);
}

TEST(WriteColorSchemes, MakesTheDirectoryAndOneFilePerScheme) {
  memory_disk disk;
  disk.add_directory("/cfg");
  color_scheme_table table = table_of({"Dark", "Light", "Dark"});
  // Makes the two schemes named Dark differ, since otherwise the last check could not tell which
  // of them was kept.
  table.color_schemes[2].colors[0].fg = 6;
  run_messages err;
  EXPECT_EQ(write_schemes(disk, "/cfg/colors", table, scheme_files::all, err), 0);
  EXPECT_EQ(err.text(), "");
  EXPECT_TRUE(disk.is_directory("/cfg/colors"));
  EXPECT_EQ(disk.content("/cfg/colors/Light"), scheme_text(table.color_schemes[1]));
  // The later scheme of a name is what remains.
  EXPECT_EQ(disk.content("/cfg/colors/Dark"), scheme_text(table.color_schemes[2]));
}

TEST(WriteColorSchemes, AnEmptyTableStillMakesTheDirectory) {
  memory_disk disk;
  disk.add_directory("/cfg");
  run_messages err;
  EXPECT_EQ(write_schemes(disk, "/cfg/colors", color_scheme_table(), scheme_files::all, err), 0);
  EXPECT_TRUE(disk.is_directory("/cfg/colors"));
  // The two entries are /cfg and the new colors directory.
  EXPECT_EQ(disk.entries.size(), 2u);
}

// Each refused name gets its own message with the path as joined, and the status stays 0. "sub/ok"
// is refused although /c/sub is there, so the slash in the name decides, not a missing directory.
TEST(WriteColorSchemes, SkipsSchemesWhoseFileCannotBeCreated) {
  memory_disk disk;
  disk.add_directory("/c");
  disk.add_directory("/c/sub");
  color_scheme_table table =
      table_of({"", "..", ".", "../escape", "/abs", "a\\b", "sub/ok", "nodir/x"});
  run_messages err;
  EXPECT_EQ(write_schemes(disk, "/c", table, scheme_files::all, err), 0);
  EXPECT_EQ(err.text(),
            "Can't create color scheme file at \"/c/\"\n"
            "Can't create color scheme file at \"/c/..\"\n"
            "Can't create color scheme file at \"/c/.\"\n"
            "Can't create color scheme file at \"/c/../escape\"\n"
            "Can't create color scheme file at \"/c//abs\"\n"
            "Can't create color scheme file at \"/c/a\\b\"\n"
            "Can't create color scheme file at \"/c/sub/ok\"\n"
            "Can't create color scheme file at \"/c/nodir/x\"\n");
  EXPECT_EQ(disk.entries.size(), 2u);  // nothing written, inside or outside
}

// A file in place of the directory does not fail the run: each scheme is reported on its own and
// the file keeps its content.
TEST(WriteColorSchemes, AColorsPathThatIsAFile) {
  memory_disk disk;
  disk.add_file("/c", "plain");
  color_scheme_table table = table_of({"A", "B"});
  run_messages err;
  EXPECT_EQ(write_schemes(disk, "/c", table, scheme_files::all, err), 0);
  EXPECT_EQ(err.text(),
            "Can't create color scheme file at \"/c/A\"\n"
            "Can't create color scheme file at \"/c/B\"\n");
  EXPECT_EQ(disk.content("/c"), "plain");
}

TEST(WriteColorSchemes, DirectoryAndWriteFailures) {
  memory_disk disk;
  run_messages err;
  // The parent /missing is not there, so the directory cannot be made. That fails the whole run,
  // with one message and none for the scheme.
  EXPECT_EQ(write_schemes(disk, "/missing/colors", table_of({"A"}), scheme_files::all, err), 1);
  EXPECT_EQ(err.text(), "Can't create colors directory at \"/missing/colors\"\n");

  // A failed write stops the run: each scheme's earlier file stays whole, no
  // temporary file is left, and a directory the run made goes again.
  disk.add_directory("/c");
  disk.add_file("/c/A", "edited by hand");
  // Wraps the same disk, so the checks on the inner one show what got through.
  faulty_disk full(disk);
  full.full = true;
  // Messages add up over runs, so they are cleared before each new comparison.
  err.clear();
  EXPECT_EQ(write_schemes(full, "/c", table_of({"B", "A"}), scheme_files::all, err), 1);
  // Only B is named: the run stops at the first failed write and does not go on to A.
  EXPECT_EQ(err.text(), "Can't write color scheme file at \"/c/B\"\n");
  EXPECT_EQ(disk.content("/c/A"), "edited by hand");
  EXPECT_EQ(disk.entries.size(), 2u);
  err.clear();
  EXPECT_EQ(write_schemes(full, "/c/colors", table_of({"A"}), scheme_files::all, err), 1);
  // Still /c and /c/A alone: the colors directory made for this run is gone again.
  EXPECT_EQ(disk.entries.size(), 2u);
}

TEST(WriteColorSchemes, AConvertedConfigurationGetsOnlyTheMissingSchemes) {
  memory_disk disk;
  disk.add_directory("/c");
  disk.add_file("/c/Dark", "edited by hand");
  // A link whose target is missing counts as present, so no file is made for it, neither at the
  // link nor at its target.
  disk.add_link("/c/Gone", "/nowhere");
  color_scheme_table table = table_of({"Dark", "Light", "Gone", "Light"});
  table.color_schemes[3].colors[0].fg = 6;
  run_messages err;
  EXPECT_EQ(write_schemes(disk, "/c", table, scheme_files::missing_only, err), 0);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(disk.content("/c/Dark"), "edited by hand");
  EXPECT_EQ(disk.content("/c/Gone"), "/nowhere");
  // Two schemes of one name, both new: the later one remains, as in a first run.
  EXPECT_EQ(disk.content("/c/Light"), scheme_text(table.color_schemes[3]));
  // The entries are /c, Dark, Gone and Light; one for /nowhere would mean that the link had been
  // followed.
  EXPECT_EQ(disk.entries.size(), 4u);
}

TEST(WriteColorSchemes, LinksAreFollowedAndDevicesWrittenInPlace) {
  memory_disk disk;
  disk.add_directory("/c");
  disk.add_directory("/dotfiles");
  disk.add_file("/dotfiles/Dark", "old");
  // A mode set by hand, to show that writing new content through the link keeps the target's
  // permissions.
  disk.entries["/dotfiles/Dark"].mode = 0600;
  disk.add_link("/c/Dark", "/dotfiles/Dark");
  disk.add_link("/c/New", "/dotfiles/New");  // dangling: its target is made
  disk.add_device("/c/Null");
  disk.add_directory("/c/Dir");
  disk.add_file("/c/Locked", "keep");
  disk.entries["/c/Locked"].read_only = true;
  color_scheme_table table = table_of({"Dark", "New", "Null", "Dir", "Locked"});
  run_messages err;
  EXPECT_EQ(write_schemes(disk, "/c", table, scheme_files::all, err), 0);
  EXPECT_EQ(err.text(),
            "Can't create color scheme file at \"/c/Dir\"\n"
            "Can't create color scheme file at \"/c/Locked\"\n");
  // The written text holds no name and all five schemes have the default colors, so one text
  // serves for each file here.
  const std::string text = scheme_text(table.color_schemes[0]);
  EXPECT_EQ(disk.content("/c/Dark"), "/dotfiles/Dark");  // still the link
  EXPECT_EQ(disk.content("/dotfiles/Dark"), text);
  EXPECT_EQ(disk.entries["/dotfiles/Dark"].mode, 0600u);
  EXPECT_EQ(disk.content("/dotfiles/New"), text);
  EXPECT_EQ(disk.device_output, text);
  EXPECT_EQ(disk.content("/c/Locked"), "keep");
  // Eight entries were set up, and the ninth is /dotfiles/New, made through the dangling link.
  EXPECT_EQ(disk.entries.size(), 9u);  // no temporary file left anywhere
}

TEST(WriteColorSchemes, ARefusedNameIsReportedInARerunToo) {
  // When only missing schemes are written, a name that is there is passed over silently. "." and
  // ".." must not fall under that rule, so both ways have to give the same two messages.
  for (scheme_files which : {scheme_files::all, scheme_files::missing_only}) {
    memory_disk disk;
    disk.add_directory("/c");
    run_messages err;
    // ".." and "." are there, as directories always are.
    EXPECT_EQ(write_schemes(disk, "/c", table_of({"..", ".", "A"}), which, err), 0);
    EXPECT_EQ(err.text(),
              "Can't create color scheme file at \"/c/..\"\n"
              "Can't create color scheme file at \"/c/.\"\n");
    EXPECT_TRUE(disk.is_file("/c/A"));
  }
}
