/*
 * Writes new kelpinfo files into memory and compares their whole text, so a stray blank line or a
 * changed order fails too. One test holds a rich old configuration to stored files, one selects
 * sections over default settings, and one follows list lines from old text to new entries. The
 * helper they share also expects write_info to succeed.
 */
#include "converter/info_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "converter/test_support.h"
#include "platform/testing/memory_disk.h"

namespace {

// Without lists the writer walks a legacy_lists made from no files, which visits nothing and still
// returns true, so headings appear without entries.
std::string info_of(const converter_settings& s, settings_lists* lists = nullptr) {
  legacy_lists none({});
  string_output out;
  EXPECT_TRUE(write_info(out, s, lists ? *lists : none));
  return out.str();
}

const char header[] = "# You can edit this file by hand, but it's recommended not to do that.\n";

}  // namespace

TEST(WriteInfoFile, RichConfigurationForEachFlagWord) {
  for (std::int32_t flags : {0, 8, 296, 511, 223}) {
    old_config_text rich = rich_old_config();
    rich.settings.kelpinfo_flags = flags;
    EXPECT_EQ(info_of(rich.settings, &rich.lists),
              read_testdata("golden/rich_" + std::to_string(flags) + ".kelpinfo"))
        << flags;
  }
}

TEST(WriteInfoFile, SectionsOfASparseRecord) {
  // savedirs alone adds no text, but together with dhistory it gives each window's history a
  // second line.
  const struct {
    std::int32_t flags;
    std::string body;
  } cases[] = {
      {0, ""},
      {kelpinfo_filetypes, "\n# Filetypes:\n\n# Fileviewers:\n"},
      {kelpinfo_savedirs, ""},
      {kelpinfo_dhistory,
       "\n# Left window history (oldest to newest):\nd\n"
       "\n# Right window history (oldest to newest):\nD\n"},
      {kelpinfo_dhistory | kelpinfo_savedirs,
       "\n# Left window history (oldest to newest):\nd\nd\n"
       "\n# Right window history (oldest to newest):\nD\nD\n"},
      {kelpinfo_state, "\n# State:\nf\ni1\nF\nI1\ns0\n"},
      {kelpinfo_cs, "\n# Color scheme:\ncDefault\n"},
      {kelpinfo_tui, "\n# TUI:\nv2\nl2\nr2\n"},
  };
  for (const auto& c : cases) {
    converter_settings s;
    s.kelpinfo_flags = c.flags;
    EXPECT_EQ(info_of(s), header + c.body) << c.flags;
  }
}

TEST(WriteInfoFile, ListEntriesAndEscaping) {
  // The first FILETYPE line has three separators, so it has no viewer and shows only under
  // Filetypes; the second has four and an empty last field, so it shows only under Fileviewers.
  // The bookmark's space is escaped, the viewer's is not.
  old_config_text old(
      "COLOR_SCHEME=Dark Blue\nCOMMAND=x\nBOOKMARKS=z=C:\\my dir=\n"
      "FILETYPE=Only programs=a=prog\nFILETYPE=Only viewer=b=view er=\n",
      kelpinfo_filetypes | kelpinfo_commands | kelpinfo_bookmarks | kelpinfo_cs);
  EXPECT_EQ(info_of(old.settings, &old.lists), std::string(header) +
                                                   "\n# Filetypes:\n.*.a\n\tprog\n"
                                                   "\n# Fileviewers:\n,*.b\n\tview er\n"
                                                   "\n# Commands:\n!x\n\t\n"
                                                   "\n# Bookmarks:\n'z\n\tC:\\\\my\\ dir\n\t\n"
                                                   "\n# Color scheme:\ncDark Blue\n");
}
