/*
 * Drives the kelprc writer on converter_settings and compares the text it produces, byte for byte,
 * with golden files or strings built in the tests. Startup files come from an in-memory disk or a
 * string stream, and output is collected in a string_output. Some tests run write_config whole;
 * others call a single pass, so that a fault shows up in the pass that made it. The last test
 * turns to reading: it checks which opening lines count as a new kelprc, then feeds the writer's
 * own output to that check.
 */
#include "converter/config_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "converter/run/converted_check.h"
#include "converter/test_support.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

// The whole new kelprc, as the converter writes it.
std::string write_all(const converter_settings& s, int mode, const std::string* startup) {
  memory_disk disk;
  if (startup) disk.add_file("/startup", *startup);
  string_output out;
  // The opened file is a temporary that lives to the end of the full expression, so the raw
  // pointer stays valid for the whole write_config call.
  EXPECT_TRUE(write_config(out, s, mode, startup ? disk.open_read("/startup").get() : nullptr));
  return out.str();
}

std::string lists_of(const converter_settings& s, int mode) {
  string_output out;
  write_config_lists(out, s, mode);
  return out.str();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(WriteConfigFile, DefaultsInModeZero) {
  converter_settings s;
  // Mode 0 does not set these flags by itself: the driver sets them before it reads the old files,
  // and a test of mode 0 has to do the same.
  s.kelpinfo_flags = kelpinfo_bookmarks;
  EXPECT_EQ(write_all(s, 0, nullptr), read_testdata("golden/defaults_mode0.kelprc"));
}

TEST(WriteConfigFile, DefaultsInModeOne) {
  converter_settings s;
  EXPECT_EQ(write_all(s, 1, nullptr), read_testdata("golden/defaults_mode1.kelprc"));
}

TEST(WriteConfigFile, RichConfigurationInBothModes) {
  const std::string startup = read_testdata("rich/startup");
  converter_settings mode0;
  mode0.kelpinfo_flags = kelpinfo_bookmarks;
  fill_rich_settings(mode0);
  EXPECT_EQ(write_all(mode0, 0, &startup), read_testdata("golden/rich_mode0.kelprc"));
  converter_settings mode1;
  fill_rich_settings(mode1);
  EXPECT_EQ(write_all(mode1, 1, &startup), read_testdata("golden/rich_mode1.kelprc"));
}

// The last case shows that the other flag bits do not matter: everything but kelpinfo_tui, with
// one window, still gives the command. A window count of 0 counts as one window. The searched text
// has "only" at the start of its line, so it is expected live in mode 1 too, not as a comment.
TEST(WriteConfigFile, OnlyCommandNeedsBitFourClearAndOneWindow) {
  const struct {
    std::int32_t flags, window_count;
    bool only;
  } cases[] = {
      {kelpinfo_bookmarks, 1, true}, {kelpinfo_bookmarks, 2, false},
      {kelpinfo_bookmarks, 0, true}, {kelpinfo_all, 1, false},
      {kelpinfo_tui, 1, false},      {kelpinfo_all & ~kelpinfo_tui, 1, true},
  };
  for (const auto& c : cases) {
    converter_settings s;
    s.kelpinfo_flags = c.flags;
    s.window_count = c.window_count;
    for (int mode : {0, 1})
      EXPECT_EQ(contains(lists_of(s, mode), "\n\" One window view\nonly\n"), c.only)
          << c.flags << " " << c.window_count << " mode " << mode;
  }
}

// kelpinfo_dhistory alone picks the long lists, which add dhistory and savedirs; kelpinfo_savedirs
// without it still gives the short ones. The mode picks which line is live: mode 0 comments out
// the "previous versions" line, mode 1 the vi line, so one set line takes effect in either.
TEST(WriteConfigFile, KelpinfoOptionLinesFollowBitFiveAndTheMode) {
  const std::string long_previous =
      "set kelpinfo=options,filetypes,commands,bookmarks,tui,dhistory,state,cs,savedirs,"
      "chistory,shistory,dirstack,registers,phistory\n";
  const std::string short_previous =
      "set kelpinfo=options,filetypes,commands,bookmarks,tui,state,cs,chistory,shistory,"
      "dirstack,registers,phistory\n";
  const std::string long_vi =
      "set kelpinfo=bookmarks,dhistory,chistory,shistory,phistory,savedirs\n";
  const std::string short_vi = "set kelpinfo=bookmarks,chistory,shistory,phistory\n";
  const std::string head =
      "\n\" What should be saved automatically between kelp runs\n"
      "\" Like in previous versions of kelp\n";
  const struct {
    std::int32_t flags;
    int mode;
    std::string text;
  } cases[] = {
      {kelpinfo_dhistory, 0, head + "\" " + long_previous + "\" Like in vi\n" + long_vi},
      {kelpinfo_dhistory, 1, head + long_previous + "\" Like in vi\n\" " + long_vi},
      {kelpinfo_savedirs, 0, head + "\" " + short_previous + "\" Like in vi\n" + short_vi},
      {0, 1, head + short_previous + "\" Like in vi\n\" " + short_vi},
  };
  for (const auto& c : cases) {
    converter_settings s;
    s.kelpinfo_flags = c.flags;
    string_output out;
    write_config_kelpinfo_option(out, s, c.mode);
    EXPECT_EQ(out.str(), c.text) << c.flags << " mode " << c.mode;
  }
}

// Null and empty differ: null writes nothing, while an empty file still gets the header. No line
// end is added after a last line that has none.
TEST(WriteConfigFile, StartupFileIsCopiedAfterItsHeader) {
  const struct {
    const char* startup;
    std::string text;
  } cases[] = {
      {nullptr, ""},
      {"", "\n\" Here is content of your startup file\n\n"},
      {"a\r\nb", "\n\" Here is content of your startup file\n\na\nb"},
      {"x\ty \\\n", "\n\" Here is content of your startup file\n\nx\ty \\\n"},
  };
  for (const auto& c : cases) {
    string_output out;
    std::istringstream in(c.startup ? c.startup : "");
    write_config_startup(out, c.startup ? &in : nullptr);
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(WriteConfig, WritesThePassesThenTheStartupFile) {
  memory_disk disk;
  disk.add_file("/startup", "set sort=+name\n");
  converter_settings s;
  string_output out;
  auto startup = disk.open_read("/startup");
  EXPECT_TRUE(write_config(out, s, 1, startup.get()));
  EXPECT_EQ(out.str(), read_testdata("golden/defaults_mode1.kelprc") +
                           "\n\" Here is content of your startup file\n\nset sort=+name\n");
  // A startup file whose reading fails is no whole copy.
  faulty_disk failing_disk(disk);
  // The open must still return a file whose reading fails. A null one would mean that there is no
  // startup file, which is no failure.
  failing_disk.unreadable.insert("/startup");
  string_output failing;
  EXPECT_FALSE(write_config(failing, s, 1, failing_disk.open_read("/startup").get()));
}

// The startup file is copied in pieces of 64 KiB: a CRLF split between two pieces
// is one line end like any other, and a CR alone stays.
TEST(WriteConfig, TheStartupFileIsCopiedInPiecesWithItsLineEndsFolded) {
  // Must equal the writer's piece size, or the cases below no longer fall on a boundary. With
  // 65535 letters first, the CR is the last byte of the first piece and the LF the first byte of
  // the next.
  const size_t piece = 1 << 16;
  const struct {
    std::string startup;
    std::string copied;
  } cases[] = {
      {std::string(piece - 1, 'a') + "\r\nb", std::string(piece - 1, 'a') + "\nb"},
      {std::string(piece - 1, 'a') + "\rb", std::string(piece - 1, 'a') + "\rb"},
      {std::string(piece - 1, 'a') + "\r", std::string(piece - 1, 'a') + "\r"},
      {std::string(piece, 'a') + "\r\n", std::string(piece, 'a') + "\n"},
      {"x\r\r\ny\rz\n\r", "x\r\ny\rz\n\r"},
      {std::string(3 * piece + 7, 'l'), std::string(3 * piece + 7, 'l')},
  };
  // A CR at the end of a piece can only be judged by the byte after it: dropped before LF, written
  // before "b", and written too when the file ends there. In "x\r\r\n" only the CR next to the LF
  // goes, leaving "x\r\n".
  for (const auto& c : cases) {
    memory_disk disk;
    disk.add_file("/startup", c.startup);
    converter_settings s;
    string_output out;
    EXPECT_TRUE(write_config(out, s, 1, disk.open_read("/startup").get()));
    const std::string text = out.str();
    const std::string intro = "\n\" Here is content of your startup file\n\n";
    const size_t at = text.find(intro);
    // Stops the test here, since adding the intro's length to npos would wrap round to a small,
    // wrong offset.
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(text.substr(at + intro.size()) == c.copied) << c.startup.size();
  }
}

// The line end is part of the match, as LF or a single CRLF, so a file cut off just before it is
// not taken as converted.
TEST(BeginsAsNewKelprc, OnlyTheWholeFirstLineWithItsLineEnd) {
  const struct {
    std::string start;
    bool converted;
  } cases[] = {
      {"\" vim: filetype=kelp :\n", true},
      {"\" vim: filetype=kelp :\r\n", true},
      {"\" vim: filetype=kelp :\nVI_COMMAND=vi\n", true},
      {"\" vim: filetype=kelp :", false},
      {"\" vim: filetype=kelp :\r", false},
      {"\" vim: filetype=kelp : \n", false},
      {"\" vim: filetype=kelp :\r\r\n", false},
      {" \" vim: filetype=kelp :\n", false},
      {"\" vim: filetype=Kelp :\n", false},
      {"\" vim: filetype=kelp\n", false},
      {"VI_COMMAND=vi\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.start);
    EXPECT_EQ(begins_as_new_kelprc(in), c.converted) << c.start;
  }
  // Ties the check to the writer: if the first line changed in one of them only, a second run
  // could take converted output for an old configuration.
  converter_settings s;
  std::istringstream written(write_all(s, 0, nullptr));
  EXPECT_TRUE(begins_as_new_kelprc(written));
}
