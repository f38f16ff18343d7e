// What only a POSIX system shows of the real disk: a file of another user's is no
// file of the run's own, whatever it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/real_disk.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

TEST(RealDiskPosix, AnotherUsersFileIsNeverTheRunsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  scratch_dir scratch;
  const fs::path record = scratch.path() / ".kelprc-converter.journal";
  std::ofstream(record, std::ios::binary) << "kelprc-converter journal 4\n";
  real_disk disk;
  EXPECT_TRUE(disk.stat(record.string(), false).owned);
  EXPECT_EQ(disk.open_own_file(record.string()).status, disk_interface::own_file_status::opened);
  ASSERT_EQ(lchown(record.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(disk.stat(record.string(), false).owned);
  const disk_interface::own_file theirs = disk.open_own_file(record.string());
  EXPECT_EQ(theirs.status, disk_interface::own_file_status::refused);
  EXPECT_EQ(theirs.file, nullptr);
}
