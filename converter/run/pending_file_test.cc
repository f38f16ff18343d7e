/*
 * Runs a pending file through its life on an in-memory disk: begin() makes a temporary file, the
 * stream takes the content, finish() flushes and closes it, and the destructor removes it unless
 * keep() was called. No test renames the result to its final name, so that name keeps whatever it
 * held. The tests pass no source of name parts, so the attempt number itself ends each temporary
 * name and temporary_name() can foretell it.
 */
#include "converter/run/pending_file.h"

#include <gtest/gtest.h>

#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

// Begins and finishes a file holding `text`; its begin_result.
begin_result write(pending_file& file, const std::string& text) {
  begin_result begun = file.begin();
  // Only a started file has a stream: after any other result stream() and finish() would
  // dereference a null file.
  if (begun == begin_result::started) {
    file.stream() << text;
    EXPECT_TRUE(file.finish());
  }
  return begun;
}

}  // namespace

TEST(PendingFile, NothingIsAtTheNameWhileItIsWritten) {
  memory_disk disk;
  disk.add_directory("/d");
  disk.add_file("/d/f", "old");
  pending_file file(disk, "/d/f", arrival::replace, 7);
  ASSERT_EQ(write(file, "new"), begin_result::started);
  EXPECT_EQ(file.temporary_path(), temporary_name("/d/f", 7, 0));
  EXPECT_EQ(file.temporary_path().substr(0, 5), "/d/.f");
  EXPECT_EQ(disk.content("/d/f"), "old");
  EXPECT_EQ(disk.content(file.temporary_path()), "new");
  EXPECT_TRUE(file.replaces());
  EXPECT_EQ(file.identity(), *disk.file_identity(file.temporary_path()));
}

TEST(PendingFile, WhatIsNotCommittedGoesWithIt) {
  memory_disk disk;
  disk.add_directory("/d");
  {
    pending_file file(disk, "/d/f", arrival::free_name, 7);
    ASSERT_EQ(write(file, "new"), begin_result::started);
    // The directory and the temporary file; finish() makes no entry at /d/f.
    EXPECT_EQ(disk.entries.size(), 2u);
  }
  EXPECT_EQ(disk.entries.size(), 1u);
  // Also a file left half written by an exception.
  try {
    pending_file file(disk, "/d/f", arrival::free_name, 7);
    ASSERT_EQ(file.begin(), begin_result::started);
    file.stream() << "half";
    throw std::runtime_error("while writing");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(disk.entries.size(), 1u);
  // A kept file stays.
  std::string kept;
  {
    pending_file file(disk, "/d/f", arrival::free_name, 7);
    ASSERT_EQ(write(file, "new"), begin_result::started);
    kept = file.temporary_path();
    file.keep();
  }
  EXPECT_EQ(disk.content(kept), "new");
}

TEST(PendingFile, AFileWhoseWritingFailedIsNeverFinishedAsWhole) {
  memory_disk disk;
  disk.add_directory("/d");
  faulty_disk full(disk);
  // Creation still succeeds here, so the failure has to surface in finish(), from the flush or the
  // close.
  full.full = true;
  pending_file file(full, "/d/f", arrival::free_name, 7);
  ASSERT_EQ(file.begin(), begin_result::started);
  // The stream takes every byte without a word: the file tells at its end.
  file.stream() << "part";
  EXPECT_FALSE(file.finish());
}

TEST(PendingFile, TakingBackRemovesOnlyWhatThisRunMade) {
  memory_disk disk;
  disk.add_directory("/d");
  {
    pending_file file(disk, "/d/f", arrival::free_name, 7);
    ASSERT_EQ(write(file, "new"), begin_result::started);
    // Another program put its own file at the temporary name since: it stays.
    disk.entries.erase(file.temporary_path());
    // The path is the same but the file is another: take_back() compares the identity there with
    // the one recorded at creation.
    disk.add_file(file.temporary_path(), "another program's");
  }
  EXPECT_EQ(disk.content(temporary_name("/d/f", 7, 0)), "another program's");
}

TEST(PendingFile, TheNextTemporaryNameWhenOneIsTaken) {
  memory_disk disk;
  disk.add_directory("/d");
  const unsigned long pid = 7;
  disk.add_file(temporary_name("/d/f", pid, 0), "left by a killed run");
  // A directory occupies a name as a file does, so attempts 0 and 1 both fail and attempt 2 gets
  // its name.
  disk.add_directory(temporary_name("/d/f", pid, 1));
  pending_file file(disk, "/d/f", arrival::replace, 7);
  ASSERT_EQ(write(file, "new"), begin_result::started);
  EXPECT_EQ(file.temporary_path(), temporary_name("/d/f", pid, 2));
  EXPECT_EQ(disk.content(temporary_name("/d/f", pid, 0)), "left by a killed run");
}

TEST(PendingFile, WhatCannotBeBegun) {
  memory_disk disk;
  disk.add_directory("/d");
  disk.add_directory("/d/dir");
  disk.add_link("/d/loop", "/d/loop");
  disk.add_file("/d/locked", "keep");
  disk.entries["/d/locked"].read_only = true;
  // Refused in turn as a directory, a link without an end, a file not writable, and a name whose
  // directory is missing, which shows only at creation.
  for (const char* path : {"/d/dir", "/d/loop", "/d/locked", "/missing/f"}) {
    pending_file file(disk, path, arrival::replace, 7);
    EXPECT_EQ(file.begin(), begin_result::refused) << path;
  }
  pending_file no_directory(disk, "/missing/f", arrival::free_name, 7);
  EXPECT_EQ(no_directory.begin(), begin_result::refused);
  // A full disk is no reason of the name or the place.
  faulty_disk full(disk);
  full.fail_at = {1};
  pending_file on_full_disk(full, "/d/f", arrival::replace, 7);
  EXPECT_EQ(on_full_disk.begin(), begin_result::disk_failure);
  // The directory, dir, loop and locked: no failed beginning left a temporary file.
  EXPECT_EQ(disk.entries.size(), 4u);
}

TEST(PendingFile, ALongNameStillGetsATemporaryName) {
  const std::string name(255, 'n');
  const std::string temp = temporary_name("/d/" + name, 12345, 7);
  EXPECT_EQ(temp, "/d/." + name.substr(0, 200) + ".tmp-12345-7");
  // Less the 3 bytes of "/d/", the name is 1 + 200 + 12 = 213 bytes.
  EXPECT_LE(temp.size() - 3, 255u);
}
