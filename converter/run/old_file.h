// Opens one of the old files (kelprc, kelpinfo, startup, colorschemes) for
// reading. What the user had must never be taken for nothing: a file that is there
// but cannot be opened is a read error, and so is anything that is no file (a FIFO
// would block the run, a device could be read without end). Only a name with
// nothing at it, or a directory, is a missing file.
#ifndef KELP_CONVERTER_RUN_OLD_FILE_H_
#define KELP_CONVERTER_RUN_OLD_FILE_H_

#include <memory>
#include <string>

#include "converter/colors/color_scheme.h"
#include "converter/reading_listener.h"
#include "converter/settings.h"
#include "platform/disk_interface.h"

struct old_file {
  enum class state { missing, opened, unreadable };
  state is = state::missing;
  std::unique_ptr<input_file> file;  // when opened
};

old_file open_old_file(disk_interface& disk, const std::string& path);

// The old kelprc or kelpinfo at `path` read into `settings`: a missing file adds
// nothing, silently. False when the file is there but cannot be read, reading it
// failed with an I/O error (the settings then hold only part of it), or it is UTF-16
// text.
bool read_old_config(disk_interface& disk, const std::string& path, converter_settings& settings,
                     reading_listener* listener = nullptr);
// The old colorschemes at `path`: a missing one gives the one scheme "Default".
// False when reading it failed with an I/O error, or it is UTF-16 text.
bool read_old_color_schemes(disk_interface& disk, const std::string& path,
                            color_scheme_table& table, reading_listener* listener = nullptr);

#endif  // KELP_CONVERTER_RUN_OLD_FILE_H_
