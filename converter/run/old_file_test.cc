#include "converter/run/old_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "converter/test_support.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

TEST(OldFile, OnlyNothingOrADirectoryIsMissing) {
  memory_disk disk;
  disk.add_directory("/cfg/kelprc");
  disk.add_file("/cfg/kelpinfo", "VI_COMMAND=vi\n");
  EXPECT_EQ(open_old_file(disk, "/cfg/missing").is, old_file::state::missing);
  EXPECT_EQ(open_old_file(disk, "/cfg/kelprc").is, old_file::state::missing);
  EXPECT_EQ(open_old_file(disk, "/cfg/kelpinfo").is, old_file::state::opened);
  faulty_disk failing(disk);
  failing.unanswered.insert("/cfg/kelpinfo");
  EXPECT_EQ(open_old_file(failing, "/cfg/kelpinfo").is, old_file::state::unreadable);
}

namespace {

// Every byte of a reading, a piece at a time as the line reader asks for them.
std::string read_through(old_file_reading& reading) {
  std::string all;
  char piece[4096];
  std::streamsize got;
  while ((got = reading.stream().rdbuf()->sgetn(piece, sizeof piece)) > 0)
    all.append(piece, static_cast<size_t>(got));
  return all;
}

}  // namespace

// A file read again must be the file read before: one that grew, shrank or was
// replaced between two readings (or during the last) is found changed after the
// last, so that no new file made of two versions of it takes its name. An I/O
// error fails the reading too.
TEST(OldFileReading, AFileThatChangesBetweenReadingsIsNoWholeReading) {
  const std::string text = "VI_COMMAND=vi\nCOMMAND=a=b\n";
  const struct {
    const char* name;
    std::function<void(memory_disk&)> change;
  } cases[] = {
      {"unchanged", [](memory_disk&) {}},
      {"grown", [&](memory_disk& d) { d.entries.at("/f").content += "COMMAND=c=d\n"; }},
      {"shrunk", [&](memory_disk& d) { d.entries.at("/f").content.resize(5); }},
      {"rewritten",
       [&](memory_disk& d) {
         std::unique_ptr<output_file> out = d.open_write("/f");
         out->stream() << text;
         out->close();
       }},
      {"replaced",
       [&](memory_disk& d) {
         d.entries.erase("/f");
         d.add_file("/f", text);
       }},
  };
  for (const auto& c : cases) {
    memory_disk disk;
    disk.add_file("/f", text);
    old_file_reading reading(disk, "/f", disk.open_read("/f"), {});
    EXPECT_EQ(read_through(reading), text);
    c.change(disk);
    // Read again, then found changed after the last reading.
    EXPECT_EQ(reading.stream().rdbuf()->pubseekpos(0, std::ios::in), std::streampos(0));
    read_through(reading);
    EXPECT_TRUE(reading.read_whole());
    EXPECT_EQ(reading.intact(), std::string(c.name) == "unchanged") << c.name;
    EXPECT_FALSE(reading.stopped());
  }
  memory_disk disk;
  disk.add_file("/f", text);
  faulty_disk failing(disk);
  failing.unreadable.insert("/f");
  old_file_reading reading(failing, "/f", failing.open_read("/f"), {});
  read_through(reading);
  EXPECT_FALSE(reading.intact());
}

// A stop request is looked at before each piece: a long reading ends at the next
// one, and a stop signal may end the process at once only while a piece is read.
TEST(OldFileReading, AStopEndsALongReadingBetweenPieces) {
  memory_disk disk;
  disk.add_file("/f", std::string(100000, 'x'));
  int pieces = 0;
  std::vector<bool> at_once;
  reading_watch watch;
  watch.stop_requested = [&] { return pieces >= 3; };
  watch.end_at_once_on_stop = [&](bool on) {
    at_once.push_back(on);
    if (on) ++pieces;
  };
  old_file_reading reading(disk, "/f", disk.open_read("/f"), watch);
  EXPECT_EQ(read_through(reading).size(), 2 * 4096u);
  EXPECT_TRUE(reading.stopped());
  EXPECT_FALSE(reading.intact());
  EXPECT_EQ(at_once, std::vector<bool>({true, false, true, false, true, false}));
  // No more reading once stopped, not even from the start.
  const size_t looks = at_once.size();
  char byte;
  EXPECT_EQ(reading.stream().rdbuf()->sgetn(&byte, 1), 0);
  EXPECT_EQ(at_once.size(), looks);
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
