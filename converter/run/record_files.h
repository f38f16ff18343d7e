// The run's hidden records as files: each written whole (under its one fresh name,
// flushed, renamed over its own), each read only when it is a whole record this
// user wrote for this program.
#ifndef KELP_CONVERTER_RUN_RECORD_FILES_H_
#define KELP_CONVERTER_RUN_RECORD_FILES_H_

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "converter/run/run_messages.h"
#include "converter/run/run_names.h"
#include "converter/run/run_records.h"
#include "platform/disk_interface.h"
#include "platform/native_path.h"

// Writes a record whole at `path`. False, after the message, when it cannot be.
bool write_record_file(disk_interface& disk, const std::string& path,
                       const std::function<void(output_stream&)>& write, run_messages& messages);

// Reads the record at `path` into `record` (none when there is none). False, after
// the message, when something is there that is not a whole record this user wrote
// for this program: a link, a FIFO, a directory, another user's file, a torn or
// unreadable record, or one of an earlier format. Such a record is never followed.
template <typename Record>
bool read_record_file(disk_interface& disk, const std::string& path, const std::string& config_dir,
                      record_reading<Record> (*parse)(std::istream&), std::optional<Record>& record,
                      run_messages& messages) {
  disk_interface::own_file own = disk.open_own_file(path);
  if (own.status == disk_interface::own_file_status::missing) return true;
  if (own.file) {
    record_reading<Record> read = parse(own.file->stream());
    if (!own.file->failed() && read.what == record_reading<Record>::is::whole) {
      record = std::move(read.record);
      return true;
    }
    if (!own.file->failed() && read.what == record_reading<Record>::is::earlier_format) {
      messages.add(message_kind::cannot_mend, path, config_dir);
      return false;
    }
  }
  messages.add(message_kind::cannot_read, path);
  return false;
}

// A record's names as paths in this run's spelling of the configuration directory.
class recorded_paths {
 public:
  recorded_paths(const std::string& config_dir, const std::string& record,
                 const record_places& places)
      : config_dir_(config_dir), record_(record), places_(places) {}

  // True when the record was written for this configuration directory and each
  // directory outside it is still the one it names. Else the message.
  bool hold(disk_interface& disk, run_messages& messages) const {
    if (!is_directory(disk, config_dir_, places_.config_dir, messages)) return false;
    for (const outside_place& place : places_.outside)
      if (!is_directory(disk, directory_of(place.path), place.id, messages)) return false;
    return true;
  }

  // The path of a recorded name, when it is a name in a place a run writes: in the
  // configuration directory NAME or colors/NAME, elsewhere a plain name. Spelled as
  // the run spells it (a scheme file as colors/NAME in the configuration directory).
  std::optional<std::string> path(size_t place, const std::string& name) const {
    if (place > 0) {
      if (!is_plain_file_name(name)) return std::nullopt;
      return places_.outside[place - 1].path + name;
    }
    if (!is_config_dir_name(name)) return std::nullopt;
    return path_of_config_dir_name(config_dir_, name);
  }

 private:
  bool is_directory(disk_interface& disk, const std::string& path, const file_id& id,
                    run_messages& messages) const {
    const file_status there = disk.stat(path, true);
    if (!there.known()) {
      messages.add(message_kind::cannot_read, path);
      return false;
    }
    if (there.kind == file_kind::directory && there.id == id) return true;
    messages.add(message_kind::cannot_mend, record_, path);
    return false;
  }

  const std::string& config_dir_;
  const std::string& record_;
  const record_places& places_;
};

// The first of BACKUP, BACKUP.1, BACKUP.2, ... that nothing holds, leaving out the
// paths `tried`: BACKUP when nothing is there, else by one listing of its directory;
// none when that cannot be read.
std::optional<std::string> free_backup_name(disk_interface& disk, const std::string& backup_path,
                                            const std::vector<std::string>& tried = {});

#endif  // KELP_CONVERTER_RUN_RECORD_FILES_H_
