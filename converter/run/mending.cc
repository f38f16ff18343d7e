#include "converter/run/mending.h"

#include <optional>

#include "converter/run/conversion.h"
#include "converter/run/pending_file.h"
#include "converter/run/run_names.h"
#include "converter/run/run_records.h"
#include "platform/native_path.h"

namespace {

bool same_directory(disk_interface& disk, const std::string& a, const std::string& b) {
  const file_status da = disk.stat(a, true), db = disk.stat(b, true);
  return da.kind == file_kind::directory && db.kind == file_kind::directory && da.id == db.id;
}

// The directories whose temporary files this run may remove.
bool directory_in_scope(disk_interface& disk, const mending_scope& scope, const std::string& dir) {
  // colors/ may not be there yet: by its name too.
  if (dir == scope.paths.config_dir || dir == scope.paths.colors_dir ||
      same_directory(disk, dir, scope.paths.config_dir) ||
      same_directory(disk, dir, scope.paths.colors_dir))
    return true;
  for (const std::string& output : scope.given_outputs)
    if (same_directory(disk, dir, directory_of(output))) return true;
  return false;
}

// A file a journal may name as a move's end: one this run could write itself.
bool destination_in_scope(disk_interface& disk, const mending_scope& scope,
                          const std::string& path) {
  const config_paths& p = scope.paths;
  if (path == p.kelprc_path || path == p.kelpinfo_path) return true;
  const size_t dir = directory_part_length(path);
  if (dir > 0 && same_directory(disk, directory_of(path), p.colors_dir) &&
      is_plain_file_name(std::string_view(path).substr(dir)) &&
      !is_temporary_name(std::string_view(path).substr(dir)))
    return true;
  for (const std::string& output : scope.given_outputs)
    if (path == output) return true;
  return false;
}

bool entry_in_scope(disk_interface& disk, const mending_scope& scope, const journal_entry& e) {
  const config_paths& p = scope.paths;
  if (e.how == journal_entry::kind::backup)
    return (e.from == p.kelprc_path && e.to == p.kelprc_backup_path) ||
           (e.from == p.kelpinfo_path && e.to == p.kelpinfo_backup_path);
  return destination_in_scope(disk, scope, e.to) && is_temporary_of(e.from, e.to);
}

void report_ignored(const std::string& record, const std::string& what, run_messages& messages) {
  messages.add(message_kind::ignored_record, record, what);
}

// Completes one move of a killed run, when it is still to be done.
bool complete(disk_interface& disk, const config_paths& paths, const std::string& journal,
              const journal_entry& e, run_messages& messages) {
  switch (e.how) {
    case journal_entry::kind::backup: {
      // Still to do while the old file is at its name: not a new file named since.
      const file_status there = disk.stat(e.from, false);
      if (there.kind == file_kind::missing || there.id != e.id) return true;
      const char* kind = e.from == paths.kelpinfo_path ? "kelpinfo" : "kelprc";
      return backup_old_file(disk, e.from, e.to, kind, messages).has_value();
    }
    case journal_entry::kind::free_name:
    case journal_entry::kind::replace: {
      // Only the file the killed run made moves: by its identity, checked first.
      const file_status temp = disk.stat(e.from, false);
      if (temp.unknown) {
        messages.add(message_kind::cannot_read, e.from);
        return false;
      }
      if (temp.kind == file_kind::missing) return true;  // named already, or skipped
      if (temp.kind != file_kind::regular || temp.id != e.id) {
        messages.add(message_kind::cannot_mend, journal, e.from);
        return false;
      }
      if (e.how == journal_entry::kind::replace) {
        if (disk.replace_file(e.from, e.to)) return true;
        break;
      }
      move_result moved = disk.move_no_replace(e.from, e.to);
      // A dangling link holds no file to keep.
      if (moved == move_result::name_taken && !disk.exists(e.to) && disk.replace_file(e.from, e.to))
        return true;
      if (moved == move_result::moved) return true;
      break;
    }
  }
  messages.add(message_kind::cannot_complete_killed_run, e.from, e.to);
  return false;
}

// The new file a name or replace entry moves is still there: at its temporary name,
// or already at its own.
bool new_file_there(disk_interface& disk, const journal_entry& e) {
  const file_status temp = disk.stat(e.from, false), named = disk.stat(e.to, false);
  return (temp.kind == file_kind::regular && temp.id == e.id) ||
         (named.kind == file_kind::regular && named.id == e.id);
}

// Removes a file, and tells the plan when it went.
bool remove_noted(disk_interface& disk, const std::string& path, run_plan* plan) {
  if (!disk.remove_file(path)) return false;
  if (plan) plan->push_back({plan_action::kind::remove, path});
  return true;
}

// Takes back one move of a killed run that was undoing itself: its new file leaves a
// name the backups emptied, and an old file comes back from its backup (found by
// identity among NAME.bak, NAME.bak.N), never over anything.
void take_back(disk_interface& disk, const journal_entry& e, run_plan* plan) {
  switch (e.how) {
    case journal_entry::kind::backup: {
      if (disk.entry_exists(e.from)) return;
      const std::string dir = directory_of(e.to);
      std::optional<std::vector<std::string>> names = disk.list_directory(dir);
      if (!names) return;
      const std::string prefix = e.to.substr(0, directory_part_length(e.to));
      const std::string base = e.to.substr(prefix.size());
      for (const std::string& name : *names) {
        if (!is_backup_name(name, base)) continue;
        const file_status there = disk.stat(prefix + name, false);
        if (there.kind != file_kind::missing && there.id == e.id) {
          if (disk.move_no_replace(prefix + name, e.from) == move_result::moved && plan)
            plan->push_back({plan_action::kind::move, prefix + name, e.from});
          return;
        }
      }
      return;
    }
    case journal_entry::kind::free_name: {
      const file_status named = disk.stat(e.to, false);
      if (named.kind == file_kind::regular && named.id == e.id) remove_noted(disk, e.to, plan);
      return;
    }
    case journal_entry::kind::replace:
      return;  // what it replaced is gone: the new file stays, whole
  }
}

// Removes the regular files of temporary shape of `process_id` in `dir`: what an
// intent of the first format names.
void remove_temporary_files(disk_interface& disk, const std::string& dir, unsigned long process_id,
                            run_plan* plan) {
  std::optional<std::vector<std::string>> names = disk.list_directory(dir);
  if (!names) return;
  std::string prefix = dir + "/";
  to_native_separators(prefix);
  for (const std::string& name : *names) {
    unsigned long pid;
    if (!is_temporary_name(name, &pid) || pid != process_id) continue;
    const std::string path = prefix + name;
    if (disk.stat(path, false).kind == file_kind::regular) remove_noted(disk, path, plan);
  }
}

// Reads the record at `path` into `record` (none when there is none). False, after
// the message, when something is there that is not a whole record this user wrote:
// a link, a FIFO, a directory, another user's file, a torn or unreadable record. The
// run then stops and changes nothing: such a record is never followed, and one that
// may yet mend the killed run stays for the user to look at.
template <typename Record>
bool read_record(disk_interface& disk, const std::string& path,
                 std::optional<Record> (*parse)(std::istream&), std::optional<Record>& record,
                 run_messages& messages) {
  disk_interface::own_file own = disk.open_own_file(path);
  if (own.status == disk_interface::own_file_status::missing) return true;
  if (own.file) record = parse(own.file->stream());
  if (own.file && !own.file->failed() && record) return true;
  record.reset();
  messages.add(message_kind::cannot_read, path);
  return false;
}

// A record a killed run was writing under its fresh name, and had not renamed: to
// be removed by that exact name when it is this user's regular file. False, after
// the message, when something else is there; true with nothing to remove.
bool fresh_record_is_ours(disk_interface& disk, const std::string& record, bool& there,
                          run_messages& messages) {
  const std::string fresh = fresh_record_path(record);
  const file_status status = disk.stat(fresh, false);
  there = status.kind != file_kind::missing || status.unknown;
  if (!there || (status.kind == file_kind::regular && status.owned)) return true;
  messages.add(message_kind::cannot_read, fresh);
  return false;
}

}  // namespace

bool mend_killed_run(disk_interface& disk, const mending_scope& scope, run_messages& messages,
                     run_plan* plan) {
  const config_paths& p = scope.paths;
  const std::string journal_path = journal_record_path(p.config_dir);
  const std::string intent_path = intent_record_path(p.config_dir);

  // Every record looked at before anything changes: one that is not the run's own
  // stops the run with nothing changed.
  bool fresh_journal = false, fresh_intent = false;
  std::optional<journal_record> journal;
  std::optional<intent_record> intent;
  if (!fresh_record_is_ours(disk, journal_path, fresh_journal, messages) ||
      !fresh_record_is_ours(disk, intent_path, fresh_intent, messages) ||
      !read_record(disk, journal_path, read_journal_record, journal, messages) ||
      !read_record(disk, intent_path, read_intent_record, intent, messages))
    return false;
  for (const auto& [fresh, record] :
       {std::pair{fresh_journal, &journal_path}, std::pair{fresh_intent, &intent_path}}) {
    if (fresh) remove_noted(disk, fresh_record_path(*record), plan);
  }

  if (journal) {
    std::vector<journal_entry> accepted;
    for (const journal_entry& e : journal->entries) {
      if (entry_in_scope(disk, scope, e))
        accepted.push_back(e);
      else
        report_ignored(journal_path, e.to, messages);
    }
    // The journal says which way: forward, the killed run was naming its new files
    // and its conversion is completed; back, it was undoing itself and that is
    // finished. A journal of the first format says neither: every new file still
    // there means forward.
    bool forward = journal->way == journal_record::direction::forward;
    if (journal->way == journal_record::direction::unknown) {
      forward = true;
      for (const journal_entry& e : accepted)
        if (e.how != journal_entry::kind::backup && !new_file_there(disk, e)) forward = false;
    }
    if (forward) {
      // Every checked move it can; then, when one could not be made, the run stops
      // with the first message, and the records stay for the next run.
      run_messages failures;
      for (const journal_entry& e : accepted) {
        if (!complete(disk, p, journal_path, e, failures)) continue;
        if (plan && e.how != journal_entry::kind::backup)
          plan->push_back({plan_action::kind::complete, e.to});
      }
      if (!failures.list().empty()) {
        messages.add(failures.list().front());
        return false;
      }
    } else {
      for (auto e = accepted.rbegin(); e != accepted.rend(); ++e) take_back(disk, *e, plan);
    }
    remove_noted(disk, journal_path, plan);
  }

  if (intent) {
    // Exactly the files it names, where they are this user's regular files; an intent
    // of the first format, the files of its process's shape in its directories.
    bool all_gone = true;
    for (const std::string& temp : intent->files) {
      if (!directory_in_scope(disk, scope, directory_of(temp))) {
        report_ignored(intent_path, temp, messages);
        continue;
      }
      const file_status there = disk.stat(temp, false);
      if (there.kind != file_kind::regular || !there.owned) continue;  // none, or not its
      if (!remove_noted(disk, temp, plan)) all_gone = false;
    }
    for (const std::string& dir : intent->directories) {
      if (directory_in_scope(disk, scope, dir))
        remove_temporary_files(disk, dir, intent->process_id, plan);
      else
        report_ignored(intent_path, dir, messages);
    }
    // One that would not go: the record stays, and the run does not convert over it.
    if (!all_gone) {
      messages.add(message_kind::cannot_mend, intent_path, intent_path);
      return false;
    }
    remove_noted(disk, intent_path, plan);
  }

  return true;
}
