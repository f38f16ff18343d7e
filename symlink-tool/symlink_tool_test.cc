#include "symlink-tool/symlink_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/memory_disk.h"

// POSIX links carry no directory mark, so only a disk that records the flag shows
// whether the tool derives it right.
TEST(RunSymlinkTool, TheDirectoryFlagComesFromTheTargetAsGiven) {
  const struct {
    const char* target;
    const char* flag;
  } cases[] = {
      {"/data/dir", "directory"},         {"/data/file", "file"}, {"/data/missing", "file"},
      {"/data/link-to-dir", "directory"}, {"dir", "file"},  // a directory only when seen from the
                                                            // link's own directory
  };
  for (const auto& c : cases) {
    memory_disk disk;
    disk.add_directory("/data");
    disk.add_directory("/data/dir");
    disk.add_file("/data/file", "");
    disk.add_link("/data/link-to-dir", "/data/dir");
    std::ostringstream out;
    EXPECT_EQ(run_symlink_tool({"-s", c.target, "/data/new"}, disk, disk, out, out), 0) << c.target;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(disk.log.back(), std::string("create_symlink ") + c.target + " /data/new " + c.flag);
    EXPECT_EQ(disk.content("/data/new"), c.target);  // the text unchanged
  }
}

TEST(RunSymlinkTool, ARefusedLinkIsMinusOneWithTheSystemsReason) {
  memory_disk disk;
  disk.add_file("/taken", "");
  std::ostringstream out, err;
  EXPECT_EQ(run_symlink_tool({"-s", "/x", "/taken"}, disk, disk, out, err), -1);
  EXPECT_EQ(run_symlink_tool({"-s", "/x", "/no/dir/link"}, disk, disk, out, err), -1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "Can't create symbolic link \"/taken\": File exists or no such directory\n"
            "Can't create symbolic link \"/no/dir/link\": File exists or no such directory\n");
}
