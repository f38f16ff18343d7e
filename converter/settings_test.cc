/*
 * Checks the default settings and flag bits, the two functions that build names and pattern lists,
 * and the entries that the list walks hand out. Two helpers call each builder twice, first with a
 * null buffer for the length and then into a string of that size, and expect the same length both
 * times. The list tests start from old configuration text and compare what a visitor sees, the
 * last one using the helpers' results as the expected values.
 */
#include "converter/settings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "converter/test_support.h"

namespace {

std::string spelled_out(std::string_view name_source) {
  // The data() of a std::string is never null, so even an empty result takes the writing branch in
  // the second call.
  std::string name(spell_out_digits(name_source, nullptr), '\0');
  EXPECT_EQ(spell_out_digits(name_source, name.data()), name.size());
  return name;
}

std::string patterns(std::string_view extensions) {
  std::string list(build_pattern_list(extensions, nullptr), '\0');
  EXPECT_EQ(build_pattern_list(extensions, list.data()), list.size());
  return list;
}

}  // namespace

TEST(ConverterSettings, StartsWithTheDefaults) {
  const converter_settings s;
  EXPECT_EQ(s.kelpinfo_flags, 511);
  EXPECT_EQ(s.vi_command, "vim");
  EXPECT_EQ(s.use_trash, 1);
  EXPECT_EQ(s.history_length, 15);
  EXPECT_EQ(s.follow_links, 1);
  EXPECT_EQ(s.fast_run, 0);
  EXPECT_EQ(s.sort_numbers, 0);
  EXPECT_EQ(s.undo_levels, 100);
  EXPECT_EQ(s.use_vim_help, 0);
  EXPECT_EQ(s.run_executable, 0);
  EXPECT_EQ(s.use_iec_prefixes, 0);
  EXPECT_EQ(s.fuse_home, "/tmp/kelp_FUSE");
  EXPECT_EQ(s.time_stamp_format, " %m/%d %H:%M");
  EXPECT_EQ(s.window_count, 2);
  EXPECT_EQ(s.left_window_sort_type, 2);
  EXPECT_EQ(s.right_window_sort_type, 2);
  EXPECT_FALSE(s.lwin_filter);
  EXPECT_EQ(s.lwin_invert, 1);
  EXPECT_FALSE(s.rwin_filter);
  EXPECT_EQ(s.rwin_invert, 1);
  EXPECT_EQ(s.use_screen, 0);
  EXPECT_EQ(s.color_scheme_name, "Default");
  EXPECT_FALSE(s.lwin_path);
  EXPECT_FALSE(s.rwin_path);
}

TEST(KelpinfoBits, AreTheNineBitsInSectionOrder) {
  const std::int32_t bits[] = {kelpinfo_options,   kelpinfo_filetypes, kelpinfo_commands,
                               kelpinfo_bookmarks, kelpinfo_tui,       kelpinfo_dhistory,
                               kelpinfo_state,     kelpinfo_cs,        kelpinfo_savedirs};
  std::int32_t all = 0;
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(bits[i], 1 << i);
    all |= bits[i];
  }
  // kelpinfo_all is a number of its own, not built from the bits, so a new bit means changing it
  // as well as this test.
  EXPECT_EQ(all, kelpinfo_all);
}

TEST(SpellOutDigits, ReplacesEachDigitByItsWord) {
  // The case with \xe9 is written as two literals because a hex escape takes in every hex digit
  // after it, and the 3 would become part of it.
  const struct {
    std::string in, out;
  } cases[] = {
      {"cmd2", "cmdTWO"},
      {"10", "ONEZERO"},
      {"a1b", "aONEb"},
      {"0123456789", "ZEROONETWOTHREEFOURFIVESIXSEVENEIGHTNINE"},
      {"no digits, blanks kept", "no digits, blanks kept"},
      {"\xe9t\xe9"
       "3",
       "\xe9t\xe9THREE"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(spelled_out(c.in), c.out) << c.in;
}

TEST(SpellOutDigits, EndsTheNameWhereAWordWouldPass254Characters) {
  // 250 characters and the 4 of NINE make exactly 254, which still fits; one more makes 255, and
  // the word is left out whole.
  EXPECT_EQ(spelled_out(std::string(250, 'a') + "9"), std::string(250, 'a') + "NINE");
  EXPECT_EQ(spelled_out(std::string(251, 'a') + "9"), std::string(251, 'a'));
  // Everything after the digit that did not fit goes too, digits or not.
  EXPECT_EQ(spelled_out(std::string(251, 'a') + "9bc1"), std::string(251, 'a'));
  // A shorter word may still fit where a longer one would not.
  EXPECT_EQ(spelled_out(std::string(251, 'a') + "1"), std::string(251, 'a') + "ONE");
}

TEST(SpellOutDigits, KeepsLongPlainNamesWhole) {
  EXPECT_EQ(spelled_out(std::string(4000, 'p')), std::string(4000, 'p'));
  EXPECT_EQ(spelled_out(std::string(300, 'p') + "5x"), std::string(300, 'p'));
}

TEST(BuildPatternList, FollowsTheCommaRules) {
  // Only one trailing comma is dropped: "a,," becomes "a," and gives "*.a,*.", while "," becomes
  // empty and leaves just the leading "*.". No case is empty, since the function reads the last
  // character without asking.
  const struct {
    std::string in, out;
  } cases[] = {
      {"a,b", "*.a,*.b"},     {"a,", "*.a"},     {",a", "*.,*.a"},
      {"a,,b", "*.a,*.,*.b"}, {",", "*."},       {"tar.gz, tgz", "*.tar.gz,*. tgz"},
      {"*.c", "*.*.c"},       {"a,,", "*.a,*."}, {"html", "*.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(patterns(c.in), c.out) << c.in;
}

TEST(ListEntries, KeepOrderDuplicatesAndMissingTexts) {
  // The kinds are mixed here but come out grouped, each in reading order. COMMAND=x has no action,
  // COMMAND=x= an empty one. In a FILETYPE line of three fields the third is the programs; with a
  // fourth field the third is the viewer.
  old_config_text old(
      "COMMAND=ls2=ls -l\nCOMMAND=x\nBOOKMARKS=a=/data=notes.txt\nCOMMAND=x=\n"
      "BOOKMARKS=a=/other=\nFILETYPE=Web=html,htm=links\nFILETYPE=None==less=\n");
  EXPECT_EQ(old.describe(),
            "bookmark a|/data|notes.txt\n"
            "bookmark a|/other|\n"
            "command lsTWO|ls -l\n"
            "command x|(none)\n"
            "command x|\n"
            "filetype Web|*.html,*.htm||links\n"
            "filetype None|(none)|less|\n");
}

// A spelled-out name or a pattern list is made in one scratch while its entry is
// visited: every source length, with the longest and the shortest spelling, one
// after another.
TEST(ListEntries, NamesAndPatternListsOfEveryLength) {
  std::vector<std::string> names, extension_lists;
  std::string text;
  for (size_t length = 0; length < 300; length += 7) {
    // From 51 digits on the name stays at 50 words, 250 characters, since one more THREE would
    // make 255.
    names.push_back(std::string(length, '3'));  // each "THREE"
    names.push_back(std::string(length, 'n'));
    std::string extensions;
    for (size_t i = 0; i < length; ++i) extensions += i % 2 ? ',' : 'e';
    extension_lists.push_back(extensions.empty() ? "x" : extensions);
    // One comma is dropped and each of the others grows to three characters, so the longest list,
    // 295 commas, gives 2 + 3 * 294 = 884.
    extension_lists.push_back(std::string(length + 1, ','));
  }
  for (const std::string& name : names) text += "COMMAND=" + name + "=act\n";
  for (const std::string& list : extension_lists) text += "FILETYPE=d=" + list + "=v=p\n";
  old_config_text old(text);
  size_t i = 0;
  walk_list(old.lists, &settings_lists::commands, [&](const command_entry& c) {
    EXPECT_EQ(c.name, spelled_out(names[i])) << names[i];
    EXPECT_EQ(c.action, std::string_view("act"));
    ++i;
  });
  // The walk's own result is not looked at; the count is what shows a walk that ended early.
  EXPECT_EQ(i, names.size());
  i = 0;
  walk_list(old.lists, &settings_lists::filetypes, [&](const filetype_entry& f) {
    EXPECT_EQ(f.patterns, std::string_view(patterns(extension_lists[i]))) << extension_lists[i];
    EXPECT_EQ(f.programs, "p");
    EXPECT_EQ(f.viewer, "v");
    ++i;
  });
  EXPECT_EQ(i, extension_lists.size());
}
