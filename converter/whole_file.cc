#include "whole_file.h"

#include "native_path.h"

namespace {

// Room for the temporary name's suffix within the usual 255-byte limit of a name.
constexpr size_t longest_name_in_temporary = 200;
constexpr int most_attempts = 1000;

// Creates the temporary file beside `file.path`, taking the next number while a
// name is taken (by a run at the same time, or one killed long ago).
bool create_temporary(disk_interface& disk, new_file& file, const std::string& like) {
  const unsigned long pid = current_process_id();
  for (int n = 0; n < most_attempts; ++n) {
    const std::string temp = temporary_name(file.path, pid, n);
    disk_interface::created created = disk.create_new(temp, like);
    if (created.file) {
      file.temp_path = temp;
      file.file = std::move(created.file);
      file.identity = disk.file_identity(temp);
      return true;
    }
    if (!created.name_taken) return false;
  }
  return false;
}

}  // namespace

std::string temporary_name(const std::string& path, unsigned long process_id, int n) {
  const size_t directory = directory_part_length(path);
  const std::string name = path.substr(directory, longest_name_in_temporary);
  return path.substr(0, directory) + "." + name + ".tmp-" + std::to_string(process_id) + "-" +
         std::to_string(n);
}

std::optional<new_file> start_new_file(disk_interface& disk, const std::string& path, arrival how) {
  new_file file;
  file.how = how;
  file.path = path;
  // A free name is emptied before the file arrives: what is there now does not count.
  if (how == arrival::replace) {
    std::optional<std::string> target = disk.resolve_links(path);
    if (!target) return std::nullopt;
    file.path = *target;
    switch (disk.kind(file.path)) {
      case file_kind::directory:
        return std::nullopt;
      case file_kind::other:
        // A device or a FIFO: written where it is, never renamed over.
        if (!disk.writable(file.path)) return std::nullopt;
        file.in_place = true;
        file.file = disk.open_write(file.path);
        if (!file.file) return std::nullopt;
        return file;
      case file_kind::regular:
        if (!disk.writable(file.path)) return std::nullopt;
        file.replaces = true;
        break;
      case file_kind::missing:
        break;
    }
  }
  // Truncating a file would have kept its permissions: the new one takes them.
  if (!create_temporary(disk, file, file.replaces ? file.path : "")) return std::nullopt;
  return file;
}

bool finish_new_file(new_file& file) {
  // What is written in place goes to a device, which keeps nothing to flush.
  const bool flushed = file.in_place || file.file->flush_to_disk();
  const bool closed = file.file->close();
  file.file.reset();
  return flushed && closed;
}

bool place_new_file(disk_interface& disk, new_file& file) {
  if (file.in_place) return true;
  bool placed;
  if (file.how == arrival::replace) {
    placed = disk.replace_file(file.temp_path, file.path);
  } else {
    move_result moved = disk.move_no_replace(file.temp_path, file.path);
    // A dangling link holds no file to keep.
    if (moved == move_result::name_taken && !disk.exists(file.path))
      placed = disk.replace_file(file.temp_path, file.path);
    else
      placed = moved == move_result::moved;
  }
  if (placed) file.temp_path.clear();
  return placed;
}

void discard_new_file(disk_interface& disk, new_file& file) {
  file.file.reset();
  if (file.in_place) return;
  const std::string& at = file.temp_path.empty() ? file.path : file.temp_path;
  if (file.identity && disk.file_identity(at) == file.identity) disk.remove_file(at);
  file.temp_path.clear();
  file.identity.reset();
}
