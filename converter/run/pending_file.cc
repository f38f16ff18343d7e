#include "converter/run/pending_file.h"

#include "platform/native_path.h"

namespace {

constexpr int most_attempts = 1000;

}  // namespace

std::string planned_target(disk_interface& disk, const std::string& path, bool replaces) {
  if (replaces && disk.stat(path, false).kind == file_kind::link)
    if (std::optional<std::string> target = disk.resolve_links(path)) return *target;
  return path;
}

pending_file::pending_file(disk_interface& disk, std::string path, arrival how,
                           unsigned long process_id, std::string model, name_part_source parts)
    : disk_(disk),
      path_(std::move(path)),
      model_(std::move(model)),
      process_id_(process_id),
      how_(how),
      parts_(std::move(parts)) {}

begin_result pending_file::begin() {
  // A name the file system cannot hold is refused before any file is made: its
  // temporary name, cut short, would be made, and only the naming fail (and no look
  // at the name can answer).
  if (!system_holds_name(std::string_view(path_).substr(directory_part_length(path_))))
    return begin_result::refused;
  // A free name is emptied before the file arrives: what is there now does not count.
  if (how_ == arrival::replace) {
    // One look at the name; a link's target takes more.
    file_status status = disk_.stat(path_, false);
    // No answer is not "nothing there". Where nothing can be made either (a colors
    // directory this user may not search), the creation refuses as it would.
    if (!status.known()) {
      const begin_result made = create_temporary(model_);
      if (made != begin_result::started) return made;
      take_back();
      temp_path_.clear();
      kept_ = false;
      return begin_result::unanswered;
    }
    if (status.kind == file_kind::link) {
      std::optional<std::string> target = disk_.resolve_links(path_);
      if (!target) return begin_result::refused;
      path_ = std::move(*target);
      status = disk_.stat(path_, true);
    }
    switch (status.kind) {
      case file_kind::directory:
      case file_kind::link:
        return begin_result::refused;
      case file_kind::other:
        // A device or a FIFO: written where it is, never renamed over.
        if (!disk_.writable(path_)) return begin_result::refused;
        file_ = disk_.open_write(path_);
        if (!file_) return begin_result::refused;
        in_place_ = true;
        return begin_result::started;
      case file_kind::regular:
        if (!disk_.writable(path_)) return begin_result::refused;
        replaces_ = true;
        break;
      case file_kind::missing:
        break;
    }
  }
  // The same of the name a link led to.
  if (!system_holds_name(std::string_view(path_).substr(directory_part_length(path_))))
    return begin_result::refused;
  // Truncating a file would have kept its permissions: the new one takes them.
  // A free name is the old file's own, there until the backup: the model stands
  // in (the disk takes a model only when it is a regular file).
  return create_temporary(replaces_ ? path_ : model_);
}

std::string pending_file::planned_temporary() {
  if (!first_part_) first_part_ = parts_ ? parts_(0) : 0u;
  return temporary_name(planned_target(disk_, path_, how_ == arrival::replace), process_id_,
                        *first_part_);
}

// Takes a new random part while a name is taken (by another program, or by chance).
begin_result pending_file::create_temporary(const std::string& like) {
  for (int attempt = 0; attempt < most_attempts; ++attempt) {
    const unsigned long long part = attempt == 0 && first_part_ ? *first_part_
                                    : parts_                    ? parts_(attempt)
                                                                : static_cast<unsigned>(attempt);
    std::string temp = temporary_name(path_, process_id_, part);
    if (announce_) {
      // Only a name that looks free is recorded: never one that holds a file already.
      const file_status there = disk_.stat(temp, false);
      if (there.kind != file_kind::missing || there.unknown) continue;
      if (!announce_(temp)) return begin_result::unrecorded;
    }
    disk_interface::created created = disk_.create_new(temp, like);
    if (created.file) {
      // Nothing here allocates: from now on the destructor owns the file.
      temp_path_ = std::move(temp);
      file_ = std::move(created.file);
      identity_ = created.id;
      return begin_result::started;
    }
    if (created.failure == create_failure::disk_failure) return begin_result::disk_failure;
    if (created.failure != create_failure::name_taken) return begin_result::refused;
  }
  return begin_result::refused;
}

bool pending_file::finish() {
  // A file whose writing went wrong anywhere is never named as whole: the file
  // tells of a failed write at its flush or its close.
  // What is written in place goes to a device, which keeps nothing to flush.
  const bool flushed = in_place_ || file_->flush_to_disk();
  const bool closed = file_->close();
  file_.reset();
  return flushed && closed;
}

void pending_file::take_back() noexcept {
  file_.reset();
  if (kept_ || in_place_ || temp_path_.empty()) return;
  const std::string& at = temp_path_;
  // On Windows a path becomes UTF-16 on its way to the system, which allocates: an
  // undo that meets no memory leaves the file to the next run rather than stop.
  try {
    std::optional<file_id> there = disk_.file_identity(at);
    if (there && *there == identity_) disk_.remove_file(at);
  } catch (...) {
  }
  kept_ = true;
}
