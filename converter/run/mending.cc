#include "converter/run/mending.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter/run/last_conversion.h"
#include "converter/run/record_files.h"
#include "converter/run/run_names.h"
#include "converter/run/run_records.h"
#include "platform/native_path.h"

namespace {

// Removes a file, and tells the plan when it went.
bool remove_noted(disk_interface& disk, const std::string& path, run_plan* plan) {
  if (!disk.remove_file(path)) return false;
  if (plan) plan->push_back({plan_action::kind::remove, path});
  return true;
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

// One journal entry, its names as paths, checked to be a step a run takes: an old
// file (kelprc, kelpinfo, or a scheme file kept before it is replaced) to a backup
// name of its own, or a new file from its temporary name to a name the converter
// does not keep.
struct step {
  const journal_entry& entry;
  std::string from, to;
  bool old_file;
  bool replaced_later = false;  // a later step of the journal replaces its result
};

std::optional<step> as_step(const journal_entry& e, const recorded_paths& paths) {
  std::optional<std::string> from = paths.path(e.place, e.from), to = paths.path(e.place, e.to);
  if (!from || !to) return std::nullopt;
  if (is_backup_entry(e) || is_restore_entry(e))
    return step{e, std::move(*from), std::move(*to), true};
  const std::string_view last = std::string_view(*to).substr(directory_part_length(*to));
  // The new kelprc and kelpinfo arrive where the backups made room: never a replace.
  const bool old_name =
      e.place == 0 && (same_file_name(e.to, "kelprc") || same_file_name(e.to, "kelpinfo"));
  if ((e.place == 0 && is_kept_name(e.to)) || (old_name && e.how == journal_entry::kind::replace) ||
      is_temporary_name(last) || !is_temporary_of(*from, *to))
    return std::nullopt;
  return step{e, std::move(*from), std::move(*to), false};
}

// The two ends of a step, as they stand now. False, after the message, when the
// system will not tell.
struct ends {
  file_status from, to;
  bool source, result;  // the recorded file is at `from`, at `to`
};

bool look_at(disk_interface& disk, const step& s, ends& now, run_messages& messages) {
  now.from = disk.stat(s.from, false);
  now.to = disk.stat(s.to, false);
  for (const auto& [status, path] : {std::pair{&now.from, &s.from}, std::pair{&now.to, &s.to}}) {
    if (!status->known()) {
      messages.add(message_kind::cannot_read, *path);
      return false;
    }
  }
  const auto holds = [&](const file_status& status) {
    return status.kind != file_kind::missing && status.id == s.entry.id &&
           (s.old_file || status.kind == file_kind::regular);
  };
  now.source = holds(now.from);
  now.result = holds(now.to);
  return true;
}

// Completes one step of a killed run that was naming its files: only while the
// recorded file is at its source, and its destination free (a move) or holding the
// recorded file (a replace). Done already when the file is at its destination.
bool complete(disk_interface& disk, const std::string& journal, const step& s,
              run_messages& messages, run_plan* plan) {
  ends now;
  if (!look_at(disk, s, now, messages)) return false;
  if (now.result) return true;
  if (!now.source && s.replaced_later && now.from.kind == file_kind::missing) return true;
  if (!now.source) {
    messages.add(message_kind::cannot_mend, journal, s.from);
    return false;
  }
  const journal_entry& e = s.entry;
  bool named = false;
  if (e.how == journal_entry::kind::replace) {
    const bool expected = e.replaced ? now.to.kind != file_kind::missing && now.to.id == *e.replaced
                                     : now.to.kind == file_kind::missing;
    if (!expected) {
      messages.add(message_kind::cannot_mend, journal, s.to);
      return false;
    }
    named = disk.replace_file(s.from, s.to);
  } else if (now.to.kind == file_kind::missing) {
    // A scheme file's backups have a directory of their own, which the killed run
    // may not have made yet.
    const std::string dir = directory_of(s.to);
    if (s.old_file && !disk.is_directory(dir) && disk.make_directory(dir) && plan)
      plan->push_back({plan_action::kind::make_directory, dir});
    named = disk.move_no_replace(s.from, s.to) == move_result::moved;
  } else if (!s.old_file && now.to.kind == file_kind::link && !disk.exists(s.to)) {
    named = disk.replace_file(s.from, s.to);  // a dangling link holds no file to keep
  } else {
    messages.add(message_kind::cannot_mend, journal, s.to);
    return false;
  }
  if (!named) {
    messages.add(message_kind::cannot_complete_killed_run, s.from, s.to);
    return false;
  }
  if (plan) {
    if (s.old_file)
      plan->push_back({plan_action::kind::move, s.from, s.to});
    else
      plan->push_back({plan_action::kind::complete, s.to});
  }
  return true;
}

// Takes back one step of a killed run that was undoing itself: a new file leaves
// the name it took (its temporary name, if still there, goes with the intent); an
// old file comes back from its backup to a free name. A replace cannot be taken
// back: what it replaced is gone, and the new file stays, whole.
bool take_back(disk_interface& disk, const std::string& journal, const step& s,
               run_messages& messages, run_plan* plan) {
  if (s.entry.how == journal_entry::kind::replace) return true;
  ends now;
  if (!look_at(disk, s, now, messages)) return false;
  if (!s.old_file) {
    if (now.result && !remove_noted(disk, s.to, plan)) {
      messages.add(message_kind::cannot_complete_killed_run, s.to, s.from);
      return false;
    }
    return true;
  }
  if (now.source) return true;  // it never moved
  if (!now.result || now.from.kind != file_kind::missing) {
    messages.add(message_kind::cannot_mend, journal, now.result ? s.from : s.to);
    return false;
  }
  if (disk.move_no_replace(s.to, s.from) != move_result::moved) {
    messages.add(message_kind::cannot_complete_killed_run, s.to, s.from);
    return false;
  }
  if (plan) plan->push_back({plan_action::kind::move, s.to, s.from});
  return true;
}

}  // namespace

bool mend_killed_run(disk_interface& disk, const config_paths& p, run_messages& messages,
                     run_plan* plan) {
  const std::string journal_path = journal_record_path(p.config_dir);
  const std::string intent_path = intent_record_path(p.config_dir);

  // Every record looked at, and every name in it checked, before anything changes:
  // a record that is not the run's own, or names a place no run writes, stops the
  // run with nothing changed.
  const std::string last_path = last_record_path(p.config_dir);
  bool fresh_journal = false, fresh_intent = false, fresh_last = false;
  std::optional<journal_record> journal;
  std::optional<intent_record> intent;
  if (!fresh_record_is_ours(disk, journal_path, fresh_journal, messages) ||
      !fresh_record_is_ours(disk, intent_path, fresh_intent, messages) ||
      !fresh_record_is_ours(disk, last_path, fresh_last, messages) ||
      !read_record_file(disk, journal_path, p.config_dir, read_journal_record, journal, messages) ||
      !read_record_file(disk, intent_path, p.config_dir, read_intent_record, intent, messages))
    return false;
  std::vector<step> steps;
  if (journal) {
    const recorded_paths paths(p.config_dir, journal_path, journal->places);
    if (!paths.hold(disk, messages)) return false;
    for (const journal_entry& e : journal->entries) {
      std::optional<step> s = as_step(e, paths);
      if (!s) {
        messages.add(message_kind::cannot_mend, journal_path, e.to);
        return false;
      }
      steps.push_back(std::move(*s));
    }
    // Two schemes of one name: the later replaces the earlier's new file.
    std::map<std::string, size_t> last_to;
    for (size_t i = 0; i < steps.size(); ++i) {
      const auto earlier = last_to.find(steps[i].to);
      if (earlier != last_to.end() && steps[i].entry.how == journal_entry::kind::replace &&
          steps[i].entry.replaced == steps[earlier->second].entry.id)
        steps[earlier->second].replaced_later = true;
      last_to[steps[i].to] = i;
    }
  }
  std::vector<std::string> temporaries;
  if (intent) {
    const recorded_paths paths(p.config_dir, intent_path, intent->places);
    if (!paths.hold(disk, messages)) return false;
    for (const recorded_name& file : intent->files) {
      std::optional<std::string> path = paths.path(file.place, file.name);
      if (!path ||
          !is_temporary_name(std::string_view(*path).substr(directory_part_length(*path)))) {
        messages.add(message_kind::cannot_mend, intent_path, file.name);
        return false;
      }
      temporaries.push_back(std::move(*path));
    }
  }
  for (const auto& [fresh, record] :
       {std::pair{fresh_journal, &journal_path}, std::pair{fresh_intent, &intent_path},
        std::pair{fresh_last, &last_path}}) {
    if (fresh) remove_noted(disk, fresh_record_path(*record), plan);
  }

  if (journal) {
    // Every checked step it can; then, when one could not be taken, the run stops
    // with the first message, and the records stay for the next run.
    run_messages failures;
    if (journal->way == journal_record::direction::forward) {
      for (const step& s : steps) complete(disk, journal_path, s, failures, plan);
      // The record of the last conversion, as the killed run would have left it.
      if (failures.list().empty())
        record_completed_run(disk, p.config_dir, *journal, failures, {}, plan);
    } else {
      for (auto s = steps.rbegin(); s != steps.rend(); ++s)
        take_back(disk, journal_path, *s, failures, plan);
    }
    if (!failures.list().empty()) {
      messages.add(failures.list().front());
      return false;
    }
    remove_noted(disk, journal_path, plan);
  }

  if (intent) {
    // Exactly the files it names, where they are this user's regular files.
    bool all_gone = true;
    for (const std::string& temp : temporaries) {
      const file_status there = disk.stat(temp, false);
      if (there.unknown) {
        messages.add(message_kind::cannot_read, temp);
        return false;
      }
      if (there.kind != file_kind::regular || !there.owned) continue;  // none, or not its
      if (!remove_noted(disk, temp, plan)) all_gone = false;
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
