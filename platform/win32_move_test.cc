// Windows only: a move held up by a scanner, played by a fake MoveFileExW.
#include "platform/internal/win32_move.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<DWORD> refusals;  // the error of each call in turn; past the end, success
size_t moves = 0, sleeps = 0;

BOOL WINAPI fake_move(LPCWSTR, LPCWSTR, DWORD) {
  if (moves++ < refusals.size()) {
    SetLastError(refusals[moves - 1]);
    return FALSE;
  }
  return TRUE;
}
VOID WINAPI fake_sleep(DWORD) { ++sleeps; }

}  // namespace

TEST(MoveFileRetrying, AMoveHeldForAMomentStillSucceeds) {
  const win32_move_calls calls{fake_move, fake_sleep};
  const struct {
    std::vector<DWORD> refusals;
    bool moved;
    size_t tries;
    DWORD error;  // when refused
  } cases[] = {
      {{}, true, 1, 0},
      {{ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED}, true, 4, 0},
      {std::vector<DWORD>(21, ERROR_SHARING_VIOLATION), false, 21, ERROR_SHARING_VIOLATION},
      {{ERROR_ALREADY_EXISTS}, false, 1, ERROR_ALREADY_EXISTS},  // refused for good at once
  };
  for (const auto& c : cases) {
    refusals = c.refusals;
    moves = sleeps = 0;
    EXPECT_EQ(move_file_retrying(L"a", L"b", 0, calls), c.moved);
    EXPECT_EQ(moves, c.tries);
    EXPECT_EQ(sleeps, c.tries - 1);
    if (!c.moved) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}
