// What only a POSIX system shows of the real disk: a file of another user's is no
// file of the run's own, whatever it holds; a forked child is a process of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/process_id.h"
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

// The child that acts as a directory's owner is forked, not started: its lock's
// owner file must carry its own id, not the parent's, even after the parent asked.
TEST(RealDiskPosix, AForkedChildNamesItselfByItsOwnId) {
  ASSERT_EQ(current_process_id(), static_cast<unsigned long>(getpid()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(current_process_id() == static_cast<unsigned long>(getpid()) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(system_random_number(), system_random_number());
}
