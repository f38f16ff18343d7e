/*
 * Compares the text of the kelprc writer with golden files and literal strings, so a changed space
 * or line end counts as a failure. The helpers run the writer into a string_output and hand back
 * what it holds, either the whole file or the lists pass alone. Further tests call single passes
 * for the branches that depend on flags, window count and mode, and for line ends at piece
 * boundaries. The last one ties the writer's first line to begins_as_new_kelprc, which has to
 * recognise it.
 */
#include "converter/config_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "converter/run/converted_check.h"
#include "converter/test_support.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

// The whole new kelprc, as the converter writes it: from the settings alone, or
// from an old configuration's text.
std::string write_all(const converter_settings& s, int mode, const std::string* startup,
                      settings_lists* lists = nullptr) {
  legacy_lists none({});
  std::istringstream in(startup ? *startup : "");
  string_output out;
  // A null `startup` is passed on as null, not as an empty stream, which would still add the
  // startup header. The walk is expected to be whole, so lists meant to fail cannot go through
  // this helper.
  EXPECT_TRUE(write_config(out, s, lists ? *lists : none, mode, startup ? &in : nullptr));
  return out.str();
}
std::string write_all(old_config_text& old, int mode, const std::string* startup) {
  return write_all(old.settings, mode, startup, &old.lists);
}

// The result of the walk is dropped here, since the callers look only at the text.
std::string lists_of(const converter_settings& s, int mode) {
  legacy_lists none({});
  string_output out;
  write_config_lists(out, s, none, mode);
  return out.str();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(WriteConfigFile, DefaultsInModeZero) {
  converter_settings s;
  // This value has the tui bit clear, which leaves the `only` line to the window count.
  s.kelpinfo_flags = kelpinfo_bookmarks;
  EXPECT_EQ(write_all(s, 0, nullptr), read_testdata("golden/defaults_mode0.kelprc"));
}

TEST(WriteConfigFile, DefaultsInModeOne) {
  converter_settings s;
  EXPECT_EQ(write_all(s, 1, nullptr), read_testdata("golden/defaults_mode1.kelprc"));
}

TEST(WriteConfigFile, RichConfigurationInBothModes) {
  const std::string startup = read_testdata("rich/startup");
  old_config_text mode0 = rich_old_config(kelpinfo_bookmarks);
  EXPECT_EQ(write_all(mode0, 0, &startup), read_testdata("golden/rich_mode0.kelprc"));
  old_config_text mode1 = rich_old_config();
  EXPECT_EQ(write_all(mode1, 1, &startup), read_testdata("golden/rich_mode1.kelprc"));
}

// The rows separate the two conditions: all flags with one window write no `only`, and taking away
// just the tui bit brings it back. Both modes expect the same text because the line has no prefix.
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
  // The savedirs row sets that flag without dhistory and expects the short lines, so it fails if
  // the writer begins to look at the savedirs bit. In each row exactly one of the two set lines is
  // live.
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
    // A std::string cannot be built from a null pointer, so the stream gets an empty text in that
    // row and the null is passed separately below.
    std::istringstream in(c.startup ? c.startup : "");
    write_config_startup(out, c.startup ? &in : nullptr);
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(WriteConfig, WritesThePassesThenTheStartupFile) {
  // The expected text is the golden file of the run without a startup file plus the copy, which
  // shows that a startup file only appends.
  const std::string startup = "set sort=+name\n";
  EXPECT_EQ(write_all(converter_settings(), 1, &startup),
            read_testdata("golden/defaults_mode1.kelprc") +
                "\n\" Here is content of your startup file\n\nset sort=+name\n");
}

// A list that cannot be walked whole (its file could not be read again) is no
// whole kelprc.
TEST(WriteConfig, AListNotWalkedWholeFailsTheFile) {
  // Only the middle list fails. The filetypes would succeed after it, so a writer that kept just
  // the last result would return true and be caught.
  struct unreadable : settings_lists {
    bool bookmarks(entry_visitor<bookmark_entry>&) override { return true; }
    bool commands(entry_visitor<command_entry>&) override { return false; }
    bool filetypes(entry_visitor<filetype_entry>&) override { return true; }
  } lists;
  string_output out;
  EXPECT_FALSE(write_config(out, converter_settings(), lists, 1, nullptr));
}

// The startup file is copied in pieces of 64 KiB: a CRLF split between two pieces
// is one line end like any other, and a CR alone stays.
TEST(WriteConfig, TheStartupFileIsCopiedInPiecesWithItsLineEndsFolded) {
  // Has to equal piece_size in write_config_startup, or the rows below no longer meet a boundary.
  // In the first row 65535 letters and the CR fill one piece of 65536 bytes, and the line feed
  // opens the next; in the fourth the letters fill the piece and the CRLF comes whole in the
  // second. The last row takes four reads, the final one of 7 bytes.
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
  for (const auto& c : cases) {
    const std::string text = write_all(converter_settings(), 1, &c.startup);
    const std::string intro = "\n\" Here is content of your startup file\n\n";
    const size_t at = text.find(intro);
    // Must stop the test: npos plus the length of the intro would wrap round to a small offset,
    // and the comparison would run on the wrong part of the text.
    ASSERT_NE(at, std::string::npos);
    // Comparing inside EXPECT_TRUE keeps a failure from printing texts of 64 KiB and more; the
    // startup's size tells the row.
    EXPECT_TRUE(text.substr(at + intro.size()) == c.copied) << c.startup.size();
  }
}

// The line may end with LF or one CRLF, and what follows it does not matter. A missing line feed,
// an added space, a second CR or another letter case is enough to refuse it.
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
  // Feeds real output of the writer to the check, so the two cannot drift apart while the literal
  // rows above still pass.
  converter_settings s;
  std::istringstream written(write_all(s, 0, nullptr));
  EXPECT_TRUE(begins_as_new_kelprc(written));
}
