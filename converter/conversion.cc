#include "conversion.h"

#include <ios>

namespace {

const char* kind_name(file_role role) {
  return role == file_role::configuration ? "configuration" : "info";
}

void report_cannot_create(const conversion::new_file& f, std::ostream& err) {
  if (f.role == file_role::scheme)
    err << "Can't create color scheme file at \"" << f.shown << "\"\n";
  else
    err << "Can't open " << kind_name(f.role) << " file \"" << f.shown << "\" for writing\n";
}

void report_cannot_write(const conversion::new_file& f, std::ostream& err) {
  if (f.role == file_role::scheme)
    err << "Can't write color scheme file at \"" << f.shown << "\"\n";
  else
    err << "Can't write " << kind_name(f.role) << " file \"" << f.shown << "\"\n";
}

}  // namespace

bool conversion::make_directory(const std::string& path, std::ostream& err) {
  if (disk_.exists(path)) return true;
  made_directory_ = path;
  if (disk_.make_directory(path)) return true;
  made_directory_.clear();
  err << "Can't create colors directory at \"" << path << "\"\n";
  return false;
}

conversion::new_file& conversion::add_file(std::string target, arrival how, file_role role,
                                           std::string shown) {
  return files_.emplace_back(disk_, std::move(target), how, role, std::move(shown));
}

stage_result conversion::stage(new_file& f, const std::function<bool(std::ostream&)>& write,
                               std::ostream& err) {
  switch (f.file.begin()) {
    case begin_result::started:
      break;
    case begin_result::refused:
      report_cannot_create(f, err);
      if (f.role != file_role::scheme) return stage_result::failed;
      f.skipped = true;
      return stage_result::skipped;
    case begin_result::disk_failure:
      // A full disk fails the run whatever the file.
      if (f.role == file_role::scheme)
        report_cannot_write(f, err);
      else
        report_cannot_create(f, err);
      return stage_result::failed;
  }
  try {
    if (!write(f.file.stream())) return stage_result::failed;
  } catch (const std::ios_base::failure&) {
    // A stream whose buffer refused the bytes: a write failure like any other.
    report_cannot_write(f, err);
    return stage_result::failed;
  }
  if (!f.file.finish()) {
    report_cannot_write(f, err);
    return stage_result::failed;
  }
  return stage_result::written;
}

void conversion::add_backup(std::string old_path, std::string backup_path, const char* kind) {
  backups_.push_back({std::move(old_path), std::move(backup_path), kind, std::string()});
}

bool conversion::backup_old_file(backup& b, std::ostream& err) {
  if (!disk_.entry_exists(b.old_path)) return true;
  constexpr int most_backups = 100000;
  std::string tried = b.backup_path;
  for (int n = 1;; ++n) {
    // Another run may take a name between a look and a move: the move itself refuses.
    move_result result = disk_.move_no_replace(b.old_path, tried);
    if (result == move_result::moved) {
      b.moved_to = std::move(tried);
      return true;
    }
    if (result == move_result::failed || n == most_backups) break;
    tried = b.backup_path + "." + std::to_string(n);
  }
  err << "Can't move " << b.kind << " file to make a backup copy (from \"" << b.old_path
      << "\" to \"" << tried << "\")\n";
  return false;
}

bool conversion::commit(std::ostream& err) {
  for (backup& b : backups_)
    if (!backup_old_file(b, err)) return false;
  // The names that must be free first: a file that arrived there meanwhile fails
  // the run before any given output is replaced.
  for (arrival how : {arrival::free_name, arrival::replace}) {
    for (new_file& f : files_) {
      if (f.role == file_role::scheme || !f.file.arrives(how)) continue;
      if (f.file.commit()) continue;
      report_cannot_create(f, err);
      return false;
    }
  }
  for (new_file& f : files_) {
    if (f.role != file_role::scheme || f.skipped) continue;
    if (f.file.commit()) continue;
    report_cannot_create(f, err);
    f.file.take_back();
  }
  committed_ = true;
  for (new_file& f : files_) f.file.keep();
  return true;
}

void conversion::undo() noexcept {
  if (committed_) return;
  for (auto f = files_.rbegin(); f != files_.rend(); ++f) f->file.take_back();
  // Never over a file another run put there meanwhile: an old file that cannot go
  // back stays whole at its backup name. On Windows a path allocates on its way to
  // the system; an undo that meets no memory leaves the rest where it is.
  try {
    for (auto b = backups_.rbegin(); b != backups_.rend(); ++b)
      if (!b->moved_to.empty()) disk_.move_no_replace(b->moved_to, b->old_path);
    if (!made_directory_.empty()) disk_.remove_directory(made_directory_);
  } catch (...) {
  }
  committed_ = true;
}
