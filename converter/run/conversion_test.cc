/*
 * Runs whole conversions against an in-memory disk and checks what is left on it. A test plans
 * files and backups, stages the files through writer callbacks and then commits, or leaves the run
 * early. The run lives in an inner scope or a try block, so its destructor has already undone or
 * kept the work when the disk's contents are compared. No test passes a record place, so neither
 * an intent nor a journal adds to the entry counts.
 */
#include "converter/run/conversion.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

// Always reports success; a test that needs a failing writer passes its own lambda.
bool write_text(output_stream& out, const char* text) {
  out << text;
  return true;
}

// An old configuration: two old files and an earlier scheme file.
void lay_out(memory_disk& disk) {
  // The directory counts as an entry too, so the tests that compare counts start from three.
  disk.add_directory("/c");
  disk.add_file("/c/rc", "old rc");
  disk.add_file("/c/info", "old info");
}

}  // namespace

TEST(Conversion, CommitsInOrderAndLeavesNothingElse) {
  memory_disk disk;
  lay_out(disk);
  run_messages err;
  {
    conversion run(disk, 7);
    // The reference is held while more files are added: the run keeps its files in a deque, where
    // appending leaves references to earlier elements valid. The name is taken now, but free_name
    // fits because the backup planned below empties it before the new file arrives.
    auto& rc = run.add_file("/c/rc", arrival::free_name, file_role::configuration, "/c/rc");
    auto& info = run.add_file("/c/info", arrival::free_name, file_role::info, "/c/info");
    run.add_backup("/c/rc", "/c/rc.bak", "kelprc");
    run.add_backup("/c/info", "/c/info.bak", "kelpinfo");
    ASSERT_TRUE(run.make_directory("/c/colors", err));
    // Nothing is at this path yet; replace covers that case as well as an existing file.
    auto& scheme = run.add_file("/c/colors/A", arrival::replace, file_role::scheme, "/c/colors/A");
    for (auto* f : {&rc, &info, &scheme})
      ASSERT_EQ(run.stage(
                    *f, [](output_stream& out) { return write_text(out, "new"); }, err),
                stage_result::written);
    ASSERT_TRUE(run.commit(err));
  }
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(disk.content("/c/rc.bak"), "old rc");
  EXPECT_EQ(disk.content("/c/info.bak"), "old info");
  EXPECT_EQ(disk.content("/c/rc"), "new");
  EXPECT_EQ(disk.content("/c/colors/A"), "new");
  // The three entries at the start, two backups, the colors directory and its scheme make seven. A
  // temporary file left behind would make it eight.
  EXPECT_EQ(disk.entries.size(), 7u);
}

// Every way out before the commit undoes the same way: a failure, a return, an
// exception from a writer.
TEST(Conversion, EveryExitBeforeTheCommitUndoesAll) {
  const struct {
    const char* name;
    bool throws;
  } cases[] = {{"returned", false}, {"threw", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memory_disk disk;
    lay_out(disk);
    // A copy, not a reference, since the run changes the disk's own entries.
    const auto before = disk.entries;
    run_messages err;
    try {
      conversion run(disk, 7);
      auto& rc = run.add_file("/c/rc", arrival::free_name, file_role::configuration, "/c/rc");
      run.add_backup("/c/rc", "/c/rc.bak", "kelprc");
      ASSERT_TRUE(run.make_directory("/c/colors", err));
      auto& scheme =
          run.add_file("/c/colors/A", arrival::replace, file_role::scheme, "/c/colors/A");
      ASSERT_EQ(run.stage(
                    rc, [](output_stream& out) { return write_text(out, "new"); }, err),
                stage_result::written);
      // By now rc is whole under its temporary name, so the undo has a finished file, a
      // half-written one and a new directory to remove. The result is not checked because the
      // throwing case returns none.
      run.stage(
          scheme,
          [&](output_stream& out) {
            out << "half";
            if (c.throws) throw std::bad_alloc();
            return false;
          },
          err);
    } catch (const std::bad_alloc&) {
    }
    // The count catches anything left over; the loop catches an old file that was lost or changed.
    EXPECT_EQ(disk.entries.size(), before.size());
    for (const auto& [path, e] : before) EXPECT_EQ(disk.content(path), e.content) << path;
  }
}

TEST(Conversion, AFailedNameMovesTheOldFilesBack) {
  memory_disk disk;
  lay_out(disk);
  faulty_disk faults(disk);
  run_messages err;
  {
    conversion run(faults, 7);
    auto& rc = run.add_file("/c/rc", arrival::free_name, file_role::configuration, "/c/rc");
    auto& info = run.add_file("/c/info", arrival::free_name, file_role::info, "/c/info");
    run.add_backup("/c/rc", "/c/rc.bak", "kelprc");
    run.add_backup("/c/info", "/c/info.bak", "kelpinfo");
    for (auto* f : {&rc, &info})
      ASSERT_EQ(run.stage(
                    *f, [](output_stream& out) { return write_text(out, "new"); }, err),
                stage_result::written);
    // Another program takes the info name between the backups and the names.
    faults.fail_at = {static_cast<int>(faults.operations.size()) + 4};
    // The failing position is counted from the operations recorded after staging, so staging does
    // not shift it. Commit moves rc and info to their backups, then names rc and info: the fourth
    // move fails, with three to take back. Another recorded operation among these would make a
    // different step fail.
    EXPECT_FALSE(run.commit(err));
  }
  // The rename failed, not the opening: the message says the file was not written.
  EXPECT_EQ(err.text(), "Can't write info file \"/c/info\"\n");
  EXPECT_EQ(disk.content("/c/rc"), "old rc");
  EXPECT_EQ(disk.content("/c/info"), "old info");
  // Back to the directory and two old files: no backup name and no temporary file remains.
  EXPECT_EQ(disk.entries.size(), 3u);
}

TEST(Conversion, ASchemeThatCannotBeCreatedIsSkippedAndTheRestStands) {
  memory_disk disk;
  lay_out(disk);
  disk.add_directory("/c/colors");
  // A directory holds the scheme's name, so no file can be put there.
  disk.add_directory("/c/colors/Dir");
  run_messages err;
  {
    conversion run(disk, 7);
    auto& dir = run.add_file("/c/colors/Dir", arrival::replace, file_role::scheme, "/c/colors/Dir");
    auto& ok = run.add_file("/c/colors/A", arrival::replace, file_role::scheme, "/c/colors/A");
    EXPECT_EQ(run.stage(
                  dir, [](output_stream& out) { return write_text(out, "x"); }, err),
              stage_result::skipped);
    EXPECT_EQ(run.stage(
                  ok, [](output_stream& out) { return write_text(out, "x"); }, err),
              stage_result::written);
    // A skipped scheme leaves its message but does not fail the run, so commit still returns true.
    EXPECT_TRUE(run.commit(err));
  }
  EXPECT_EQ(err.text(), "Can't create color scheme file at \"/c/colors/Dir\"\n");
  EXPECT_EQ(disk.content("/c/colors/A"), "x");
}

// Two new files whose names lead to one file (a hard link: one identity at two
// names) end as one: the later is written, the earlier is taken back, and the
// other name keeps what it held. A name with nothing at it yet shares no file.
TEST(Conversion, ALaterFileForTheSameFileByIdentityTakesTheEarliersPlace) {
  memory_disk disk;
  lay_out(disk);
  disk.add_directory("/out");
  disk.add_file("/out/x", "linked");
  disk.add_file("/out/y", "linked");
  // Sharing the identity is what makes the two paths one file here; equal contents alone would
  // not.
  disk.entries["/out/y"].id = disk.entries["/out/x"].id;
  run_messages err;
  {
    conversion run(disk, 7);
    auto& first = run.add_file("/out/x", arrival::replace, file_role::configuration, "/out/x");
    auto& fresh = run.add_file("/out/new", arrival::replace, file_role::info, "/out/new");
    auto& other = run.add_file("/out/other", arrival::replace, file_role::info, "/out/other");
    auto& later = run.add_file("/out/y", arrival::replace, file_role::info, "/out/y");
    // The first element spells out std::pair so that the list's type can be deduced; the others
    // convert to it. The lambda copies text by an init-capture because C++17 cannot capture a
    // structured binding by name.
    for (auto [f, text] :
         {std::pair{&first, "first"}, {&fresh, "fresh"}, {&other, "other"}, {&later, "later"}})
      ASSERT_EQ(run.stage(
                    *f, [text = text](output_stream& out) { return write_text(out, text); }, err),
                stage_result::written);
    ASSERT_TRUE(run.commit(err));
  }
  EXPECT_EQ(err.text(), "");
  // The new file takes over only the name /out/y, so the old bytes stay reachable through /out/x.
  EXPECT_EQ(disk.content("/out/x"), "linked");
  // Neither new nor other had an identity to compare, and two absent identities must not count as
  // a match, or one of these files would be dropped.
  EXPECT_EQ(disk.content("/out/new"), "fresh");
  EXPECT_EQ(disk.content("/out/other"), "other");
  EXPECT_EQ(disk.content("/out/y"), "later");
}
