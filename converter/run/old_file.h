// Opens one of the old files (kelprc, kelpinfo, startup, colorschemes) for
// reading. What the user had must never be taken for nothing: a file that is there
// but cannot be opened is a read error, and so is anything that is no file (a FIFO
// would block the run, a device could be read without end). Only a name with
// nothing at it, or a directory, is a missing file.
#ifndef KELP_CONVERTER_RUN_OLD_FILE_H_
#define KELP_CONVERTER_RUN_OLD_FILE_H_

#include <functional>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "converter/colors/color_scheme.h"
#include "converter/reading_listener.h"
#include "platform/disk_interface.h"

struct old_file {
  enum class state { missing, opened, unreadable };
  state is = state::missing;
  std::unique_ptr<input_file> file;  // when opened
};

old_file open_old_file(disk_interface& disk, const std::string& path);

// What the readings of old files ask of the run's surroundings: whether the user
// asked it to stop, and a way to let a stop signal end the process in a read that
// blocks (the reads come before anything moved: the next run discards the rest).
struct reading_watch {
  std::function<bool()> stop_requested = [] { return false; };
  std::function<void(bool)> end_at_once_on_stop = [](bool) {};
};

// An old file opened for the run's readings, read as often as the writers need:
// its bytes come through stream() a piece at a time, each piece after a look at
// whether the run should stop. After the last reading, the file must be as it was
// when opened (its identity, size, and the times its bytes and its entry last
// changed, as far as those tell): the lists written from several readings must be
// of one file.
class old_file_reading : private std::streambuf {
 public:
  old_file_reading(disk_interface& disk, std::string path, std::unique_ptr<input_file> file,
                   reading_watch watch);
  old_file_reading(const old_file_reading&) = delete;
  old_file_reading& operator=(const old_file_reading&) = delete;

  // Where the file stands: a reader goes back to its start (pubseekpos(0)) for
  // another reading.
  std::istream& stream() { return stream_; }
  const std::string& path() const { return path_; }
  // A stop request ended a reading.
  bool stopped() const { return stopped_; }
  // Every reading so far got the file's bytes whole, and none was stopped.
  bool read_whole() const;
  // The same, after the last reading: and the file is as it was when opened.
  bool intact();

 private:
  bool unchanged();
  std::streamsize xsgetn(char* data, std::streamsize size) override;
  int_type underflow() override;
  pos_type seekpos(pos_type position, std::ios_base::openmode) override;

  disk_interface& disk_;
  std::string path_;
  std::unique_ptr<input_file> file_;
  reading_watch watch_;
  file_status as_opened_;
  bool stopped_ = false;
  bool broken_ = false;  // changed, or could not go back to its start
  char byte_[1];         // the get area of a reader that asks for one byte at a time
  std::istream stream_;
};

// The old colorschemes at `path`: a missing one gives the one scheme "Default".
// False when reading it failed with an I/O error, was stopped, or it is UTF-16 text.
bool read_old_color_schemes(disk_interface& disk, const std::string& path,
                            color_scheme_table& table, reading_listener* listener = nullptr,
                            const reading_watch& watch = {});

#endif  // KELP_CONVERTER_RUN_OLD_FILE_H_
