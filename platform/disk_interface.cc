/*
 * Derives identity and ownership checks from stat() and open_read(), whichever disk implements
 * them.
 */
#include "platform/disk_interface.h"

#include "platform/native_path.h"

std::optional<file_id> disk_interface::file_identity(const std::string& path) {
  const file_status status = stat(path, false);
  if (status.kind == file_kind::missing) return std::nullopt;
  return status.id;
}

bool disk_interface::same_entry(const std::string& a, const std::string& b) {
  const size_t a_dir = directory_part_length(a), b_dir = directory_part_length(b);
  // Compared first because it needs no stat: differing last names settle the answer.
  if (!same_file_name(std::string_view(a).substr(a_dir), std::string_view(b).substr(b_dir)))
    return false;
  // Each directory as it is spelled without its last separator: a disk need not
  // know "DIR/" for "DIR".
  const file_status da = stat(directory_of(a), true);
  const file_status db = stat(directory_of(b), true);
  // Two missing directories could both carry the default id, 0 and 0, and compare equal, hence the
  // kind tests.
  return da.kind == file_kind::directory && db.kind == file_kind::directory && da.id == db.id;
}

disk_interface::own_file disk_interface::open_own_file(const std::string& path) {
  own_file own;
  const file_status status = stat(path, false);
  // An unknown status also has kind missing; it falls through and ends as refused.
  if (status.kind == file_kind::missing && !status.unknown) return own;
  own.status = own_file_status::refused;
  if (status.kind != file_kind::regular || !status.owned) return own;
  own.file = open_read(path);
  // A failed open stays refused, even when the file vanished after the stat.
  if (own.file) own.status = own_file_status::opened;
  return own;
}
