#include "converter/run/old_file.h"

#include "converter/colors/color_reader.h"
#include "converter/legacy_reader.h"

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

bool read_old_config(disk_interface& disk, const std::string& path, converter_settings& settings,
                     reading_listener* listener) {
  old_file old = open_old_file(disk, path);
  if (old.is != old_file::state::opened) return old.is == old_file::state::missing;
  const text_mark mark = read_legacy_config(old.file->stream(), settings, listener);
  return !old.file->failed() && mark != text_mark::utf16;
}

bool read_old_color_schemes(disk_interface& disk, const std::string& path,
                            color_scheme_table& table, reading_listener* listener) {
  old_file old = open_old_file(disk, path);
  if (old.is == old_file::state::unreadable) return false;
  if (old.is == old_file::state::missing) {
    init_color_scheme(table.color_schemes[0]).name = "Default";
    table.color_scheme_count = 1;
    return true;
  }
  const text_mark mark = read_color_schemes(old.file->stream(), table, listener);
  return !old.file->failed() && mark != text_mark::utf16;
}
