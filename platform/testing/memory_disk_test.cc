#include "platform/testing/memory_disk.h"

#include <gtest/gtest.h>

#include "platform/native_path.h"

// The in-memory disk stands in for the real one in tests, so it must fail where
// the real one fails: its separators and its case rules are its platform's, and
// either platform's rules are asked of it here, on any platform.
TEST(MemoryDisk, FollowsThePathRulesOfThePlatformItStandsFor) {
  EXPECT_EQ(memory_disk().entries.key_comp().windows, windows_path_rules);
  for (path_rules rules : {path_rules::posix, path_rules::windows}) {
    const bool windows = rules == path_rules::windows;
    SCOPED_TRACE(windows ? "windows" : "posix");
    memory_disk disk(rules);
    disk.add_directory("/c");
    disk.add_file("/c/Default", "a scheme");
    // On Windows "\\" separates and case does not count; on POSIX neither holds.
    EXPECT_EQ(disk.exists("/c\\Default"), windows);
    EXPECT_EQ(disk.exists("/c/default"), windows);
    EXPECT_EQ(disk.entry_exists("/C/DEFAULT"), windows);
    disk_interface::created made = disk.create_new("/c/default", "");
    EXPECT_EQ(made.failure == create_failure::name_taken, windows);
    // "a\\b" is a file in /c on POSIX, and a file in a missing /c/a on Windows.
    EXPECT_EQ(disk.create_new("/c/a\\b", "").file != nullptr, !windows);
    // A link's target relative to its directory, by each platform's separators.
    disk.add_directory("/c/s");
    disk.add_file("/c/s/f", "");
    disk.add_link("/c/l", windows ? "s\\f" : "s/f");
    EXPECT_EQ(disk.kind("/c/l"), file_kind::regular);
    // Default, s, l; on POSIX also default and a\\b.
    EXPECT_EQ(disk.list_directory("/c").value_or(std::vector<std::string>()).size(),
              windows ? 3u : 5u);
  }
}

TEST(MemoryDisk, MovesReplaceOnlyWhenAsked) {
  memory_disk disk;
  disk.add_directory("/d");
  disk.add_file("/d/a", "a");
  disk.add_file("/d/b", "b");
  EXPECT_EQ(disk.move_no_replace("/d/a", "/d/b"), move_result::name_taken);
  EXPECT_EQ(disk.content("/d/b"), "b");
  EXPECT_TRUE(disk.replace_file("/d/a", "/d/b"));
  EXPECT_EQ(disk.content("/d/b"), "a");
  EXPECT_FALSE(disk.entry_exists("/d/a"));
  EXPECT_EQ(disk.move_no_replace("/d/b", "/d/c"), move_result::moved);
  EXPECT_EQ(disk.move_no_replace("/d/c", "/missing/c"), move_result::failed);
}

// Tests copy a disk's entries into another to run from the same state twice; a file
// made there must not take the identity of a copied one, or the mending would take
// a new kelpinfo for the old one it recorded.
TEST(MemoryDisk, AFileMadeOnACopyNeverSharesTheIdentityOfACopiedOne) {
  memory_disk start;
  start.add_directory("/d");
  start.add_file("/d/old", "old");
  memory_disk copy;
  copy.entries = start.entries;
  for (const char* name : {"/d/a", "/d/b"}) {
    ASSERT_TRUE(copy.create_new(name, "").file);
    for (const char* copied : {"/d", "/d/old"})
      EXPECT_NE(copy.stat(name, false).id, copy.stat(copied, false).id) << name << " " << copied;
  }
}
