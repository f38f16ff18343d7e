// Windows only: what each error of a file's creation means to the run.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/internal/system_file.h"

// Two codes can say that the name is taken and two that the disk is full, so both of each pair
// need a row.
TEST(SystemErrors, AFullDiskIsADiskFailureAndNoReasonOfTheName) {
  const struct {
    DWORD error;
    create_failure means;
  } cases[] = {
      {ERROR_FILE_EXISTS, create_failure::name_taken},
      {ERROR_ALREADY_EXISTS, create_failure::name_taken},
      {ERROR_DISK_FULL, create_failure::disk_failure},
      {ERROR_HANDLE_DISK_FULL, create_failure::disk_failure},
      {ERROR_ACCESS_DENIED, create_failure::refused},
      {ERROR_PATH_NOT_FOUND, create_failure::refused},
      {ERROR_INVALID_NAME, create_failure::refused},
      {ERROR_FILENAME_EXCED_RANGE, create_failure::refused},
      {ERROR_WRITE_PROTECT, create_failure::refused},
  };
  // The codes are small positive numbers, so the cast to long, 32 bits wide on Windows, keeps
  // their value.
  for (const auto& c : cases)
    EXPECT_EQ(create_failure_of(static_cast<long>(c.error)), c.means) << c.error;
}
