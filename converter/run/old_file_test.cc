#include "converter/run/old_file.h"

#include <gtest/gtest.h>

#include "converter/test_support.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

TEST(OldFile, AMissingOrUnreadableFileAddsNothing) {
  memory_disk disk;
  disk.add_directory("/cfg/kelprc");
  converter_settings s;
  EXPECT_TRUE(read_old_config(disk, "/cfg/missing", s));
  EXPECT_TRUE(read_old_config(disk, "/cfg/kelprc", s));
  EXPECT_EQ(describe_changes(s), "");
  // An I/O error is reported, not taken for the end of the file.
  disk.add_file("/cfg/kelpinfo", "VI_COMMAND=vi\n");
  faulty_disk failing(disk);
  failing.unreadable.insert("/cfg/kelpinfo");
  EXPECT_FALSE(read_old_config(failing, "/cfg/kelpinfo", s));
}

TEST(OldFile, MissingEmptyAndUnreadableFiles) {
  memory_disk disk;
  disk.add_file("/empty", "# nothing\nCOLOR=WIN=red=red\n");
  disk.add_directory("/dir");
  color_scheme_table missing;
  read_old_color_schemes(disk, "/missing", missing);
  ASSERT_EQ(missing.color_scheme_count, 1);
  EXPECT_EQ(missing.color_schemes[0].name, "Default");
  EXPECT_EQ(missing.color_schemes[0].directory, "/");
  color_scheme_table unreadable;
  read_old_color_schemes(disk, "/dir", unreadable);
  EXPECT_EQ(unreadable.color_scheme_count, 1);
  color_scheme_table empty;
  EXPECT_TRUE(read_old_color_schemes(disk, "/empty", empty));
  EXPECT_EQ(empty.color_scheme_count, 0);
  // An I/O error is no missing file: it is reported, not taken for the Default.
  faulty_disk failing(disk);
  failing.unreadable.insert("/empty");
  color_scheme_table failed;
  EXPECT_FALSE(read_old_color_schemes(failing, "/empty", failed));
}
