#include "converter/run/conversion.h"

#include <algorithm>
#include <map>
#include <set>

#include "converter/run/last_conversion.h"
#include "converter/run/record_files.h"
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

// True when both files hold the same bytes; false when either cannot be read.
bool same_bytes(disk_interface& disk, const std::string& a, const std::string& b) {
  std::unique_ptr<input_file> first = disk.open_read(a), second = disk.open_read(b);
  if (!first || !second) return false;
  std::istream &x = first->stream(), &y = second->stream();
  char one[4096], other[4096];
  for (;;) {
    x.read(one, sizeof one);
    y.read(other, sizeof other);
    if (x.gcount() != y.gcount() || !std::equal(one, one + x.gcount(), other)) return false;
    if (x.gcount() < static_cast<std::streamsize>(sizeof one))
      return !first->failed() && !second->failed();
  }
}

}  // namespace

conversion::conversion(disk_interface& disk, unsigned long process_id,
                       std::optional<record_place> records, std::function<bool()> stop_requested,
                       run_plan* plan, name_part_source parts)
    : disk_(disk),
      process_id_(process_id),
      records_(std::move(records)),
      stop_requested_(std::move(stop_requested)),
      plan_(plan),
      parts_(std::move(parts)),
      plan_start_(plan ? plan->size() : 0) {
  if (records_) {
    intent_path_ = intent_record_path(records_->config_dir);
    journal_path_ = journal_record_path(records_->config_dir);
  }
}

bool conversion::write_record(const std::string& path,
                              const std::function<void(output_stream&)>& write,
                              run_messages& messages) {
  return write_record_file(disk_, path, write, messages);
}

bool conversion::locate(const std::string& path, recorded_name& name, run_messages& messages) {
  const std::string& config_dir = records_->config_dir;
  if (!places_) {
    const file_status dir = disk_.stat(config_dir, true);
    if (!dir.known() || dir.kind != file_kind::directory) {
      messages.add(message_kind::cannot_read, config_dir);
      return false;
    }
    places_ = record_places{dir.id, {}};
  }
  // The run spells every path in the configuration directory from its own name.
  if (std::optional<std::string> in_dir = name_in_config_dir(config_dir, path)) {
    name = {0, std::move(*in_dir)};
    return true;
  }
  const std::string dir = directory_of(path);
  const std::string prefix = path.substr(0, directory_part_length(path));
  const std::string last = path.substr(prefix.size());
  std::vector<outside_place>& outside = places_->outside;
  for (size_t i = 0; i < outside.size(); ++i) {
    if (outside[i].path == prefix) {
      name = {i + 1, last};
      return true;
    }
  }
  const file_status there = disk_.stat(dir, true);
  if (!there.known() || there.kind != file_kind::directory) {
    messages.add(message_kind::cannot_read, dir);
    return false;
  }
  outside.push_back({prefix, there.id});
  name = {outside.size(), last};
  return true;
}

bool conversion::choose_backup_names(run_messages& messages) {
  for (backup& b : backups_) {
    std::optional<std::string> chosen = free_backup_name(disk_, b.backup_path);
    if (!chosen && !disk_.entry_exists(b.old_path)) continue;  // nothing to keep
    if (!chosen) {
      messages.add(message_kind::cannot_make_backup, b.old_path, b.backup_path, b.kind);
      return false;
    }
    b.chosen = std::move(*chosen);
  }
  return true;
}

bool conversion::write_journal(run_messages& messages) {
  journal_.way = journal_record::direction::forward;
  journal_.entries.clear();
  for (const backup& b : backups_) {
    // An old file the system will not tell of may be there all the same: without
    // its entry a kill would leave it unmended, so the run does not go on.
    const file_status old = disk_.stat(b.old_path, false);
    if (!old.known()) {
      messages.add(message_kind::cannot_read, b.old_path);
      return false;
    }
    if (old.kind == file_kind::missing || b.chosen.empty()) continue;
    recorded_name from, to;
    if (!locate(b.old_path, from, messages) || !locate(b.chosen, to, messages)) return false;
    journal_.entries.push_back(
        {journal_entry::kind::move, from.place, from.name, to.name, old.id, std::nullopt, {}});
  }
  std::map<std::pair<size_t, std::string>, file_id> last_to;  // the last file moved to a name
  for (const new_file& f : files_) {
    if (f.skipped || f.file.in_place() || f.file.temporary_path().empty()) continue;
    recorded_name from, to;
    if (!locate(f.file.temporary_path(), from, messages) || !locate(f.file.path(), to, messages))
      return false;
    journal_entry e{journal_entry::kind::move, from.place,   from.name, to.name,
                    f.file.identity(),         std::nullopt, {}};
    if (f.file.arrives(arrival::replace)) {
      // What it replaces, by identity: the mending replaces only that file.
      const file_status there = disk_.stat(f.file.path(), false);
      if (!there.known()) {
        messages.add(message_kind::cannot_read, f.file.path());
        return false;
      }
      e.how = journal_entry::kind::replace;
      if (there.kind != file_kind::missing) e.replaced = there.id;
      // Two schemes of one name: the later replaces the earlier's new file, the
      // one that will be there when it moves.
      const auto earlier = last_to.find({e.place, e.to});
      if (earlier != last_to.end()) e.replaced = earlier->second;
    }
    last_to[{e.place, e.to}] = e.id;
    journal_.entries.push_back(std::move(e));
  }
  journal_.places = *places_;
  journal_written_ = true;  // from here on an undo removes it, whatever is there
  if (!put_journal(messages)) return false;
  phase_ = phase::forward;
  return true;
}

bool conversion::move_to_backup(backup& b, run_messages& messages) {
  constexpr int most_attempts = 100;
  if (b.chosen.empty()) return true;  // there was no old file
  // A scheme file's backups have a directory of their own, made with the first.
  const std::string dir = directory_of(b.chosen);
  if (!disk_.is_directory(dir) && disk_.exists(b.old_path)) {
    made_backup_directory_ = dir;  // before it is made: an undo removes it, once empty
    if (!disk_.make_directory(dir)) {
      made_backup_directory_.clear();
      messages.add(message_kind::cannot_make_backup, b.old_path, b.chosen, b.kind);
      return false;
    }
    note({plan_action::kind::make_directory, dir});
  }
  std::vector<std::string> tried;
  for (int attempt = 0; attempt < most_attempts; ++attempt) {
    // The name is made before the move: nothing may fail between a move and its
    // record.
    std::string target = b.chosen;
    const move_result result = disk_.move_no_replace(b.old_path, target);
    if (result == move_result::moved) {
      b.moved_to.swap(target);
      note({plan_action::kind::move, b.old_path, b.moved_to});
      return true;
    }
    if (result == move_result::missing) return true;  // no old file to keep
    if (result != move_result::name_taken) break;
    // Taken since it was chosen: the next free name, journaled before the move.
    tried.push_back(b.chosen);
    std::optional<std::string> next = free_backup_name(disk_, b.backup_path, tried);
    if (!next) break;
    recorded_name from, to;
    if (!locate(b.old_path, from, messages) || !locate(*next, to, messages)) return false;
    b.chosen = std::move(*next);
    for (journal_entry& e : journal_.entries)
      if (e.how == journal_entry::kind::move && e.place == from.place && e.from == from.name)
        e.to = to.name;
    if (!put_journal(messages)) return false;
  }
  messages.add(message_kind::cannot_make_backup, b.old_path, b.chosen, b.kind);
  return false;
}

bool conversion::put_journal(run_messages& messages) {
  return write_record(
      journal_path_, [&](output_stream& out) { write_journal_record(out, journal_); }, messages);
}

bool conversion::record_temporary(new_file& f, const std::string& temporary,
                                  run_messages& messages) {
  // Where there is no directory nothing can be made: the creation fails as the disk
  // says, and there is nothing to record.
  const file_status dir = disk_.stat(directory_of(temporary), true);
  if (!dir.unknown && dir.kind == file_kind::missing) return true;
  recorded_name name;
  if (!locate(temporary, name, messages)) return false;
  if (f.intent_slot == ~size_t{0}) {
    f.intent_slot = intent_.files.size();
    intent_.files.push_back(std::move(name));
    temporaries_.push_back(temporary);
  } else {
    intent_.files[f.intent_slot] = std::move(name);
    temporaries_[f.intent_slot] = temporary;
  }
  intent_.places = *places_;
  intent_written_ = true;  // from here on an undo removes it, once its files are gone
  return write_record(
      intent_path_, [&](output_stream& out) { write_intent_record(out, intent_); }, messages);
}

bool conversion::temporaries_gone() {
  for (const std::string& temp : temporaries_)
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
  if (disk_.make_directory(path)) return true;  // the plan hears of it with the schemes
  made_directory_.clear();
  messages.add(message_kind::cannot_create_colors_directory, path);
  return false;
}

conversion::new_file& conversion::add_file(std::string target, arrival how, file_role role,
                                           std::string shown, std::string model) {
  new_file& f = files_.emplace_back(disk_, std::move(target), how, process_id_, role,
                                    std::move(shown), std::move(model), parts_);
  if (role == file_role::scheme) schemes_.push_back({std::nullopt, &f});
  return f;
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
      f.decided = plan_action::kind::skip;
      return stage_result::skipped;
    case begin_result::disk_failure:
      // A full disk fails the run whatever the file.
      if (f.role == file_role::scheme)
        report_cannot_write(f, messages);
      else
        report_cannot_create(f, messages);
      return stage_result::failed;
  }
  if (!write(f.file.stream())) return stage_result::failed;
  if (!f.file.finish()) {
    report_cannot_write(f, messages);
    return stage_result::failed;
  }
  // A scheme file that already holds these bytes is left as it is, its time and
  // identity too; not when an earlier scheme of the name is to arrive there first.
  const bool first_to_its_name = staged_names_.insert(f.file.path()).second;
  if (f.role == file_role::scheme && f.file.replaces() && first_to_its_name &&
      same_bytes(disk_, f.file.temporary_path(), f.file.path())) {
    staged_names_.erase(f.file.path());
    f.file.take_back();
    f.skipped = true;
    f.decided = plan_action::kind::keep;
    return stage_result::kept;
  }
  return stage_result::written;
}

void conversion::plan_scheme_backups() {
  std::set<std::string> backed_up;
  for (new_file& f : files_) {
    // Not a file a link at the scheme's name leads to: the link is the user's way of
    // keeping it elsewhere, and it is written there, in place, as before.
    if (f.role != file_role::scheme || f.skipped || !f.file.replaces() ||
        f.file.path() != f.shown || !backed_up.insert(f.file.path()).second ||
        disk_.stat(f.file.path(), false).kind != file_kind::regular)
      continue;
    // The last scheme of the name is the one that stays: holding the bytes there
    // already, it changes nothing in the end, and nothing needs keeping.
    const new_file* last = &f;
    for (const new_file& g : files_)
      if (g.role == file_role::scheme && !g.skipped && g.file.path() == f.file.path()) last = &g;
    if (last != &f && same_bytes(disk_, last->file.temporary_path(), f.file.path())) continue;
    add_backup(f.file.path(), scheme_backup_path(f.file.path()), "color scheme");
    f.file.arrive_at_emptied_name();
  }
}

void conversion::add_backup(std::string old_path, std::string backup_path, const char* kind) {
  backups_.push_back({std::move(old_path), std::move(backup_path), kind, {}, {}});
}

bool conversion::commit(run_messages& messages) {
  // Every new file is whole: the moves, for the next run to complete should this
  // one be killed among them.
  if (stop_requested_ && stop_requested_()) return false;
  phase_ = phase::written;
  plan_scheme_backups();
  // A run that names nothing and moves nothing (a re-run with every scheme file
  // there) has nothing to journal.
  const bool moves =
      std::any_of(files_.begin(), files_.end(),
                  [](const new_file& f) { return !f.skipped && !f.file.in_place(); }) ||
      std::any_of(backups_.begin(), backups_.end(),
                  [&](const backup& b) { return disk_.entry_exists(b.old_path); });
  if (!choose_backup_names(messages)) return false;
  if (records_ && moves && !write_journal(messages)) return false;
  for (backup& b : backups_)
    if (!move_to_backup(b, messages)) return false;
  // Every backup is made. With a journal on the disk the run goes only forward from
  // here: a naming that fails is told, every other file is named all the same, and
  // the journal stays, so that the next run completes the rest (its old files are at
  // their backup names, and a new file may hold an old one's name already).
  // Without one there is no next run to complete it: the first failure is undone.
  run_messages failures;
  const auto failed = [&](const new_file& f) {
    report_cannot_create(f, phase_ == phase::forward ? failures : messages);
    return phase_ != phase::forward;
  };
  // The names that must be free first: a file that arrived there meanwhile fails
  // the run before any given output is replaced.
  // Each file enters the plan once it has its name: the plan holds what happened.
  const auto name = [&](new_file& f) {
    if (f.file.commit()) {
      note({plan_action::kind::write, f.shown, f.file.path(), f.file.in_place()});
      return true;
    }
    return !failed(f);
  };
  for (arrival how : {arrival::free_name, arrival::replace}) {
    for (new_file& f : files_) {
      if (f.role == file_role::scheme || !f.file.arrives(how)) continue;
      if (!name(f)) return false;
    }
  }
  if (!made_directory_.empty()) note({plan_action::kind::make_directory, made_directory_});
  for (const scheme_entry& s : schemes_) {
    if (s.file == nullptr)
      note(*s.decided);
    else if (s.file->skipped)
      note({s.file->decided, s.file->shown});
    else if (!name(*s.file))
      return false;
  }
  phase_ = phase::named;
  for (new_file& f : files_) f.file.keep();
  // The new names, and the backups' names, on the disk before the run says it is
  // done. The conversion stands already: not even a lack of memory may undo it now.
  try {
    std::set<std::string> directories;
    for (const new_file& f : files_)
      if (!f.skipped && !f.file.in_place()) directories.insert(directory_of(f.file.path()));
    for (const backup& b : backups_)
      if (!b.moved_to.empty()) directories.insert(directory_of(b.moved_to));
    for (const std::string& dir : directories)
      if (!disk_.flush_directory(dir) && journal_written_)
        failures.add(message_kind::cannot_write_record, dir);
  } catch (...) {
  }
  // The record of the last conversion, while the journal still stands for this run.
  // The conversion stands either way: should the record not be written (not even
  // for lack of memory), the journal stays, and the next run's mending writes it.
  bool recorded = true;
  if (journal_written_ && failures.list().empty()) {
    try {
      run_messages unreported;
      std::vector<std::string> made;  // for a restore to remove once empty
      for (const std::string* dir : {&made_directory_, &made_backup_directory_}) {
        if (dir->empty()) continue;
        if (std::optional<std::string> made_name = name_in_config_dir(records_->config_dir, *dir))
          made.push_back(*made_name);
      }
      recorded = record_completed_run(disk_, records_->config_dir, journal_, unreported, made);
    } catch (...) {
      recorded = false;
    }
  }
  if (!failures.list().empty()) {
    // The journal and the intent stay for the next run; every file stays.
    messages.add(failures.list().front());
    phase_ = phase::done;
    return false;
  }
  // The run is complete: nothing is left for a next run to mend. A record that
  // cannot go now (not even for lack of memory) is cleared by the next run.
  try {
    if (journal_written_ && recorded) disk_.remove_file(journal_path_);
    if (intent_written_ && recorded && temporaries_gone()) disk_.remove_file(intent_path_);
  } catch (...) {
  }
  phase_ = phase::done;
  return true;
}

void conversion::undo() noexcept {
  if (phase_ == phase::named || phase_ == phase::done || phase_ == phase::back) return;
  // Once the journal is on the disk it first says "back", so that a kill during the
  // undo leaves a record of which way to go. Where it cannot say so, nothing is
  // taken back: every new file is whole, and the journal says "forward", so the next
  // run completes the conversion.
  if (phase_ == phase::forward) {
    bool turned = false;
    try {
      turned = rewrite_journal(journal_record::direction::back);
    } catch (...) {
    }
    if (!turned) {
      phase_ = phase::done;
      for (new_file& f : files_) f.file.keep();
      return;
    }
  }
  phase_ = phase::back;
  for (auto f = files_.rbegin(); f != files_.rend(); ++f) f->file.take_back();
  // The plan holds what happened, and all of it is taken back; an old file that
  // stays at its backup name enters it again below.
  if (plan_) plan_->erase(plan_->begin() + static_cast<std::ptrdiff_t>(plan_start_), plan_->end());
  // Never over a file another run put there meanwhile: an old file that cannot go
  // back stays whole at its backup name. On Windows a path allocates on its way to
  // the system; an undo that meets no memory leaves the rest to the next run. The
  // journal goes last: were this undo cut short, the next run finishes it.
  try {
    for (auto b = backups_.rbegin(); b != backups_.rend(); ++b)
      if (!b->moved_to.empty() &&
          disk_.move_no_replace(b->moved_to, b->old_path) != move_result::moved)
        note({plan_action::kind::move, b->old_path, b->moved_to});
    if (!made_directory_.empty()) disk_.remove_directory(made_directory_);
    if (!made_backup_directory_.empty()) disk_.remove_directory(made_backup_directory_);
    if (journal_written_) disk_.remove_file(journal_path_);
    // A temporary file that would not go stays named in the intent, for the next run.
    if (intent_written_ && temporaries_gone()) disk_.remove_file(intent_path_);
  } catch (...) {
  }
}
