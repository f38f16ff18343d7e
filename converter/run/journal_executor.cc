#include "converter/run/journal_executor.h"

#include <optional>
#include <set>

#include "converter/run/last_conversion.h"
#include "converter/run/record_files.h"
#include "converter/run/run_names.h"
#include "platform/native_path.h"

namespace {

constexpr int most_numbered_attempts = 100;

std::string last_name(const std::string& path) { return path.substr(directory_part_length(path)); }

// The first of the numbered names of an old file's step, as the journal names it:
// its backup (NAME.bak), or where a restore sets it aside (NAME.converted). None
// for a step whose destination is no numbered name (a backup coming back).
std::optional<std::string> numbered_base(const journal_entry& e) {
  constexpr std::string_view colors = "colors/";
  const bool scheme = e.place == 0 && e.from.compare(0, colors.size(), colors) == 0;
  const std::string in_backups = scheme ? "colors.bak/" + e.from.substr(colors.size()) : e.from;
  if (is_backup_entry(e)) return in_backups + ".bak";
  if (is_set_aside(e.from, e.to)) return in_backups + ".converted";
  return std::nullopt;
}

// The recorded name `name` with its last part made that of `path`.
std::string renamed(const std::string& name, const std::string& path) {
  const size_t slash = name.rfind('/');
  return (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + last_name(path);
}

}  // namespace

journal_executor::journal_executor(disk_interface& disk, const std::string& config_dir,
                                   std::string journal_path, journal_record& journal)
    : disk_(disk),
      config_dir_(config_dir),
      journal_path_(std::move(journal_path)),
      journal_(journal),
      tell_failure_([this](const journal_step& s, step_failure why, bool, const std::string& at,
                           run_messages& messages) {
        if (why == step_failure::unanswered)
          messages.add(message_kind::cannot_read, at);
        else if (why == step_failure::mismatch)
          messages.add(message_kind::cannot_mend, journal_path_, at);
        else
          messages.add(message_kind::cannot_complete_killed_run, s.from, s.to);
      }) {}

bool journal_executor::check(run_messages& messages) {
  const recorded_paths paths(config_dir_, journal_path_, journal_.places);
  steps_.clear();
  for (size_t i = 0; i < journal_.entries.size(); ++i) {
    const journal_entry& e = journal_.entries[i];
    const auto refuse = [&] {
      messages.add(message_kind::cannot_mend, journal_path_, e.to);
      return false;
    };
    if (e.how == journal_entry::kind::directory) {
      // Only the two directories a run makes in the configuration directory.
      if (e.place != 0 || !(e.to == "colors" || e.to == "colors.bak")) return refuse();
      steps_.push_back({i, {}, in_config_dir(config_dir_, e.to), journal_step::is::directory});
      continue;
    }
    std::optional<std::string> from = paths.path(e.place, e.from), to = paths.path(e.place, e.to);
    if (!from || !to) return refuse();
    if (e.how == journal_entry::kind::move && (is_backup_entry(e) || is_restore_entry(e))) {
      steps_.push_back({i, std::move(*from), std::move(*to), journal_step::is::old_file});
      continue;
    }
    // A new file from its temporary name to a name the converter does not keep. The
    // new kelprc and kelpinfo arrive where the backups made room: never a replace.
    const bool old_name =
        e.place == 0 && (same_file_name(e.to, "kelprc") || same_file_name(e.to, "kelpinfo"));
    if ((e.place == 0 && is_kept_name(e.to)) ||
        (old_name && e.how == journal_entry::kind::replace) || is_temporary_name(last_name(*to)) ||
        !is_temporary_of(*from, *to))
      return refuse();
    journal_step s{i, std::move(*from), std::move(*to), journal_step::is::new_file};
    s.replacing = e.how == journal_entry::kind::replace;
    steps_.push_back(std::move(s));
  }
  at_destination_.assign(steps_.size(), false);
  return true;
}

void journal_executor::use_steps(std::vector<journal_step> steps) {
  steps_ = std::move(steps);
  at_destination_.assign(steps_.size(), false);
}

bool journal_executor::put_journal(run_messages& messages) {
  if (journal_path_.empty()) return true;
  return write_record_file(
      disk_, journal_path_, [&](output_stream& out) { write_journal_record(out, journal_); },
      messages);
}

bool journal_executor::begin(run_messages& messages) {
  journal_.way = journal_record::direction::forward;
  return put_journal(messages);
}

void journal_executor::fail(const journal_step& s, step_failure why, bool forward,
                            const std::string& at, run_messages& messages) {
  tell_failure_(s, why, forward, at, messages);
}

journal_executor::taken journal_executor::forward(size_t index, run_messages& messages) {
  journal_step& s = steps_[index];
  journal_entry& e = journal_.entries[s.entry];
  if (s.what == journal_step::is::directory) {
    // Never through a link: a directory of its own, or none yet.
    const file_status there = disk_.stat(s.to, false);
    if (!there.known())
      return fail(s, step_failure::unanswered, true, s.to, messages), taken::failed;
    if (there.kind == file_kind::directory) return at_destination_[index] = true, taken::done;
    if (there.kind != file_kind::missing)
      return fail(s, step_failure::mismatch, true, s.to, messages), taken::failed;
    if (!disk_.make_directory(s.to))
      return fail(s, step_failure::operation, true, s.to, messages), taken::failed;
    at_destination_[index] = true;
    if (tell_step_) tell_step_(s, true);
    return taken::done;
  }
  std::vector<std::string> tried;
  for (int attempt = 0; attempt < most_numbered_attempts; ++attempt) {
    const file_status from = disk_.stat(s.from, false), to = disk_.stat(s.to, false);
    for (const auto& [status, path] : {std::pair{&from, &s.from}, std::pair{&to, &s.to}})
      if (!status->known())
        return fail(s, step_failure::unanswered, true, *path, messages), taken::failed;
    const auto holds = [&](const file_status& status) {
      return status.kind != file_kind::missing && status.id == e.id &&
             (s.what == journal_step::is::old_file || status.kind == file_kind::regular);
    };
    if (holds(to)) return at_destination_[index] = true, taken::done;
    if (!holds(from)) return fail(s, step_failure::mismatch, true, s.from, messages), taken::failed;
    bool moved = false;
    if (s.replaces()) {
      const bool expected = e.replaced ? to.kind != file_kind::missing && to.id == *e.replaced
                                       : to.kind == file_kind::missing;
      if (!expected) return fail(s, step_failure::mismatch, true, s.to, messages), taken::failed;
      moved = disk_.replace_file(s.from, s.to);
    } else if (to.kind == file_kind::missing) {
      const move_result result = disk_.move_no_replace(s.from, s.to);
      if (result != move_result::name_taken) {
        moved = result == move_result::moved;
      } else {
        continue;  // taken meanwhile: looked at again
      }
    } else if (s.what == journal_step::is::new_file && to.kind == file_kind::link &&
               !disk_.exists(s.to)) {
      moved = disk_.replace_file(s.from, s.to);  // a dangling link holds no file to keep
    } else {
      const std::optional<std::string> base =
          s.what == journal_step::is::old_file ? numbered_base(e) : std::nullopt;
      if (!base) return fail(s, step_failure::mismatch, true, s.to, messages), taken::failed;
      // Taken since the plan: the next free number, on the disk before the move.
      tried.push_back(s.to);
      const std::optional<std::string> next = free_backup_name(
          disk_, s.to.substr(0, directory_part_length(s.to)) + last_name(*base), tried);
      if (!next)
        return fail(s, step_failure::unanswered, true, directory_of(s.to), messages), taken::failed;
      e.to = renamed(e.to, *next);
      s.to = *next;
      if (!put_journal(messages)) return taken::failed;
      continue;
    }
    if (!moved) return fail(s, step_failure::operation, true, s.to, messages), taken::failed;
    at_destination_[index] = true;
    if (tell_step_) tell_step_(s, true);
    return taken::done;
  }
  fail(s, step_failure::operation, true, s.to, messages);
  return taken::failed;
}

journal_executor::taken journal_executor::back(size_t index, run_messages& messages) {
  const journal_step& s = steps_[index];
  const journal_entry& e = journal_.entries[s.entry];
  const auto left = [&](const std::string& at, const std::string& belongs) {
    messages.add(message_kind::cannot_take_back, at, belongs);
    return taken::failed;
  };
  if (s.what == journal_step::is::directory) {
    // Made for the files moved into it, now gone again: removed once empty. One that
    // holds anything (the user's, or files left) stays.
    const std::optional<std::vector<std::string>> inside = disk_.list_directory(s.to);
    if (inside && inside->empty() && disk_.stat(s.to, false).kind == file_kind::directory &&
        disk_.remove_directory(s.to)) {
      at_destination_[index] = false;
      if (tell_step_) tell_step_(s, false);
    }
    return taken::done;
  }
  // A replace is never taken back (invariant 4): what it replaced is gone.
  if (s.replaces()) return taken::done;
  const file_status from = disk_.stat(s.from, false), to = disk_.stat(s.to, false);
  for (const auto& [status, path] : {std::pair{&from, &s.from}, std::pair{&to, &s.to}}) {
    if (!status->known()) {
      fail(s, step_failure::unanswered, false, *path, messages);
      return s.what == journal_step::is::old_file ? left(s.to, s.from) : left(s.to, {});
    }
  }
  const auto holds = [&](const file_status& status) {
    return status.kind != file_kind::missing && status.id == e.id &&
           (s.what == journal_step::is::old_file || status.kind == file_kind::regular);
  };
  if (s.what == journal_step::is::new_file) {
    // It leaves the name it took; its temporary name, if still there, goes with the
    // intent record.
    if (!holds(to)) return at_destination_[index] = false, taken::done;
    if (!disk_.remove_file(s.to)) return left(s.to, {});
    at_destination_[index] = false;
    if (tell_step_) tell_step_(s, false);
    return taken::done;
  }
  if (holds(from)) return at_destination_[index] = false, taken::done;  // it never moved
  // Not at its destination either: never moved there (its source was taken by
  // another file), or moved on since by someone else. Nothing of the run's to bring back.
  if (!holds(to)) return at_destination_[index] = false, taken::done;
  if (from.kind != file_kind::missing) {
    fail(s, step_failure::mismatch, false, s.from, messages);
    return left(s.to, s.from);
  }
  if (disk_.move_no_replace(s.to, s.from) != move_result::moved) return left(s.to, s.from);
  at_destination_[index] = false;
  if (tell_step_) tell_step_(s, false);
  return taken::done;
}

journal_executor::state journal_executor::go_back(run_messages& messages) {
  bool whole = true;
  for (size_t i = steps_.size(); i-- > 0;) {
    try {
      if (back(i, messages) == taken::failed) whole = false;
    } catch (...) {
      whole = false;  // out of memory on the way: the next run finishes it
    }
  }
  if (!whole) return state_ = state::stuck_back;
  try {
    if (!journal_path_.empty() && !disk_.remove_file(journal_path_))
      return state_ = state::stuck_back;
  } catch (...) {
    return state_ = state::stuck_back;
  }
  return state_ = state::undone;
}

journal_executor::state journal_executor::run(run_messages& messages) {
  if (journal_.way == journal_record::direction::back) return go_back(messages);
  bool replaced = false;  // once a replace is taken, only forward (invariant 4)
  for (size_t i = 0; i < steps_.size(); ++i) {
    taken result = taken::failed;
    try {
      result = forward(i, messages);
    } catch (...) {
      messages.add(message_kind::not_enough_memory, {});
    }
    if (result == taken::done) {
      replaced = replaced || (steps_[i].replaces() && at_destination_[i]);
      continue;
    }
    if (replaced) return state_ = state::stuck_forward;
    // Back, the journal saying so first; where it cannot, the journal still says
    // forward, and the next run completes the steps instead.
    journal_.way = journal_record::direction::back;
    run_messages unreported;  // the step's failure is the one to tell
    bool turned = false;
    try {
      turned = put_journal(unreported);
    } catch (...) {
    }
    if (!turned) {
      journal_.way = journal_record::direction::forward;
      return state_ = state::stuck_forward;
    }
    // Every step, not only those before this one: a killed run whose journal is
    // mended may have taken steps after the one that fails now; a step never taken
    // is found at its source and left.
    return go_back(messages);
  }
  // The record of the run, beside the names it records.
  if (record_) {
    bool recorded = false;
    try {
      recorded = record_(messages);
    } catch (...) {
      messages.add(message_kind::not_enough_memory, {});
    }
    if (!recorded) return state_ = state::stuck_forward;
  }
  // Every name given: on the disk before the run says it is done (invariant 5).
  std::set<std::string> directories;
  if (record_) directories.insert(config_dir_);
  for (const journal_step& s : steps_) {
    if (!s.from.empty()) directories.insert(directory_of(s.from));
    directories.insert(directory_of(s.to));
  }
  for (const std::string& dir : directories) {
    bool flushed = false;
    try {
      // One the record's writing removed (a colors directory a restore emptied) is
      // gone with its names: its parent's flush holds that.
      if (record_ && dir != config_dir_) {
        const file_status there = disk_.stat(dir, false);
        if (there.known() && there.kind == file_kind::missing) continue;
      }
      flushed = disk_.flush_directory(dir);
    } catch (...) {
      messages.add(message_kind::not_enough_memory, {});
      return state_ = state::stuck_forward;
    }
    if (!flushed) {
      messages.add(message_kind::cannot_write_record, dir);
      return state_ = state::stuck_forward;
    }
  }
  return state_ = state::done;
}

bool journal_executor::finish() {
  if (journal_path_.empty()) return true;
  try {
    return disk_.remove_file(journal_path_);
  } catch (...) {
    return false;
  }
}

std::vector<std::string> directories_made(const journal_record& journal) {
  std::vector<std::string> made;
  for (const journal_entry& e : journal.entries)
    if (e.how == journal_entry::kind::directory && e.place == 0) made.push_back(e.to);
  return made;
}
