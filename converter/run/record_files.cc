#include "converter/run/record_files.h"

#include <algorithm>
#include <set>

#include "platform/native_path.h"

bool write_record_file(disk_interface& disk, const std::string& path,
                       const std::function<void(output_stream&)>& write, run_messages& messages) {
  // Made exclusively under its one fresh name, so that nothing there (a link, a FIFO,
  // another user's file) is ever written through; renamed over the record's own
  // name, which replaces the entry there and follows no link.
  const std::string fresh = fresh_record_path(path);
  disk_interface::created made = disk.create_private(fresh);
  if (made.file) {
    // On every way out but the rename (a failure, an exception), the fresh file goes
    // again, while it is the one made here.
    struct remove_unless_named {
      disk_interface& disk;
      const std::string& fresh;
      disk_interface::created& made;
      bool named = false;
      ~remove_unless_named() {
        try {
          made.file.reset();  // closed first: Windows removes no open file
          if (!named && disk.file_identity(fresh) == made.id) disk.remove_file(fresh);
        } catch (...) {  // the next run's mending removes it by its name
        }
      }
    } guard{disk, fresh, made};
    write(made.file->stream());
    const bool whole = made.file->flush_to_disk() && made.file->close();
    made.file.reset();
    if (whole && disk.replace_file(fresh, path)) {
      guard.named = true;
      return true;
    }
  }
  messages.add(message_kind::cannot_write_record, path);
  return false;
}

std::optional<std::string> free_backup_name(disk_interface& disk, const std::string& backup_path,
                                            const std::vector<std::string>& tried) {
  constexpr int most_backups = 100000;
  // The plain name when nothing is there, without a listing (its directory may not
  // be made yet); else one listing finds the next.
  if (std::find(tried.begin(), tried.end(), backup_path) == tried.end()) {
    const file_status plain = disk.stat(backup_path, false);
    if (plain.known() && plain.kind == file_kind::missing) return backup_path;
  }
  std::optional<std::vector<std::string>> names = disk.list_directory(directory_of(backup_path));
  if (!names) return std::nullopt;
  // By their bytes, from one reading: a name the platform holds in another case
  // (KELPRC.BAK on Windows) is refused by the move, and the next one is tried.
  const std::set<std::string> taken(names->begin(), names->end());
  const size_t name_start = directory_part_length(backup_path);
  const std::string name = backup_path.substr(name_start);
  for (int n = 0; n < most_backups; ++n) {
    const std::string candidate = backup_name(name, n);
    if (taken.count(candidate) != 0) continue;
    const std::string path = backup_path.substr(0, name_start) + candidate;
    if (std::find(tried.begin(), tried.end(), path) != tried.end()) continue;
    return path;
  }
  return std::nullopt;
}
