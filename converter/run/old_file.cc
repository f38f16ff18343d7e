/*
 * Opens an old file and lets it be read several times over, as long as it stays the same file.
 * open_old_file sorts the path into missing, opened or unreadable; an old_file_reading then takes
 * the opened file, records its status and serves the bytes through its own stream. Once stopped_
 * or broken_ is set it stays set, and no more bytes are taken from the file. intact() belongs
 * after the last reading, because a change made after its look goes unseen.
 */
#include "converter/run/old_file.h"

#include "converter/colors/color_reader.h"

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

// The status is taken through disk_ and path_, so both must stay declared before as_opened_; path
// itself has been moved from by then.
old_file_reading::old_file_reading(disk_interface& disk, std::string path,
                                   std::unique_ptr<input_file> file, reading_watch watch)
    : disk_(disk),
      path_(std::move(path)),
      file_(std::move(file)),
      watch_(std::move(watch)),
      as_opened_(disk_.stat(path_, true)),
      stream_(this) {
  // With no known status there is nothing to compare with later, so the reading fails before its
  // first byte.
  if (!as_opened_.known()) broken_ = true;
}

bool old_file_reading::unchanged() {
  const file_status now = disk_.stat(path_, true);
  return now.known() && as_opened_.known() && now.kind == as_opened_.kind &&
         now.id == as_opened_.id && now.size == as_opened_.size &&
         now.modified == as_opened_.modified && now.changed == as_opened_.changed;
}

bool old_file_reading::read_whole() const { return !stopped_ && !broken_ && !file_->failed(); }

bool old_file_reading::intact() {
  if (read_whole() && !unchanged()) broken_ = true;
  return read_whole();
}

std::streamsize old_file_reading::xsgetn(char* data, std::streamsize size) {
  std::streamsize got = 0;
  // A byte that underflow left in the get area comes first: after a peek, a request for 4096 takes
  // 1 byte from here and 4095 from the file.
  if (gptr() != egptr()) {
    *data++ = *gptr();
    gbump(1);
    --size;
    got = 1;
  }
  if (stopped_ || broken_ || size <= 0) return got;
  // Set before the last look, so that a signal cannot fall between the two.
  watch_.end_at_once_on_stop(true);
  if (watch_.stop_requested())
    stopped_ = true;
  else
    got += file_->stream().rdbuf()->sgetn(data, size);
  watch_.end_at_once_on_stop(false);
  return got;
}

old_file_reading::int_type old_file_reading::underflow() {
  if (gptr() == egptr()) {
    // The area must be empty here, or xsgetn would hand back the old byte instead of reading a new
    // one.
    setg(byte_, byte_, byte_);
    if (xsgetn(byte_, 1) != 1) return traits_type::eof();
    setg(byte_, byte_, byte_ + 1);
  }
  return traits_type::to_int_type(*gptr());
}

old_file_reading::pos_type old_file_reading::seekpos(pos_type position, std::ios_base::openmode) {
  // Drops a byte peeked before the seek, which would otherwise come ahead of the file's first.
  setg(byte_, byte_, byte_);
  if (position != pos_type(0) || broken_) {
    broken_ = true;
    return pos_type(off_type(-1));
  }
  if (file_->stream().rdbuf()->pubseekpos(0, std::ios::in) == pos_type(0)) return position;
  // A stream that cannot go back: the file opened again, while it is the same file.
  std::unique_ptr<input_file> again = disk_.open_read(path_);
  // Looked at after the opening, so that a file replaced before it is noticed.
  if (!again || !unchanged()) {
    broken_ = true;
    return pos_type(off_type(-1));
  }
  file_ = std::move(again);
  return position;
}

bool read_old_color_schemes(disk_interface& disk, const std::string& path,
                            color_scheme_table& table, reading_listener* listener,
                            const reading_watch& watch) {
  old_file old = open_old_file(disk, path);
  if (old.is == old_file::state::unreadable) return false;
  if (old.is == old_file::state::missing) {
    init_color_scheme(table.color_schemes[0]).name = "Default";
    table.color_scheme_count = 1;
    return true;
  }
  old_file_reading reading(disk, path, std::move(old.file), watch);
  const text_mark mark = read_color_schemes(reading.stream(), table, listener);
  // UTF-16 text gives false even when its bytes were read whole.
  return reading.intact() && mark != text_mark::utf16;
}
