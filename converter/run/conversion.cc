#include "converter/run/conversion.h"

#include <algorithm>

#include "converter/run/journal_executor.h"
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

// Whether both files hold the same bytes; none when either cannot be read.
std::optional<bool> same_bytes(disk_interface& disk, const std::string& a, const std::string& b) {
  std::unique_ptr<input_file> first = disk.open_read(a), second = disk.open_read(b);
  if (!first || !second) return std::nullopt;
  std::istream &x = first->stream(), &y = second->stream();
  char one[4096], other[4096];
  for (;;) {
    x.read(one, sizeof one);
    y.read(other, sizeof other);
    if (first->failed() || second->failed()) return std::nullopt;
    if (x.gcount() != y.gcount() || !std::equal(one, one + x.gcount(), other)) return false;
    if (x.gcount() < static_cast<std::streamsize>(sizeof one)) return true;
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
      parts_(std::move(parts)) {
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
    // An old file the system will not tell of may be there all the same.
    const file_status old = disk_.stat(b.old_path, false);
    if (!old.known()) {
      messages.add(message_kind::cannot_read, b.old_path);
      return false;
    }
    if (old.kind == file_kind::missing) continue;  // nothing to keep
    std::optional<std::string> chosen = free_backup_name(disk_, b.backup_path);
    if (!chosen) {
      messages.add(message_kind::cannot_make_backup, b.old_path, b.backup_path, b.kind);
      return false;
    }
    b.chosen = std::move(*chosen);
  }
  return true;
}

bool conversion::announce_planned(const std::vector<std::string>& later, run_messages& messages) {
  if (!records_) return true;
  std::vector<std::string> names;
  for (new_file& f : files_)
    if (!f.skipped && !f.superseded && f.intent_slot == ~size_t{0})
      names.push_back(f.file.planned_temporary());
  for (const std::string& path : later) {
    const unsigned long long part = parts_ ? parts_(0) : 0u;
    announced_parts_[path] = part;
    names.push_back(temporary_name(planned_target(disk_, path, true), process_id_, part));
  }
  bool named = false;
  for (const std::string& temporary : names) {
    // Only where it can be made: in a directory that is there, or in the configuration
    // directory's colors/ about to be made. Only a name that looks free.
    const file_status dir = disk_.stat(directory_of(temporary), true);
    const bool in_config = name_in_config_dir(records_->config_dir, temporary).has_value();
    if (!dir.known() ||
        (dir.kind != file_kind::directory && !(in_config && dir.kind == file_kind::missing)))
      continue;
    const file_status there = disk_.stat(temporary, false);
    if (!there.known() || there.kind != file_kind::missing) continue;
    recorded_name name;
    if (!locate(temporary, name, messages)) return false;
    intent_.files.push_back(std::move(name));
    temporaries_.push_back(temporary);
    named = true;
  }
  if (!named) return true;
  intent_.places = *places_;
  intent_written_ = true;
  return write_record(
      intent_path_, [&](output_stream& out) { write_intent_record(out, intent_); }, messages);
}

bool conversion::record_temporary(new_file& f, const std::string& temporary,
                                  run_messages& messages) {
  // Named already, with the others: nothing to write again.
  if (f.intent_slot == ~size_t{0}) {
    for (size_t i = 0; i < temporaries_.size(); ++i) {
      if (temporaries_[i] != temporary) continue;
      f.intent_slot = i;
      return true;
    }
  } else if (temporaries_[f.intent_slot] == temporary) {
    return true;
  }
  // Where there is no directory (nothing, or a file) nothing can be made: the
  // creation fails as the disk says, and there is nothing to record.
  const file_status dir = disk_.stat(directory_of(temporary), true);
  if (!dir.unknown && dir.kind != file_kind::directory) return true;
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
  const auto announced = announced_parts_.find(f.file.path());
  if (announced != announced_parts_.end()) {
    f.file.use_first_part(announced->second);
    announced_parts_.erase(announced);
  }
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
    case begin_result::unanswered:
      // Whether a file of the user's is at its name, the system would not say: it
      // cannot be kept, so it is not written over.
      messages.add(message_kind::cannot_read, f.file.path());
      return stage_result::failed;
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
  // One new file a path: a later one for the name of an earlier (two schemes of one
  // name, one path for both outputs) takes its place, with the later bytes, as the
  // order of writing leaves them. A device is written each time.
  if (!f.file.in_place()) {
    // Its own target looked at once, when first compared: nothing has moved since.
    std::optional<std::optional<file_id>> target;
    for (new_file& earlier : files_) {
      if (&earlier == &f) break;
      if (earlier.superseded || earlier.file.in_place() || !same_target(earlier, f, target))
        continue;
      earlier.file.take_back();
      earlier.superseded = true;
    }
  }
  // A scheme file that already holds these bytes is left as it is, its time and
  // identity too.
  if (f.role == file_role::scheme && f.file.replaces()) {
    // A file of the user's that cannot be compared is not written over.
    const std::optional<bool> same = same_bytes(disk_, f.file.temporary_path(), f.file.path());
    if (!same) {
      messages.add(message_kind::cannot_read, f.file.path());
      return stage_result::failed;
    }
    if (!*same) return stage_result::written;
    f.file.take_back();
    f.skipped = true;
    f.decided = plan_action::kind::keep;
    return stage_result::kept;
  }
  return stage_result::written;
}

bool conversion::same_target(const new_file& a, const new_file& b,
                             std::optional<std::optional<file_id>>& b_target) {
  if (a.file.path() == b.file.path() || disk_.same_entry(a.file.path(), b.file.path())) return true;
  if (!b_target) b_target = disk_.file_identity(b.file.path());
  if (!*b_target) return false;  // nothing there yet: no file two names share
  return disk_.file_identity(a.file.path()) == *b_target;
}

bool conversion::plan_scheme_backups(run_messages& messages) {
  for (new_file& f : files_) {
    // Not a file a link at the scheme's name leads to: the link is the user's way of
    // keeping it elsewhere, and it is written there, in place, as before.
    if (f.role != file_role::scheme || f.skipped || f.superseded || !f.file.replaces() ||
        f.file.path() != f.shown)
      continue;
    const file_status there = disk_.stat(f.file.path(), false);
    if (!there.known()) {
      messages.add(message_kind::cannot_read, f.file.path());
      return false;
    }
    if (there.kind != file_kind::regular) continue;
    add_backup(f.file.path(), scheme_backup_path(f.file.path()), "color scheme");
    f.file.arrive_at_emptied_name();
  }
  return true;
}

void conversion::add_backup(std::string old_path, std::string backup_path, const char* kind) {
  backups_.push_back({std::move(old_path), std::move(backup_path), kind, {}, {}});
}

bool conversion::build_journal(std::vector<journal_step>& steps, run_messages& messages) {
  journal_ = journal_record{};
  journal_.whose = journal_record::owner::conversion;
  steps.clear();
  step_backup_.clear();
  step_file_.clear();
  const auto add = [&](journal_entry e, std::string from, std::string to, journal_step::is what,
                       const backup* b, const new_file* f) {
    journal_step s{journal_.entries.size(), std::move(from), std::move(to), what};
    s.replacing = e.how == journal_entry::kind::replace;
    journal_.entries.push_back(std::move(e));
    steps.push_back(std::move(s));
    step_backup_.push_back(b);
    step_file_.push_back(f);
  };
  const auto name = [&](const std::string& path, recorded_name& recorded) {
    if (records_) return locate(path, recorded, messages);
    recorded = {0, path};  // no journal is kept: the names are this run's alone
    return true;
  };
  bool backup_directory = false;
  for (backup& b : backups_) {
    b.step = ~size_t{0};
    const file_status old = disk_.stat(b.old_path, false);
    if (!old.known()) {
      messages.add(message_kind::cannot_read, b.old_path);
      return false;
    }
    if (old.kind == file_kind::missing || b.chosen.empty()) continue;
    // A scheme file's backups have a directory of their own, made before the first.
    const std::string dir = directory_of(b.chosen);
    if (records_ && !backup_directory &&
        name_in_config_dir(records_->config_dir, b.chosen).value_or("").rfind("colors.bak/", 0) ==
            0) {
      backup_directory = true;
      const file_status there = disk_.stat(dir, false);
      if (!there.known()) {
        messages.add(message_kind::cannot_read, dir);
        return false;
      }
      if (there.kind != file_kind::directory) {
        journal_entry e;
        e.how = journal_entry::kind::directory;
        e.to = "colors.bak";
        add(std::move(e), {}, dir, journal_step::is::directory, &b, nullptr);
      }
    }
    recorded_name from, to;
    if (!name(b.old_path, from) || !name(b.chosen, to)) return false;
    b.step = steps.size();
    add({journal_entry::kind::move, from.place, from.name, to.name, old.id, std::nullopt, {}},
        b.old_path, b.chosen, journal_step::is::old_file, &b, nullptr);
  }
  // The new files: those that arrive at a free name first, then those that replace a
  // file, which nothing brings back, last.
  // Each looked at once; what is there decides which kind of step it is.
  std::vector<std::pair<new_file*, file_status>> arrivals, replaces;
  for (new_file& f : files_) {
    if (f.skipped || f.superseded || f.file.in_place() || f.file.temporary_path().empty()) continue;
    const file_status there = disk_.stat(f.file.path(), false);
    if (!there.known()) {
      messages.add(message_kind::cannot_read, f.file.path());
      return false;
    }
    // A free name is emptied by the backups before the file arrives.
    const bool replacing = f.file.arrives(arrival::replace) && there.kind != file_kind::missing;
    (replacing ? replaces : arrivals).emplace_back(&f, there);
  }
  for (const auto* group : {&arrivals, &replaces}) {
    for (const auto& [f, there] : *group) {
      recorded_name from, to;
      if (!name(f->file.temporary_path(), from) || !name(f->file.path(), to)) return false;
      journal_entry e{journal_entry::kind::move, from.place,   from.name, to.name,
                      f->file.identity(),        std::nullopt, {}};
      if (group == &replaces) {
        // What it replaces, by identity: only that file is replaced.
        e.how = journal_entry::kind::replace;
        e.replaced = there.id;
      }
      f->step = steps.size();
      add(std::move(e), f->file.temporary_path(), f->file.path(), journal_step::is::new_file,
          nullptr, f);
    }
  }
  if (places_) journal_.places = *places_;
  return true;
}

void conversion::tell_failure(size_t step, step_failure why, const std::string& at,
                              run_messages& messages) {
  if (why == step_failure::unanswered) {
    messages.add(message_kind::cannot_read, at);
  } else if (const new_file* f = step_file_[step]) {
    report_cannot_write(*f, messages);  // its bytes could not take their name
  } else if (const backup* b = step_backup_[step]) {
    messages.add(message_kind::cannot_make_backup, b->old_path, b->chosen, b->kind);
  }
}

void conversion::note_what_stands(bool stands) {
  const auto there = [&](size_t step) {
    return executor_ && step < executor_->steps().size() && executor_->at_destination(step);
  };
  const std::vector<journal_step> none;
  const std::vector<journal_step>& steps = executor_ ? executor_->steps() : none;
  for (size_t i = 0; i < steps.size(); ++i) {
    // The backups in their order, colors.bak/ as it is made for the first of its own.
    if (steps[i].what == journal_step::is::new_file || !there(i)) continue;
    if (steps[i].what == journal_step::is::directory)
      note({plan_action::kind::make_directory, steps[i].to});
    else
      note({plan_action::kind::move, steps[i].from, steps[i].to});
  }
  if (!stands) return;
  const auto named = [&](const new_file& f) {
    return !f.skipped && !f.superseded && (f.file.in_place() || there(f.step));
  };
  for (arrival how : {arrival::free_name, arrival::replace})
    for (const new_file& f : files_)
      if (f.role != file_role::scheme && f.file.arrives(how) && named(f))
        note({plan_action::kind::write, f.shown, f.file.path(), f.file.in_place()});
  if (!made_directory_.empty()) note({plan_action::kind::make_directory, made_directory_});
  for (const scheme_entry& s : schemes_) {
    if (s.file == nullptr)
      note(*s.decided);
    else if (s.file->superseded)
      continue;
    else if (s.file->skipped)
      note({s.file->decided, s.file->shown});
    else if (named(*s.file))
      note({plan_action::kind::write, s.file->shown, s.file->file.path(), s.file->file.in_place()});
  }
}

bool conversion::commit(run_messages& messages) {
  // Every new file is whole: the moves, for the next run to complete should this
  // one be killed among them.
  if (stop_requested_ && stop_requested_()) return false;
  phase_ = phase::written;
  std::vector<journal_step> steps;
  if (!plan_scheme_backups(messages) || !choose_backup_names(messages) ||
      !build_journal(steps, messages))
    return false;
  // A run that names nothing and moves nothing (a re-run with every scheme file
  // there) has nothing to journal.
  const bool journaled = records_ && !steps.empty();
  executor_.emplace(disk_, records_ ? records_->config_dir : std::string(),
                    journaled ? journal_path_ : std::string(), journal_);
  executor_->use_steps(std::move(steps));
  executor_->tell_failures_with([this](const journal_step& s, step_failure why, bool forward,
                                       const std::string& at, run_messages& told) {
    // On the way back, the executor itself says where a file stays.
    if (forward || why == step_failure::unanswered)
      tell_failure(&s - executor_->steps().data(), why, at, told);
  });
  if (journaled) {
    journal_written_ = true;  // from here on an undo removes it, whatever is there
    if (!executor_->begin(messages)) return false;
    // The record of the last conversion, while the journal still stands for this run,
    // flushed with the names: should it not be written, the journal stays, and the
    // next run's mending writes it.
    executor_->record_before_flushing([this](run_messages& told) {
      std::vector<std::string> made = directories_made(journal_);
      if (!made_directory_.empty())
        if (std::optional<std::string> colors =
                name_in_config_dir(records_->config_dir, made_directory_))
          made.insert(made.begin(), *colors);
      return record_completed_run(disk_, records_->config_dir, journal_, told, made, nullptr, true);
    });
  }
  phase_ = phase::forward;
  switch (executor_->run(messages)) {
    case journal_executor::state::done:
      break;
    case journal_executor::state::stuck_forward:
      // Past the point of no return, or unable to say "back": the journal stays for
      // the next run, which completes the rest; every file stays.
      phase_ = phase::done;
      for (new_file& f : files_) f.file.keep();
      note_what_stands(true);
      return false;
    case journal_executor::state::undone:
    case journal_executor::state::stuck_back:
      // Taken back, or as far as it could be: a file left where it went is in the
      // plan; a journal that stays says back, for the next run to finish.
      journal_written_ = false;  // the executor removed it, or keeps it saying back
      phase_ = phase::back;
      take_back_files();
      note_what_stands(false);
      return false;
    case journal_executor::state::ready:
      return false;
  }
  phase_ = phase::named;
  for (new_file& f : files_) f.file.keep();
  note_what_stands(true);
  // The run is complete: nothing is left for a next run to mend. A record that
  // cannot go now (not even for lack of memory) is cleared by the next run.
  try {
    if (journaled) executor_->finish();
    if (intent_written_ && temporaries_gone()) disk_.remove_file(intent_path_);
  } catch (...) {
  }
  phase_ = phase::done;
  return true;
}

void conversion::take_back_files() noexcept {
  for (auto f = files_.rbegin(); f != files_.rend(); ++f) f->file.take_back();
  // On Windows a path allocates on its way to the system; an undo that meets no
  // memory leaves the rest to the next run.
  try {
    if (!made_directory_.empty()) disk_.remove_directory(made_directory_);
    if (journal_written_) disk_.remove_file(journal_path_);
    // A temporary file that would not go stays named in the intent, for the next run.
    if (intent_written_ && temporaries_gone()) disk_.remove_file(intent_path_);
  } catch (...) {
  }
}

void conversion::undo() noexcept {
  if (phase_ == phase::named || phase_ == phase::done || phase_ == phase::back) return;
  // Once the steps have begun, the executor alone takes them back: a way out in the
  // middle of them (it catches what it meets) leaves the journal saying forward,
  // every new file whole, for the next run to complete.
  if (phase_ == phase::forward) {
    for (new_file& f : files_) f.file.keep();
    phase_ = phase::done;
    return;
  }
  phase_ = phase::back;
  take_back_files();
}
