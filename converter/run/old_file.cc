#include "converter/run/old_file.h"

old_file open_old_file(disk_interface& disk, const std::string& path) {
  old_file old;
  const file_status status = disk.stat(path, true);
  switch (status.kind) {
    case file_kind::directory:
      return old;
    case file_kind::missing:
      // A dangling link is nothing to read; a name the system would not tell of may
      // hide the user's file.
      if (status.unknown) old.is = old_file::state::unreadable;
      return old;
    case file_kind::link:  // not with links followed
    case file_kind::other:
      old.is = old_file::state::unreadable;
      return old;
    case file_kind::regular:
      break;
  }
  old.file = disk.open_read(path);
  if (old.file) {
    old.is = old_file::state::opened;
    return old;
  }
  // Gone since the look: missing after all; else there and closed to this user.
  const file_status now = disk.stat(path, true);
  if (now.kind != file_kind::missing || now.unknown) old.is = old_file::state::unreadable;
  return old;
}
