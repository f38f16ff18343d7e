/*
 * Takes new files through starting, finishing, placing and discarding on a disk in memory, and
 * checks which names exist and what they hold. The helper stops after finishing, with the text
 * complete under its temporary name, so a test can change what is at the final name before it
 * places or discards the file. Counts of the disk's entries show that no temporary file stays
 * behind.
 */
#include "whole_file.h"

#include <gtest/gtest.h>

#include "memory_disk.h"

namespace {

// Returns the file closed but not yet placed, or none when it could not be started.
std::optional<new_file> write(memory_disk& disk, const std::string& path, arrival how,
                              const std::string& text) {
  std::optional<new_file> file = start_new_file(disk, path, how);
  if (file) {
    file->file->stream() << text;
    EXPECT_TRUE(finish_new_file(*file));
  }
  return file;
}

}  // namespace

TEST(WholeFile, NothingIsAtTheNameUntilItIsPlaced) {
  memory_disk disk;
  disk.add_directory("/d");
  disk.add_file("/d/f", "old");
  std::optional<new_file> file = write(disk, "/d/f", arrival::replace, "new");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->temp_path, temporary_name("/d/f", current_process_id(), 0));
  EXPECT_EQ(file->temp_path.substr(0, 5), "/d/.f");
  EXPECT_EQ(disk.content("/d/f"), "old");
  ASSERT_TRUE(place_new_file(disk, *file));
  EXPECT_EQ(disk.content("/d/f"), "new");
  // The directory and the file: placing renamed the temporary entry away.
  EXPECT_EQ(disk.entries.size(), 2u);
}

TEST(WholeFile, AFreeNameIsNeverTakenFromAFileThatArrivedMeanwhile) {
  memory_disk disk;
  disk.add_directory("/d");
  std::optional<new_file> file = write(disk, "/d/f", arrival::free_name, "new");
  ASSERT_TRUE(file);
  disk.add_file("/d/f", "another run's");
  EXPECT_FALSE(place_new_file(disk, *file));
  // The failed placing left temp_path set, so this removes the temporary file and not the one at
  // /d/f.
  discard_new_file(disk, *file);
  EXPECT_EQ(disk.content("/d/f"), "another run's");
  EXPECT_EQ(disk.entries.size(), 2u);

  // A dangling link there holds no file: it is replaced.
  file = write(disk, "/d/g", arrival::free_name, "new");
  disk.add_link("/d/g", "/nowhere");
  EXPECT_TRUE(place_new_file(disk, *file));
  EXPECT_TRUE(disk.is_file("/d/g"));
}

TEST(WholeFile, DiscardTakesBackOnlyWhatThisRunMade) {
  memory_disk disk;
  disk.add_directory("/d");
  std::optional<new_file> file = write(disk, "/d/f", arrival::free_name, "new");
  ASSERT_TRUE(place_new_file(disk, *file));
  // Another run put its own file at the name since: it stays.
  disk.entries.erase("/d/f");
  disk.add_file("/d/f", "restored by another run");
  // Placing cleared temp_path, so the discard looks at /d/f itself and finds another identity
  // there than the one recorded at creation.
  discard_new_file(disk, *file);
  EXPECT_EQ(disk.content("/d/f"), "restored by another run");

  file = write(disk, "/d/g", arrival::free_name, "new");
  ASSERT_TRUE(place_new_file(disk, *file));
  discard_new_file(disk, *file);
  EXPECT_FALSE(disk.entry_exists("/d/g"));
}

TEST(WholeFile, TheNextTemporaryNameWhenOneIsTaken) {
  memory_disk disk;
  disk.add_directory("/d");
  const unsigned long pid = current_process_id();
  disk.add_file(temporary_name("/d/f", pid, 0), "left by a killed run");
  disk.add_directory(temporary_name("/d/f", pid, 1));
  std::optional<new_file> file = write(disk, "/d/f", arrival::replace, "new");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->temp_path, temporary_name("/d/f", pid, 2));
  EXPECT_EQ(disk.content(temporary_name("/d/f", pid, 0)), "left by a killed run");
}

TEST(WholeFile, WhatCannotBeStarted) {
  memory_disk disk;
  disk.add_directory("/d");
  disk.add_directory("/d/dir");
  // A link to itself has no last target to resolve to.
  disk.add_link("/d/loop", "/d/loop");
  disk.add_file("/d/locked", "keep");
  disk.entries["/d/locked"].read_only = true;
  for (const char* path : {"/d/dir", "/d/loop", "/d/locked", "/missing/f"})
    EXPECT_FALSE(start_new_file(disk, path, arrival::replace)) << path;
  // With free_name nothing at the path is examined first; creating the temporary file is what
  // fails here.
  EXPECT_FALSE(start_new_file(disk, "/missing/f", arrival::free_name));
  EXPECT_EQ(disk.entries.size(), 4u);
}

TEST(WholeFile, ALongNameStillGetsATemporaryName) {
  const std::string name(255, 'n');
  const std::string temp = temporary_name("/d/" + name, 12345, 7);
  EXPECT_EQ(temp, "/d/." + name.substr(0, 200) + ".tmp-12345-7");
  // Less the 3 bytes of "/d/", the name has 213: the dot, 200 of the name and 12 of suffix.
  EXPECT_LE(temp.size() - 3, 255u);
}
