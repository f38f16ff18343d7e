#include "platform/testing/memory_disk.h"

#include <gtest/gtest.h>

#include "platform/native_path.h"

// The in-memory disk stands in for the real one in tests, so it must fail where
// the real one fails: its separators and its case rules are its platform's.
TEST(MemoryDisk, FollowsThePlatformsPathRules) {
  memory_disk disk;
  disk.add_directory("/c");
  disk.add_file("/c/Default", "a scheme");
  // On Windows "\\" separates and case does not count; on POSIX neither holds.
  EXPECT_EQ(disk.exists("/c\\Default"), windows_path_rules);
  EXPECT_EQ(disk.exists("/c/default"), windows_path_rules);
  EXPECT_EQ(disk.entry_exists("/C/DEFAULT"), windows_path_rules);
  disk_interface::created made = disk.create_new("/c/default", "");
  EXPECT_EQ(made.failure == create_failure::name_taken, windows_path_rules);
  // "a\\b" is a file in /c on POSIX, and a file in a missing /c/a on Windows.
  EXPECT_EQ(disk.create_new("/c/a\\b", "").file != nullptr, !windows_path_rules);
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
