// The owner-file lock that stands in where flock is refused, taken here directly: an
// owner file is never seen empty, a torn or stale one is taken over, a live or a
// far holder's is held and named, and what a gone process of this host left goes.
#include "platform/internal/owner_file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/process_id.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

std::string host() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// A process id that names no process: past the largest the kernel gives.
constexpr long gone = 999999999;

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(OwnerFileLock, TakenHeldOrTakenOverByWhatTheOwnerFileSays) {
  const std::string me = std::to_string(current_process_id()) + " " + host() + "\n";
  const struct {
    const char* what;
    std::string planted;  // none: no owner file
    bool held;
  } cases[] = {
      {"no owner file", "", false},
      {"an empty one (written whole before linked, so its holder is gone)", "\x01", false},
      {"a torn one", "12", false},
      {"a malformed one", "x y\n", false},
      {"one of a process gone on this host", std::to_string(gone) + " " + host() + "\n", false},
      {"one of a live process", std::to_string(getppid()) + " " + host() + "\n", true},
      {"one of process 1, which may be no one's to signal", "1 " + host() + "\n", true},
      // A process id that names none here: another host's processes are not this one's.
      {"one of another host", std::to_string(gone) + " elsewhere.example\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir scratch;
    const fs::path path = scratch.path() / ".kelprc-converter.lock.pid";
    if (!c.planted.empty()) write(path, c.planted == "\x01" ? "" : c.planted);
    disk_interface::lock_attempt attempt = lock_by_owner_file(path.string());
    if (c.held) {
      EXPECT_EQ(attempt.status, lock_status::held);
      const std::string pid = c.planted.substr(0, c.planted.find(' '));
      const std::string on = c.planted.substr(pid.size() + 1, c.planted.size() - pid.size() - 2);
      EXPECT_EQ(attempt.holder,
                "process " + pid + " on " + on + ", owner file \"" + path.string() + "\"");
      EXPECT_EQ(read(path), c.planted);
      continue;
    }
    ASSERT_EQ(attempt.status, lock_status::locked);
    EXPECT_EQ(read(path), me);
    attempt.lock.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 0);
  }
}

TEST(OwnerFileLock, WhatAGoneProcessOfThisHostLeftGoesAndNothingElse) {
  scratch_dir scratch;
  const std::string base = (scratch.path() / ".kelprc-converter.lock.pid").string();
  const std::string gone_fresh = base + "." + host() + "." + std::to_string(gone);
  const std::string gone_stale = base + ".stale-" + host() + "." + std::to_string(gone);
  const std::string live_fresh = base + "." + host() + "." + std::to_string(getppid());
  const std::string far_fresh = base + ".elsewhere.example." + std::to_string(gone);
  const std::string users = (scratch.path() / ".kelprc-converter.lock.pid.notes").string();
  for (const std::string& name : {gone_fresh, gone_stale, live_fresh, far_fresh, users})
    write(name, "left\n");
  disk_interface::lock_attempt attempt = lock_by_owner_file(base);
  ASSERT_EQ(attempt.status, lock_status::locked);
  EXPECT_FALSE(fs::exists(gone_fresh));
  EXPECT_FALSE(fs::exists(gone_stale));
  for (const std::string& kept : {live_fresh, far_fresh, users})
    EXPECT_TRUE(fs::exists(kept)) << kept;
}

// A live process of another user's, which this run may not signal (EPERM on the
// probe), holds its lock: root looks as that other user would.
TEST(OwnerFileLock, ALiveProcessTheRunMayNotSignalHoldsIt) {
  scratch_dir scratch;
  const fs::path path = scratch.path() / ".kelprc-converter.lock.pid";
  // The test's parent: root's, when the test runs as root.
  const pid_t holder = getppid();
  const std::string planted = std::to_string(holder) + " " + host() + "\n";
  write(path, planted);
  const auto held = [&] {
    disk_interface::lock_attempt attempt = lock_by_owner_file(path.string());
    return attempt.status == lock_status::held &&
           attempt.holder == "process " + std::to_string(holder) + " on " + host() +
                                 ", owner file \"" + path.string() + "\"";
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(held());
  } else {
    fs::permissions(scratch.path(), fs::perms::all);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // As nobody, before the probe: kill(2) then answers EPERM for root's process.
      _exit(setgid(65534) == 0 && setuid(65534) == 0 && kill(holder, 0) != 0 && held() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(read(path), planted);
}

// A run that ends removes its own owner file, never one another run made at that
// name since (one that took a stale lock over).
TEST(OwnerFileLock, ARunEndingRemovesItsOwnOwnerFileAndNeverAnothers) {
  scratch_dir scratch;
  const fs::path path = scratch.path() / ".kelprc-converter.lock.pid";
  disk_interface::lock_attempt mine = lock_by_owner_file(path.string());
  ASSERT_EQ(mine.status, lock_status::locked);
  // Another run's file in its place; the run's own kept under a name of the test's,
  // so that the system cannot give the new file its number.
  fs::create_hard_link(path, scratch.path() / "kept");
  write(scratch.path() / "another", "12 elsewhere.example\n");
  fs::rename(scratch.path() / "another", path);
  mine.lock.reset();
  EXPECT_EQ(read(path), "12 elsewhere.example\n");
}
