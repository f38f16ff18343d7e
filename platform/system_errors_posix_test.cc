// POSIX only: what each error of a file's creation means to the run.
#include <errno.h>
#include <gtest/gtest.h>

#include "platform/internal/system_file.h"

// Each row pairs an errno value with its meaning: EEXIST alone means a taken name, and a quota
// used up counts with the full disk.
TEST(SystemErrors, AFullDiskIsADiskFailureAndNoReasonOfTheName) {
  const struct {
    int error;
    create_failure means;
  } cases[] = {
      {EEXIST, create_failure::name_taken},    {ENOSPC, create_failure::disk_failure},
      {EDQUOT, create_failure::disk_failure},  {EIO, create_failure::disk_failure},
      {EACCES, create_failure::refused},       {EPERM, create_failure::refused},
      {ENOENT, create_failure::refused},       {ENOTDIR, create_failure::refused},
      {ENAMETOOLONG, create_failure::refused}, {EROFS, create_failure::refused},
      {EISDIR, create_failure::refused},
  };
  // EXPECT_EQ goes on after a mismatch, so one run shows all the wrong rows, each with its error's
  // text.
  for (const auto& c : cases) EXPECT_EQ(create_failure_of(c.error), c.means) << strerror(c.error);
}
