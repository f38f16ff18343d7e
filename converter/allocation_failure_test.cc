// Runs a conversion with each of its allocations failing in turn: the run must end
// with "Not enough memory" and status 1, and its transaction must have put
// everything back: old files at their names, no temporary file, no new directory.
// Or, past its last rename, it has succeeded, and the next run leaves the tree of
// one whole run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <sstream>

#include "converter/driver.h"
#include "converter/test_support.h"
#include "platform/native_path.h"
#include "platform/testing/memory_disk.h"
#include "tests/support/promise_checks.h"

namespace {

// The allocations of this test program, counted; the one numbered `fail_at` throws.
long allocations = 0;
long fail_at = 0;  // 0: none

}  // namespace

void* operator new(std::size_t size) {
  if (++allocations == fail_at) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// gcc takes the free() in a replaced delete for a mismatch with the new it sees
// inlined; these two are the matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

using layout = run_layout;

struct outcome {
  int status;
  std::string message;
};

outcome run(memory_disk& disk, const layout& l, long failing) {
  allocations = 0;
  fail_at = failing;
  const auto [status, message] = run_at_home(disk, l.args);
  fail_at = 0;
  return {status, message};
}

}  // namespace

TEST(AllocationFailure, AtEachAllocationOfARunNothingChanges) {
  for (const layout& l : every_mode) {
    SCOPED_TRACE("mode " + l.args[0] + (l.args.size() > 1 ? ", given outputs" : ""));
    memory_disk whole;
    lay_out_old_config(whole, l.colors_exist);
    ASSERT_EQ(run(whole, l, 0).status, 0);
    // Until a run makes fewer allocations than the one that is to fail: a first
    // run may make more (the library sets things up on first use).
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      memory_disk disk;
      lay_out_old_config(disk, l.colors_exist);
      const auto before = disk.entries;
      const outcome got = run(disk, l, n);
      if (allocations < n) {
        EXPECT_EQ(got.status, 0);
        break;
      }
      if (got.status == 0) {
        // Past the last rename the run has succeeded: only its records may be
        // left, and the next run clears them away.
        EXPECT_EQ(got.message, "");
        ASSERT_EQ(run(disk, l, 0).status, 0);
        ASSERT_EQ(snapshot(disk), snapshot(whole));
        continue;
      }
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.message, "Not enough memory\n");
      if (disk.entry_exists(native("/home/u/.kelp/.kelprc-converter.journal"))) {
        // Past a replace, or past every step: the journal stays, saying forward, and
        // the next run completes the conversion.
        ASSERT_EQ(run(disk, l, 0).status, 0);
        ASSERT_EQ(snapshot(disk), snapshot(whole));
        continue;
      }
      for (const auto& [path, e] : disk.entries) EXPECT_EQ(before.count(path), 1u) << path;
      ASSERT_EQ(disk.entries.size(), before.size());
      for (const auto& [path, e] : before) {
        // A file that a rename replaced (a given output, a scheme file) cannot be
        // taken back: it is the earlier file or the new one, whole.
        const bool replaced = path == "/out/rc" || path == native("/home/u/.kelp/colors/Dark");
        if (replaced && disk.content(path).rfind("\" vim: filetype=kelp :\n", 0) == 0) continue;
        ASSERT_EQ(disk.content(path), e.content) << path;
      }
    }
    EXPECT_GT(n, 50);  // the run was reached
  }
}
