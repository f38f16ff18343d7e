/*
 * Checks the path rules of the platform the tests are built for. Where the platforms differ, the
 * expected value is worked out from windows_path_rules, so one table of names serves both; the
 * remaining expectations must hold everywhere.
 */
#include "platform/native_path.h"

#include <gtest/gtest.h>

namespace {
const bool windows = windows_path_rules;
}  // namespace

TEST(IsPlainFileName, NamesWindowsWouldNotKeep) {
  // Devices, alone or before a first dot, in any case; names whose last dot or
  // blank Windows drops; a drive's colon.
  for (const char* name : {"CON",         "con",      "Con.txt",     "PRN",
                           "AUX",         "Aux.c",    "NUL",         "nul.txt",
                           "nul .txt",    "NUL  ",    "COM1",        "com9",
                           "LPT1",        "lpt9.x",   "COM\xC2\xB9", "com\xC2\xB2.txt",
                           "LPT\xC2\xB3", "Default.", "name ",       "a.",
                           "c:x",         "x:",       "nul.tar.gz",  "CON.a.b",
                           "Aux.x.y.z"}) {
    // Plain on POSIX, where these are ordinary bytes, and refused on Windows.
    EXPECT_EQ(is_plain_file_name(name), !windows) << name;
  }
}

// Guards against a device check that matches too much: a second digit, a zero, a missing digit, a
// longer word, or an accent whose UTF-8 bytes are close to those of a superscript digit.
TEST(IsPlainFileName, NamesNearThemArePlainEverywhere) {
  for (const char* name : {"COM10", "CONSOLE", "nul_x", "COM1x.txt", "Default.x", ".sp", "COM0",
                           "LPT", "NULL", "xCON", "COM\xC2\xB4", "a b", "Default"}) {
    EXPECT_TRUE(is_plain_file_name(name)) << name;
  }
}

// A backslash counts here on POSIX as well.
TEST(IsPlainFileName, NamesThatReachAnotherDirectoryNowhere) {
  for (const char* name : {"", ".", "..", "a/b", "/abs", "a\\b", "..\\x"})
    EXPECT_FALSE(is_plain_file_name(name)) << name;
}

TEST(SystemHoldsName, ByItsLengthAndOnWindowsItsCharacters) {
  // The two sides of the limit: 255 is the last length that fits.
  EXPECT_TRUE(system_holds_name(std::string(255, 'n')));
  EXPECT_FALSE(system_holds_name(std::string(256, 'n')));
  // 255 characters of two UTF-8 bytes each: too long for POSIX, one unit each on Windows.
  std::string accented;
  // Ends at 510 bytes but 255 UTF-16 units.
  for (int i = 0; i < 255; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(system_holds_name(accented), windows);
  for (const char* name : {"a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "a\x01b", "tab\t"})
    EXPECT_EQ(system_holds_name(name), !windows) << name;
}

TEST(DirectoryPartLength, EndsAfterTheLastSeparator) {
  EXPECT_EQ(directory_part_length("/a/b"), 3u);
  EXPECT_EQ(directory_part_length("b"), 0u);
  EXPECT_EQ(directory_part_length("/b"), 1u);
  EXPECT_EQ(directory_part_length("a\\b"), windows ? 2u : 0u);
  // The colon ends the directory part on Windows, at index 1, hence 2; on POSIX it is part of the
  // name.
  EXPECT_EQ(directory_part_length("C:b"), windows ? 2u : 0u);
}

TEST(DirectoryOf, TheHoldingDirectoryRootsKept) {
  EXPECT_EQ(directory_of("/a/b"), "/a");
  EXPECT_EQ(directory_of("/b"), "/");
  EXPECT_EQ(directory_of("b"), ".");
  EXPECT_EQ(directory_of("a/b/c"), "a/b");
  // Windows only: on POSIX these paths hold no "/", so each would be a bare name and give ".".
  if (windows_path_rules) {
    EXPECT_EQ(directory_of("C:\\x"), "C:\\");
    EXPECT_EQ(directory_of("C:\\d\\x"), "C:\\d");
    // The colon is kept, since "C:" means the drive's current directory and has no separator to
    // drop.
    EXPECT_EQ(directory_of("C:x"), "C:");
  }
}
