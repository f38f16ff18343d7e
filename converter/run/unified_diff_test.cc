/*
 * Pins the exact text a diff is written as and the quoting of the paths in its header. The cases
 * run through a small helper that gathers the output in a string, so a wanted result is the whole
 * diff, headers included, byte for byte. The bound on edits is tried on a stream of its own, where
 * both the refusal and the untouched output can be seen.
 */
#include "converter/run/unified_diff.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A refusal comes back as "(too many)", which keeps it apart from the empty string that equal
// texts give.
std::string diff(const std::string& before, const std::string& after, size_t most = 2000) {
  std::ostringstream out;
  if (!write_unified_diff(out, "a", "b", before, after, most)) return "(too many)";
  return out.str();
}

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
  return text;
}

}  // namespace

TEST(UnifiedDiff, PrintsWhatDiffUPrints) {
  const std::string ten = numbered(1, 10);
  std::string five_changed = ten;
  five_changed.replace(five_changed.find("5\n"), 2, "five\n");
  std::string two_and_nine = ten;
  // Six unchanged lines, 3 to 8, lie between the two changes: three of context after the first and
  // three before the second meet, so one hunk holds all ten lines.
  two_and_nine.replace(two_and_nine.find("2\n"), 2, "two\n");
  two_and_nine.replace(two_and_nine.find("9\n"), 2, "nine\n");
  const struct {
    const char* what;
    std::string before, after, want;
  } cases[] = {
      {"the same", ten, ten, ""},
      {"from nothing", "", "x\ny\n", "--- a\n+++ b\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"to nothing", "x\n", "", "--- a\n+++ b\n@@ -1 +0,0 @@\n-x\n"},
      // One line changed among many: that line and its context, not all between.
      {"one line among ten", ten, five_changed,
       "--- a\n+++ b\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      // Changes nearer than twice the context share a hunk.
      {"two changes in one hunk", ten, two_and_nine,
       "--- a\n+++ b\n@@ -1,10 +1,10 @@\n 1\n-2\n+two\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+nine\n 10\n"},
      {"two hunks", numbered(1, 20), "1\n2\nthree\n" + numbered(4, 17) + "eighteen\n19\n20\n",
       "--- a\n+++ b\n@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+three\n 4\n 5\n 6\n"
       "@@ -15,6 +15,6 @@\n 15\n 16\n 17\n-18\n+eighteen\n 19\n 20\n"},
      {"a line inserted", "a\nb\n", "a\nnew\nb\n", "--- a\n+++ b\n@@ -1,2 +1,3 @@\n a\n+new\n b\n"},
      // A last line without its line end is marked, on either side.
      {"a last line end added", "a\nb", "a\nb\n",
       "--- a\n+++ b\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"a last line end taken away", "a\n", "a",
       "--- a\n+++ b\n@@ -1 +1 @@\n-a\n+a\n\\ No newline at end of file\n"},
      // The line end is part of the line: a change of CR alone shows.
      {"CR alone", "a\r\nb\r\n", "a\nb\r\n", "--- a\n+++ b\n@@ -1,2 +1,2 @@\n-a\r\n+a\n b\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(diff(c.before, c.after), c.want) << c.what;
}

TEST(UnifiedDiff, PastItsBoundOfChangedLinesItWritesNothing) {
  std::ostringstream out;
  // The texts share no line, so the edit is ten removals and ten additions: 20, one past the bound
  // of 19.
  EXPECT_FALSE(write_unified_diff(out, "a", "b", numbered(1, 10), numbered(11, 20), 19));
  EXPECT_EQ(out.str(), "");
  // A bound equal to the number of edits still gives a diff.
  EXPECT_NE(diff(numbered(1, 10), numbered(11, 20), 20), "(too many)");
}

TEST(UnifiedDiff, LabelsAreQuotedAsPatchReadsThem) {
  EXPECT_EQ(diff_label("colors/Default"), "colors/Default");
  EXPECT_EQ(diff_label("colors/Dark Blue"), "\"colors/Dark Blue\"");
  EXPECT_EQ(diff_label("a\tb\"c\\d"), "\"a\\tb\\\"c\\\\d\"");
  // The control byte becomes a backslash and three octal digits.
  EXPECT_EQ(diff_label("x\x01"), "\"x\\001\"");
  EXPECT_EQ(diff_label("caf\xc3\xa9"), "caf\xc3\xa9");  // UTF-8 as it is
}
