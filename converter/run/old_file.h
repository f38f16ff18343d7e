// Opens one of the old files (kelprc, kelpinfo, startup, colorschemes) for
// reading. What the user had must never be taken for nothing: a file that is there
// but cannot be opened is a read error, and so is anything that is no file (a FIFO
// would block the run, a device could be read without end). Only a name with
// nothing at it, or a directory, is a missing file.
#ifndef KELP_CONVERTER_RUN_OLD_FILE_H_
#define KELP_CONVERTER_RUN_OLD_FILE_H_

#include <memory>
#include <string>

#include "platform/disk_interface.h"

struct old_file {
  enum class state { missing, opened, unreadable };
  state is = state::missing;
  std::unique_ptr<input_file> file;  // when opened
};

old_file open_old_file(disk_interface& disk, const std::string& path);

#endif  // KELP_CONVERTER_RUN_OLD_FILE_H_
