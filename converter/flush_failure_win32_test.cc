// On Windows, a flush the system refuses (FlushFileBuffers failing, as on a disk
// that went away or a share that dropped) fails the run through the real disk: the
// status and the message say so, the old configuration stays as it was, and the
// lock file goes with the run.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "converter/driver.h"
#include "platform/real_disk.h"
#include "tests/support/promise_checks.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

// This program's import of FlushFileBuffers: the slot every call goes through.
extern "C" void* __imp_FlushFileBuffers;

namespace {

int flushes = 0;

BOOL WINAPI refused_flush(HANDLE) {
  ++flushes;
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

// Points the import at another function while it lives.
class flush_replaced {
 public:
  explicit flush_replaced(void* with) { saved_ = put(with); }
  ~flush_replaced() { put(saved_); }

 private:
  static void* put(void* with) {
    DWORD protection = 0;
    VirtualProtect(&__imp_FlushFileBuffers, sizeof(void*), PAGE_READWRITE, &protection);
    void* was = __imp_FlushFileBuffers;
    __imp_FlushFileBuffers = with;
    VirtualProtect(&__imp_FlushFileBuffers, sizeof(void*), protection, &protection);
    return was;
  }
  void* saved_;
};

}  // namespace

TEST(FlushFailureWin32, ARefusedFlushFailsTheRunAndChangesNothing) {
  scratch_dir scratch;
  const fs::path config = scratch.path() / "Kelp";
  fs::create_directories(config);
  for (const auto& [name, text] :
       {std::pair{"kelprc", "VI_COMMAND=vim\n"}, std::pair{"kelpinfo", "BOOKMARKS=a=/x=y\n"},
        std::pair{"colorschemes", "COLORSCHEME=Dark\n"}})
    std::ofstream(config / name, std::ios::binary) << text;
  const tree before = snapshot(scratch.path());
  const std::string appdata = scratch.path().u8string();
  const environment env = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "APPDATA") return appdata;
    return std::nullopt;
  };
  real_disk disk;
  std::ostringstream out, err;
  int status = 0;
  {
    flush_replaced refusing(reinterpret_cast<void*>(&refused_flush));
    status = convert_or_report({"1"}, env, disk, out, err);
  }
  EXPECT_GT(flushes, 0) << "the run never flushed through the import";
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("Can't write"), std::string::npos) << err.str();
  EXPECT_EQ(snapshot(scratch.path()), before);
  EXPECT_FALSE(fs::exists(config / ".kelprc-converter.lock"));
  // With the system's own flush again, the run converts, and leaves no lock file.
  EXPECT_EQ(convert_or_report({"1"}, env, disk, out, err), 0) << err.str();
  EXPECT_FALSE(fs::exists(config / ".kelprc-converter.lock"));
}
