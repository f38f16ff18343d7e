#include "converter/run/conversion.h"

#include <algorithm>
#include <set>

#include "converter/run/run_names.h"
#include "converter/run/run_records.h"
#include "platform/native_path.h"

namespace {

const char* kind_name(file_role role) {
  return role == file_role::configuration ? "configuration" : "info";
}

void report_cannot_create(const conversion::new_file& f, run_messages& messages) {
  if (f.role == file_role::scheme)
    messages.add(message_kind::cannot_create_scheme, f.shown);
  else
    messages.add(message_kind::cannot_open_for_writing, f.shown, {}, kind_name(f.role));
}

void report_cannot_write(const conversion::new_file& f, run_messages& messages) {
  if (f.role == file_role::scheme)
    messages.add(message_kind::cannot_write_scheme, f.shown);
  else
    messages.add(message_kind::cannot_write, f.shown, {}, kind_name(f.role));
}

}  // namespace

conversion::conversion(disk_interface& disk, unsigned long process_id,
                       std::optional<record_place> records, std::function<bool()> stop_requested,
                       run_plan* plan)
    : disk_(disk),
      process_id_(process_id),
      records_(std::move(records)),
      stop_requested_(std::move(stop_requested)),
      plan_(plan) {
  if (records_) {
    intent_path_ = intent_record_path(records_->config_dir);
    journal_path_ = journal_record_path(records_->config_dir);
  }
}

bool conversion::write_record(const std::string& path,
                              const std::function<void(output_stream&)>& write,
                              run_messages& messages) {
  // Made exclusively under its one fresh name, so that nothing there (a link, a FIFO,
  // another user's file) is ever written through; renamed over the record's own
  // name, which replaces the entry there and follows no link.
  const std::string fresh = fresh_record_path(path);
  disk_interface::created made = disk_.create_private(fresh);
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
    } guard{disk_, fresh, made};
    write(made.file->stream());
    const bool whole = made.file->flush_to_disk() && made.file->close();
    made.file.reset();
    if (whole && disk_.replace_file(fresh, path)) {
      guard.named = true;
      return true;
    }
  }
  messages.add(message_kind::cannot_write_record, path);
  return false;
}

bool conversion::write_journal(run_messages& messages) {
  journal_.way = journal_record::direction::forward;
  journal_.entries.clear();
  for (const backup& b : backups_) {
    // An old file the system will not tell of may be there all the same: without
    // its entry a kill would leave it unmended, so the run does not go on.
    const file_status old = disk_.stat(b.old_path, false);
    if (old.unknown) {
      messages.add(message_kind::cannot_read, b.old_path);
      return false;
    }
    if (old.kind != file_kind::missing)
      journal_.entries.push_back({journal_entry::kind::backup, b.old_path, b.backup_path, old.id});
  }
  for (const new_file& f : files_) {
    if (f.skipped || f.file.in_place() || f.file.temporary_path().empty()) continue;
    journal_.entries.push_back({f.file.arrives(arrival::free_name) ? journal_entry::kind::free_name
                                                                   : journal_entry::kind::replace,
                                f.file.temporary_path(), f.file.path(), f.file.identity()});
  }
  journal_written_ = true;  // from here on an undo removes it, whatever is there
  journal_on_disk_ = put_journal(messages);
  return journal_on_disk_;
}

bool conversion::put_journal(run_messages& messages) {
  return write_record(
      journal_path_, [&](output_stream& out) { write_journal_record(out, journal_); }, messages);
}

bool conversion::record_temporary(new_file& f, const std::string& temporary,
                                  run_messages& messages) {
  intent_.process_id = process_id_;
  if (f.intent_slot == ~size_t{0}) {
    f.intent_slot = intent_.files.size();
    intent_.files.push_back(temporary);
  } else {
    intent_.files[f.intent_slot] = temporary;
  }
  intent_written_ = true;  // from here on an undo removes it, once its files are gone
  return write_record(
      intent_path_, [&](output_stream& out) { write_intent_record(out, intent_); }, messages);
}

bool conversion::temporaries_gone() {
  for (const std::string& temp : intent_.files)
    if (disk_.entry_exists(temp)) return false;
  return true;
}

bool conversion::rewrite_journal(journal_record::direction way) {
  journal_.way = way;
  run_messages unreported;  // the caller's first failure is the one to tell
  return put_journal(unreported);
}

bool conversion::make_directory(const std::string& path, run_messages& messages) {
  if (disk_.exists(path)) return true;
  made_directory_ = path;
  if (disk_.make_directory(path)) {
    note({plan_action::kind::make_directory, path});
    return true;
  }
  made_directory_.clear();
  messages.add(message_kind::cannot_create_colors_directory, path);
  return false;
}

conversion::new_file& conversion::add_file(std::string target, arrival how, file_role role,
                                           std::string shown, std::string model) {
  return files_.emplace_back(disk_, std::move(target), how, process_id_, role, std::move(shown),
                             std::move(model));
}

stage_result conversion::stage(new_file& f, const std::function<bool(output_stream&)>& write,
                               run_messages& messages) {
  if (stop_requested_ && stop_requested_()) return stage_result::failed;
  // Each temporary file named in the intent before it is made, for the next run to
  // remove exactly those should this one be killed.
  if (records_)
    f.file.announce_with([this, &f, &messages](const std::string& temp) {
      return record_temporary(f, temp, messages);
    });
  switch (f.file.begin()) {
    case begin_result::started:
      break;
    case begin_result::unrecorded:
      return stage_result::failed;  // the record's own message is out
    case begin_result::refused:
      report_cannot_create(f, messages);
      if (f.role != file_role::scheme) return stage_result::failed;
      f.skipped = true;
      note({plan_action::kind::skip, f.shown});
      return stage_result::skipped;
    case begin_result::disk_failure:
      // A full disk fails the run whatever the file.
      if (f.role == file_role::scheme)
        report_cannot_write(f, messages);
      else
        report_cannot_create(f, messages);
      return stage_result::failed;
  }
  note({plan_action::kind::write, f.shown, f.file.path(), f.file.in_place()});
  if (!write(f.file.stream())) return stage_result::failed;
  if (!f.file.finish()) {
    report_cannot_write(f, messages);
    return stage_result::failed;
  }
  return stage_result::written;
}

void conversion::add_backup(std::string old_path, std::string backup_path, const char* kind) {
  backups_.push_back({std::move(old_path), std::move(backup_path), kind, std::string()});
}

std::optional<std::string> backup_old_file(disk_interface& disk, const std::string& old_path,
                                           const std::string& backup_path, const char* kind,
                                           run_messages& messages) {
  constexpr int most_backups = 100000;
  // Another program may take a name between a look and a move: the move itself
  // refuses, and tells when there was no old file at all.
  // The name is made before the move: nothing may fail between a move and its
  // record.
  std::string tried = backup_path;
  move_result result = disk.move_no_replace(old_path, tried);
  if (result == move_result::moved) return tried;
  if (result == move_result::missing) return std::string();
  if (result == move_result::name_taken) {
    // The numbered names taken, from one reading of the directory, not one failed
    // move each.
    std::set<std::string> taken;
    const size_t name_start = directory_part_length(backup_path);
    if (auto names = disk.list_directory(directory_of(backup_path)))
      taken.insert(names->begin(), names->end());
    const std::string name = backup_path.substr(name_start);
    for (int n = 1; n < most_backups; ++n) {
      if (taken.count(backup_name(name, n)) != 0) continue;
      tried = backup_name(backup_path, n);
      result = disk.move_no_replace(old_path, tried);  // made before, as above
      if (result == move_result::moved) return tried;
      if (result == move_result::missing) return std::string();
      if (result != move_result::name_taken) break;
    }
  }
  messages.add(message_kind::cannot_make_backup, old_path, tried, kind);
  return std::nullopt;
}

bool conversion::commit(run_messages& messages) {
  // Every new file is whole: the moves, for the next run to complete should this
  // one be killed among them.
  if (stop_requested_ && stop_requested_()) return false;
  // A run that names nothing and moves nothing (a re-run with every scheme file
  // there) has nothing to journal.
  const bool moves =
      std::any_of(files_.begin(), files_.end(),
                  [](const new_file& f) { return !f.skipped && !f.file.in_place(); }) ||
      std::any_of(backups_.begin(), backups_.end(),
                  [&](const backup& b) { return disk_.entry_exists(b.old_path); });
  if (records_ && moves && !write_journal(messages)) return false;
  for (backup& b : backups_) {
    std::optional<std::string> moved =
        backup_old_file(disk_, b.old_path, b.backup_path, b.kind, messages);
    if (!moved) return false;
    if (moved->empty()) continue;  // no old file to keep
    b.moved_to = std::move(*moved);
    note({plan_action::kind::move, b.old_path, b.moved_to});
  }
  // The names that must be free first: a file that arrived there meanwhile fails
  // the run before any given output is replaced.
  for (arrival how : {arrival::free_name, arrival::replace}) {
    for (new_file& f : files_) {
      if (f.role == file_role::scheme || !f.file.arrives(how)) continue;
      if (f.file.commit()) continue;
      report_cannot_create(f, messages);
      return false;
    }
  }
  for (new_file& f : files_) {
    if (f.role != file_role::scheme || f.skipped) continue;
    if (f.file.commit()) continue;
    report_cannot_create(f, messages);
    // Marked skipped in the journal before its temporary file goes, so that a kill
    // now leaves a journal that names only what is there to name.
    f.skipped = true;
    if (journal_on_disk_) {
      const std::string temporary = f.file.temporary_path();
      auto& entries = journal_.entries;
      entries.erase(std::remove_if(entries.begin(), entries.end(),
                                   [&](const journal_entry& e) { return e.from == temporary; }),
                    entries.end());
      rewrite_journal(journal_record::direction::forward);
    }
    f.file.take_back();
  }
  committed_ = true;
  for (new_file& f : files_) f.file.keep();
  // The new names, and the backups' names, on the disk before the run says it is
  // done. The conversion stands already: not even a lack of memory may undo it now.
  try {
    std::set<std::string> directories;
    for (const new_file& f : files_)
      if (!f.skipped && !f.file.in_place()) directories.insert(directory_of(f.file.path()));
    for (const backup& b : backups_)
      if (!b.moved_to.empty()) directories.insert(directory_of(b.moved_to));
    for (const std::string& dir : directories) disk_.flush_directory(dir);
  } catch (...) {
  }
  // The run is complete: nothing is left for a next run to mend. A record that
  // cannot go now (not even for lack of memory) is cleared by the next run.
  try {
    if (journal_written_) disk_.remove_file(journal_path_);
    if (intent_written_ && temporaries_gone()) disk_.remove_file(intent_path_);
  } catch (...) {
  }
  return true;
}

void conversion::undo() noexcept {
  if (committed_) return;
  // Once the journal is on the disk it first says "back", so that a kill during the
  // undo leaves a record of which way to go. Where it cannot say so, nothing is
  // taken back: every new file is whole, and the journal says "forward", so the next
  // run completes the conversion.
  if (journal_on_disk_) {
    bool turned = false;
    try {
      turned = rewrite_journal(journal_record::direction::back);
    } catch (...) {
    }
    if (!turned) {
      committed_ = true;
      for (new_file& f : files_) f.file.keep();
      return;
    }
  }
  for (auto f = files_.rbegin(); f != files_.rend(); ++f) f->file.take_back();
  // Never over a file another run put there meanwhile: an old file that cannot go
  // back stays whole at its backup name. On Windows a path allocates on its way to
  // the system; an undo that meets no memory leaves the rest to the next run. The
  // journal goes last: were this undo cut short, the next run finds some new file
  // gone and takes the rest back too.
  try {
    for (auto b = backups_.rbegin(); b != backups_.rend(); ++b)
      if (!b->moved_to.empty()) disk_.move_no_replace(b->moved_to, b->old_path);
    if (!made_directory_.empty()) disk_.remove_directory(made_directory_);
    if (journal_written_) disk_.remove_file(journal_path_);
    // A temporary file that would not go stays named in the intent, for the next run.
    if (intent_written_ && temporaries_gone()) disk_.remove_file(intent_path_);
  } catch (...) {
  }
  committed_ = true;
}
