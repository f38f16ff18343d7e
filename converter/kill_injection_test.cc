// Kills a run after each of its operations in turn (a copy of the in-memory disk
// taken there, nothing after it run, nothing undone), then runs again on that copy:
// the tree must be the tree of one uninterrupted run, with nothing of the killed run
// left. And the run after the kill failing at each of its own operations: nothing
// lost, and a third, clean run gives that tree.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "converter/driver.h"
#include "converter/run/pending_file.h"
#include "converter/test_support.h"
#include "platform/native_path.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

using entries = std::map<std::string, memory_disk::entry, memory_disk::path_order>;

using layout = run_layout;

entries lay_out(const layout& l) {
  memory_disk disk;
  lay_out_old_config(disk, l.colors_exist);
  return disk.entries;
}

// One run on `disk`; its status and messages.
std::pair<int, std::string> run(disk_interface& disk, const layout& l) {
  return run_at_home(disk, l.args);
}

// The tree of one uninterrupted run of `l`, in `whole`.
void run_whole(const layout& l, memory_disk& whole) {
  whole.entries = lay_out(l);
  ASSERT_EQ(run(whole, l).first, 0);
}

// The same paths with the same kinds and bytes (ids differ between runs).
void expect_same_tree(const entries& got, const entries& want) {
  memory_disk a, b;
  a.entries = got;
  b.entries = want;
  EXPECT_EQ(snapshot(a), snapshot(b));
}

// The disk as it is after operation `k` of a run (with the operations `fail_at`
// failing): the kill comes before operation k + 1.
entries killed_after(const layout& l, size_t k, bool& finished, std::set<int> fail_at = {},
                     const entries* start = nullptr) {
  return killed_after_operation(
      start ? *start : lay_out(l), k, [&](disk_interface& disk) { run(disk, l); }, finished,
      std::move(fail_at));
}

// After a disturbed run (`second`, its status): every old file whole somewhere, at
// its name or a backup name; then a run on it gives one whole run's tree.
void expect_nothing_lost_and_then_whole(memory_disk& disk, int second, const layout& l,
                                        const memory_disk& whole) {
  EXPECT_TRUE(second == 0 || second == 1);
  for (const char* name : {"kelprc", "kelpinfo"}) {
    const std::string old = native("/home/u/.kelp/") + name;
    const std::string content = lay_out(l).at(old).content;
    bool kept = false;
    for (const auto& [path, e] : disk.entries)
      if (path.rfind(old, 0) == 0 && e.content == content) kept = true;
    EXPECT_TRUE(kept) << name;
  }
  const auto third = run(disk, l);
  EXPECT_EQ(third.first, 0) << third.second;
  expect_same_tree(disk.entries, whole.entries);
}

}  // namespace

TEST(KillInjection, AKilledRunIsMendedByTheNext) {
  for (const layout& l : every_mode) {
    SCOPED_TRACE("mode " + l.args[0] + (l.args.size() > 1 ? ", given outputs" : ""));
    memory_disk whole;
    ASSERT_NO_FATAL_FAILURE(run_whole(l, whole));
    for (size_t k = 0;; ++k) {
      SCOPED_TRACE("killed after operation " + std::to_string(k));
      bool finished;
      memory_disk disk;
      disk.entries = killed_after(l, k, finished);
      const auto [status, message] = run(disk, l);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(message, "");
      expect_same_tree(disk.entries, whole.entries);
      if (finished) break;
    }
  }
}

// A run disturbed in turn at each of its operations (a failure) and at each single
// look at a name (the system will not say what is there, or not its identity), on
// a fresh configuration and after a kill at each operation of an earlier run: it
// loses nothing; status 0 only when the configuration is converted, never over
// defaults; and a third run gives one whole run's tree.
TEST(KillInjection, ARunDisturbedAnywhereLosesNothingAndNeverSaysSuccessForLess) {
  for (const layout& l : every_mode) {
    SCOPED_TRACE("mode " + l.args[0] + (l.args.size() > 1 ? ", given outputs" : ""));
    memory_disk whole;
    ASSERT_NO_FATAL_FAILURE(run_whole(l, whole));
    const tree converted = as_the_user_sees(snapshot(whole));
    // Killed after each operation that changes what is at a name (a write changes
    // only a file no look sees), and before the first.
    memory_disk first;
    first.entries = lay_out(l);
    faulty_disk first_run(first);
    run(first_run, l);
    std::vector<size_t> kills = {0};
    for (size_t k = 1; k <= first_run.operations.size(); ++k)
      for (const char* naming : {"move_no_replace ", "replace_file ", "remove_", "make_directory "})
        if (first_run.operations[k - 1].rfind(naming, 0) == 0) kills.push_back(k);
    // k == 0: no earlier run; else an earlier one killed after its operation k.
    for (const size_t k : kills) {
      bool finished = false;
      const entries start = k == 0 ? lay_out(l) : killed_after(l, k, finished);
      if (finished) break;
      // What the run does and looks at, then each of it disturbed.
      memory_disk counted;
      counted.entries = start;
      faulty_disk counting(counted);
      run(counting, l);
      std::vector<std::pair<std::string, std::function<void(faulty_disk&)>>> disturbances;
      for (size_t j = 1; j <= counting.operations.size(); ++j)
        disturbances.emplace_back("failing " + counting.operations[j - 1],
                                  [j](faulty_disk& d) { d.fail_at = {static_cast<int>(j)}; });
      for (size_t j = 1; j <= counting.looked_at.size(); ++j) {
        const std::string& name = counting.looked_at[j - 1];
        disturbances.emplace_back("no answer at look " + std::to_string(j) + " of " + name,
                                  [j](faulty_disk& d) { d.unanswered_looks = {j}; });
        disturbances.emplace_back("no identity at look " + std::to_string(j) + " of " + name,
                                  [j](faulty_disk& d) { d.unidentified_looks = {j}; });
      }
      for (const auto& [what, disturb] : disturbances) {
        SCOPED_TRACE((k == 0 ? "a fresh run" : "killed after operation " + std::to_string(k)) +
                     ", then " + what);
        memory_disk disk;
        disk.entries = start;
        faulty_disk disturbed(disk);
        disturb(disturbed);
        const auto [second, message] = run(disturbed, l);
        if (second == 0) {
          EXPECT_EQ(message, "");
          EXPECT_EQ(as_the_user_sees(snapshot(disk)), converted) << "status 0, not converted";
        } else {
          EXPECT_EQ(second, 1);
          EXPECT_NE(message, "");
        }
        expect_nothing_lost_and_then_whole(disk, second, l, whole);
      }
    }
  }
}

// The run that mends a killed one, killed in turn after each of its operations: a
// third run still gives one whole run's tree.
TEST(KillInjection, TheMendingRunKilledAnywhereIsMendedByTheNext) {
  for (const layout& l : every_mode) {
    SCOPED_TRACE("mode " + l.args[0] + (l.args.size() > 1 ? ", given outputs" : ""));
    memory_disk whole;
    ASSERT_NO_FATAL_FAILURE(run_whole(l, whole));
    for (size_t k = 0;; ++k) {
      bool finished;
      const entries after_kill = killed_after(l, k, finished);
      if (finished) break;
      for (size_t j = 0;; ++j) {
        SCOPED_TRACE("killed after operation " + std::to_string(k) + ", then its mending after " +
                     std::to_string(j));
        bool mended;
        memory_disk disk;
        disk.entries = killed_after(l, j, mended, {}, &after_kill);
        const auto [status, message] = run(disk, l);
        EXPECT_EQ(status, 0) << message;
        expect_same_tree(disk.entries, whole.entries);
        if (mended) break;
      }
    }
  }
}

// A run that fails at its last backup, before any new file has its name, and is
// killed while it undoes itself: the next run finishes the undo, then converts, and
// the tree is one whole run's.
TEST(KillInjection, ARunKilledWhileUndoingIsTakenBackByTheNext) {
  const layout l{{"1"}, false};
  memory_disk whole;
  ASSERT_NO_FATAL_FAILURE(run_whole(l, whole));
  // Where the old kelpinfo moves to its backup in an undisturbed run.
  memory_disk counted;
  counted.entries = lay_out(l);
  faulty_disk counting(counted);
  run(counting, l);
  size_t last_name = 0;
  for (size_t i = 0; i < counting.operations.size(); ++i)
    if (counting.operations[i].rfind("move_no_replace " + native("/home/u/.kelp/kelpinfo\t"), 0) ==
        0)
      last_name = i + 1;
  ASSERT_GT(last_name, 0u);
  for (size_t k = last_name;; ++k) {
    SCOPED_TRACE("failing at operation " + std::to_string(last_name) + ", killed after " +
                 std::to_string(k));
    bool finished;
    memory_disk next;
    next.entries = killed_after(l, k, finished, {static_cast<int>(last_name)});
    const auto [status, message] = run(next, l);
    EXPECT_EQ(status, 0) << message;
    expect_same_tree(next.entries, whole.entries);
    if (finished) break;
  }
}
