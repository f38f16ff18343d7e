#include "converter/run/preview.h"

#include <gtest/gtest.h>

#include <sstream>

#include "converter/colors/color_reader.h"
#include "converter/legacy_reader.h"
#include "converter/settings.h"
#include "platform/native_path.h"
#include "platform/overlay_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

// A file written on the overlay as a run writes it: whole under a temporary name,
// then renamed over what is at `path`.
void write_on(overlay_disk& preview, const std::string& path, const std::string& text) {
  disk_interface::created made = preview.create_new(path + ".tmp", path);
  ASSERT_TRUE(made.file);
  made.file->stream() << std::string_view(text);
  ASSERT_TRUE(made.file->close());
  ASSERT_TRUE(preview.replace_file(path + ".tmp", path));
}

}  // namespace

// A file past the diff limit is never held: the preview keeps its size and digest,
// tells whether it changes what it replaces by reading that in pieces, and shows
// it as replaced whole; one within the limit is held and diffed.
TEST(Preview, AFileTooLargeToHoldIsComparedWithoutBeingHeld) {
  const auto lines_of = [](size_t size) {
    std::string text(size, 'x');
    for (size_t i = 0; i < text.size(); i += 80) text[i] = '\n';
    return text;
  };
  const std::string large = lines_of(largest_diffed + 100);
  // At the limit, and one byte past it; edited in one line, well within the count
  // of changed lines a diff is shown for.
  const std::string at_limit = lines_of(largest_diffed), past_limit = lines_of(largest_diffed + 1);
  const auto edited = [](std::string text) { return text.replace(4000, 1, "y"); };
  const struct {
    const char* name;
    std::string there, written;
    bool changes;
  } cases[] = {
      {"large, the same", large, large, false},
      {"large, one byte other", large, large.substr(0, 500) + "y" + large.substr(501), true},
      {"large, one byte more", large, large + "x", true},
      {"large over small", "small\n", large, true},
      {"small over large", large, "small\n", true},
      {"small, the same", "small\n", "small\n", false},
      {"a prefix of what is written", "small\n", "small\nand more\n", true},
      {"what is written a prefix of it", "small\nand more\n", "small\n", true},
      {"a large prefix", large.substr(0, largest_diffed - 1), large, true},
      {"at the limit written", edited(at_limit), at_limit, true},
      {"at the limit there", at_limit, edited(at_limit), true},
      {"at the limit, the same", at_limit, at_limit, false},
      {"past the limit written", edited(past_limit), past_limit, true},
      {"past the limit there", past_limit, edited(at_limit), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memory_disk disk;
    disk.add_directory("/c");
    disk.add_file("/c/f", c.there);
    overlay_disk preview(disk, largest_diffed);
    write_on(preview, "/c/f", c.written);
    const written_text* kept = preview.written("/c/f");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->size, c.written.size());
    EXPECT_EQ(kept->whole, c.written.size() <= largest_diffed);
    EXPECT_EQ(kept->bytes.size(), kept->whole ? c.written.size() : 0u);
    const run_plan plan = {{plan_action::kind::write, "/c/f", "/c/f"}};
    EXPECT_EQ(plan_changes_files(plan, preview, disk), c.changes);
    std::ostringstream diffs;
    print_diffs(plan, preview, disk, "/c", diffs);
    const bool either_large = c.written.size() > largest_diffed || c.there.size() > largest_diffed;
    EXPECT_EQ(diffs.str().find("replaced whole (" + std::to_string(c.written.size()) + " bytes)") !=
                  std::string::npos,
              either_large)
        << diffs.str().substr(0, 200);
    // Within the limit on both sides, a change is shown line by line.
    EXPECT_EQ(diffs.str().find("\n@@ ") != std::string::npos, c.changes && !either_large);
    if (!kept->whole) {
      EXPECT_TRUE(preview.open_read("/c/f")->failed());
    }
  }
}

// The report of a reading, as its listener makes it from what the reader tells: a
// shown line keeps its text where it is UTF-8 to the very last character, and shows
// as \xNN each byte that is no part of a valid sequence (overlong forms and
// surrogates too), a backslash as \\ and a tab as \t; a key given twice is told
// only where a second value replaces the first, never for a list key.
TEST(Report, ShowsEachLineAsItsTextAndTellsWhatReplacesWhat) {
  // Where the old files' text is UTF-8; on Windows it is the ANSI code page's,
  // every byte a character.
  const bool utf8_text = file_name_from_text("\xC3\xA9") == "\xC3\xA9";
  const struct {
    const char* what;
    std::string lines;
    std::vector<std::string> told;  // the report's lines that hold "kelprc:"
    bool utf8_only;
  } cases[] = {
      {"a backslash and a tab",
       "UNKNOWN=a\\b\tc\n",
       {"kelprc:1: ignored \"UNKNOWN=a\\\\b\\tc\": unknown key"},
       false},
      {"a control byte",
       "UNKNOWN=\x01\n",
       {"kelprc:1: ignored \"UNKNOWN=\\x01\": unknown key"},
       false},
      {"a UTF-8 character at the very end",
       "UNKNOWN=\xC3\xA9\n",
       {"kelprc:1: ignored \"UNKNOWN=\xC3\xA9\": unknown key"},
       true},
      {"a four-byte character at the very end",
       "UNKNOWN=\xF0\x9F\x8C\x8A\n",
       {"kelprc:1: ignored \"UNKNOWN=\xF0\x9F\x8C\x8A\": unknown key"},
       true},
      {"a sequence cut at the end",
       "UNKNOWN=\xE2\x82\n",
       {"kelprc:1: ignored \"UNKNOWN=\\xE2\\x82\": unknown key"},
       true},
      {"an overlong two-byte form",
       "UNKNOWN=\xC0\xAF\n",
       {"kelprc:1: ignored \"UNKNOWN=\\xC0\\xAF\": unknown key"},
       true},
      {"an overlong three-byte form",
       "UNKNOWN=\xE0\x80\xAF\n",
       {"kelprc:1: ignored \"UNKNOWN=\\xE0\\x80\\xAF\": unknown key"},
       true},
      {"an overlong four-byte form",
       "UNKNOWN=\xF0\x80\x80\xAF\n",
       {"kelprc:1: ignored \"UNKNOWN=\\xF0\\x80\\x80\\xAF\": unknown key"},
       true},
      {"a surrogate",
       "UNKNOWN=\xED\xA0\x80\n",
       {"kelprc:1: ignored \"UNKNOWN=\\xED\\xA0\\x80\": unknown key"},
       true},
      {"past U+10FFFF",
       "UNKNOWN=\xF4\x90\x80\x80\n",
       {"kelprc:1: ignored \"UNKNOWN=\\xF4\\x90\\x80\\x80\": unknown key"},
       true},
      {"the last characters there are",
       "UNKNOWN=\xED\x9F\xBF\xF4\x8F\xBF\xBF\n",
       {"kelprc:1: ignored \"UNKNOWN=\xED\x9F\xBF\xF4\x8F\xBF\xBF\": unknown key"},
       true},
      {"a list key given twice",
       "FILETYPE=W=html=links\nFILETYPE=P=pdf=xpdf\nCOMMAND=a=ls\nCOMMAND=a=ls\n"
       "BOOKMARKS=a=/x=y\nBOOKMARKS=a=/x=y\n",
       {},
       false},
      {"a command whose name the new files spell otherwise",
       "COMMAND=ls2=ls -l\nCOMMAND=tgz=tar\nCOMMAND=9\n",
       {"kelprc:1: command ls2 is written as lsTWO", "kelprc:3: command 9 is written as NINE"},
       false},
      {"a single-value key given twice",
       "VI_COMMAND=vi\nFILETYPE=W=html=links\nVI_COMMAND=vim\n",
       {"kelprc:3: VI_COMMAND again: replaces the value of line 1"},
       false},
  };
  for (const auto& c : cases) {
    if (c.utf8_only && !utf8_text) continue;
    SCOPED_TRACE(c.what);
    run_outcome outcome;
    given_keys keys;
    file_report report("kelprc", outcome, &keys);
    converter_settings settings;
    std::istringstream in(c.lines);
    read_legacy_config(in, settings, &report);
    report.finish(1, kelpinfo_all, false);
    std::vector<std::string> told;
    for (const report_entry& e : outcome.report)
      if (e.shown.rfind("kelprc:", 0) == 0) told.push_back(e.shown);
    EXPECT_EQ(told, c.told);
  }
}

// A colour the scheme files name otherwise than colorschemes did is told, with what
// it becomes; one that comes out as it went in is not.
TEST(Report, TellsEachColourWrittenAsAnother) {
  run_outcome outcome;
  file_report report("colorschemes", outcome);
  color_scheme_table table;
  std::istringstream in(
      "COLORSCHEME=A\nCOLOR=WIN=red=Blue\nCOLOR=BORDER=yellow=cyan\n"
      "COLOR=MENU=green=1\nCOLOR=TOP_LINE=white=default\nCOLOR=ERROR_MSG=12=4\n");
  read_color_schemes(in, table, &report);
  report.finish(0, ~0, false);
  std::vector<std::string> told;
  for (const report_entry& e : outcome.report) told.push_back(e.shown);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "colorschemes:2: \"red\" is written as blue, another colour",
                      "colorschemes:2: \"Blue\" is written as red, another colour",
                      "colorschemes:3: \"yellow\" is written as cyan, another colour",
                      "colorschemes:3: \"cyan\" is written as yellow, another colour",
                      "colorschemes:4: \"1\" is written as blue, another colour",
                      "colorschemes:6: \"4\" is written as red, another colour",
                  }));
  for (const report_entry& e : outcome.report) EXPECT_EQ(e.kind, "colour_swapped");
}
