// Windows only: the real disk's link call, a recording one passed in for
// CreateSymbolicLinkW (wine's own creates nothing).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/real_disk.h"
#include "platform/win32_text.h"
#include "symlink-tool/symlink_tool.h"
#include "tests/support/scratch_dir.h"

namespace {

struct link_call {
  std::wstring link, target;
  DWORD flags;
};
std::vector<link_call> calls;
std::vector<DWORD> answers;  // the error of each call in turn; 0 creates the link

unsigned char recording_call(const wchar_t* link, const wchar_t* target, unsigned long flags) {
  calls.push_back({link, target, flags});
  DWORD error = calls.size() <= answers.size() ? answers[calls.size() - 1] : 0;
  if (error == 0) return TRUE;
  SetLastError(error);
  return FALSE;
}

constexpr DWORD dir = SYMBOLIC_LINK_FLAG_DIRECTORY;
constexpr DWORD unprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;

// The targets are relative, as a user types them: the test works in its scratch
// directory while it lasts.
struct in_scratch {
  in_scratch() : before(std::filesystem::current_path()) {
    std::filesystem::current_path(scratch.path());
  }
  ~in_scratch() { std::filesystem::current_path(before); }
  scratch_dir scratch;
  std::filesystem::path before;
};

}  // namespace

TEST(CreateSymlinkWin32, FlagsAndTheRetryWithoutTheUnprivilegedFlag) {
  namespace fs = std::filesystem;
  const in_scratch working;
  fs::create_directories("seam-scratch/dir");
  std::ofstream("seam-scratch/file") << "";
  const struct {
    std::string target;  // looked up against the current directory
    std::vector<DWORD> answers;
    std::vector<DWORD> flags;  // of each call made
    int status;
  } cases[] = {
      {"seam-scratch/dir", {0}, {dir | unprivileged}, 0},
      {"seam-scratch\\dir", {0}, {dir | unprivileged}, 0},
      {"seam-scratch/file", {0}, {unprivileged}, 0},
      {"seam-scratch/missing", {0}, {unprivileged}, 0},
      {"dir", {0}, {unprivileged}, 0},  // a directory only as seen from the link
      {"seam-scratch/dir", {ERROR_INVALID_PARAMETER, 0}, {dir | unprivileged, dir}, 0},
      {"seam-scratch/file", {ERROR_INVALID_PARAMETER, 0}, {unprivileged, 0}, 0},
      {"seam-scratch/file",
       {ERROR_INVALID_PARAMETER, ERROR_PRIVILEGE_NOT_HELD},
       {unprivileged, 0},
       -1},
      {"seam-scratch/file", {ERROR_PRIVILEGE_NOT_HELD}, {unprivileged}, -1},
      {"seam-scratch/dir", {ERROR_ACCESS_DENIED}, {dir | unprivileged}, -1},
      // A target past the long-path threshold is stored as given: never made full,
      // never given the \\?\ prefix (only the link's own path may be).
      {std::string(248, 't'), {0}, {unprivileged}, 0},
      {"seam-scratch/" + std::string(300, 'u'), {0}, {unprivileged}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.substr(0, 40) + ", " + std::to_string(c.answers[0]));
    calls.clear();
    answers = c.answers;
    real_disk disk(recording_call);
    std::ostringstream out, err;
    EXPECT_EQ(run_symlink_tool({"-s", c.target, "seam-scratch/link"}, disk, disk, out, err),
              c.status);
    EXPECT_EQ(err.str().empty(), c.status == 0);
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(calls.size(), c.flags.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].flags, c.flags[i]);
      EXPECT_EQ(calls[i].target, utf8_to_utf16(c.target));  // the text as given
      EXPECT_EQ(calls[i].link, L"seam-scratch/link");
    }
  }
}

TEST(CreateSymlinkWin32, TheSystemsReasonComesBack) {
  calls.clear();
  answers = {ERROR_ACCESS_DENIED};
  real_disk disk(recording_call);
  std::string reason;
  EXPECT_FALSE(disk.create_symlink("x", "seam-scratch/link", false, reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), '\n');
  EXPECT_NE(reason.back(), '\r');
}
