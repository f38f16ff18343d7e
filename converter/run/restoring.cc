#include "converter/run/restoring.h"

#include <algorithm>
#include <optional>
#include <set>

#include "converter/run/journal_executor.h"
#include "converter/run/last_conversion.h"
#include "converter/run/record_files.h"
#include "converter/run/run_names.h"
#include "platform/native_path.h"

namespace {

// One move of the restore: its paths, and its entry as the journal names it.
struct planned_move {
  std::string from, to;
  journal_entry entry;
  bool aside;  // a file the conversion wrote, set aside; else a backup coming back
};

// How the journal names `path`, a file in the place `place`.
std::string recorded_as(const std::string& config_dir, size_t place, const std::string& path) {
  if (place == 0) return name_in_config_dir(config_dir, path).value_or(path);
  return path.substr(directory_part_length(path));
}

// Plans every move, looking at each file once; false after the message when the
// restore cannot be exact.
bool plan_moves(disk_interface& disk, const std::string& config_dir,
                const conversion_record& record, const recorded_paths& paths,
                std::vector<planned_move>& moves, std::vector<report_entry>* report,
                run_messages& messages) {
  const std::string last = last_record_path(config_dir);
  const auto known = [&](const file_status& status, const std::string& path) {
    if (!status.known()) messages.add(message_kind::cannot_read, path);
    return status.known();
  };
  // The record read as what a conversion writes, before anything is looked at: a
  // name the converter keeps is never set aside, and a new kelprc or kelpinfo goes
  // aside only with the old file to bring back (or none having been there).
  for (const journal_entry& e : record.entries) {
    if (is_backup_entry(e)) continue;
    const std::string shown = paths.path(e.place, e.to).value_or(e.to);
    if (e.place == 0 && is_kept_name(e.to)) {
      messages.add(message_kind::cannot_restore_bad_record, last, shown);
      return false;
    }
    if (e.place != 0 || !(same_file_name(e.to, "kelprc") || same_file_name(e.to, "kelpinfo")))
      continue;
    const bool backed_up =
        std::any_of(record.entries.begin(), record.entries.end(),
                    [&](const journal_entry& b) { return is_backup_entry(b) && b.from == e.to; });
    const bool fresh = record.says_fresh && std::find(record.fresh.begin(), record.fresh.end(),
                                                      e.to) != record.fresh.end();
    if (!backed_up && !fresh) {
      messages.add(message_kind::cannot_restore_no_backup, last, shown);
      return false;
    }
  }
  // A backup the user moved back to its name by hand (gone from its backup name,
  // its file at the name it came from): already restored, and the file there is
  // the user's, not one to set aside.
  std::vector<file_id> back_by_hand;
  for (const journal_entry& e : record.entries) {
    if (!is_backup_entry(e)) continue;
    const std::optional<std::string> name = paths.path(0, e.from), backup = paths.path(0, e.to);
    if (!name || !backup) continue;
    const file_status kept = disk.stat(*backup, false), there = disk.stat(*name, false);
    if (kept.known() && kept.kind == file_kind::missing && there.known() &&
        there.kind != file_kind::missing && there.id == e.id)
      back_by_hand.push_back(e.id);
  }
  const auto came_back = [&](const file_id& id) {
    return std::find(back_by_hand.begin(), back_by_hand.end(), id) != back_by_hand.end();
  };
  std::vector<file_id> written;  // the conversion's own files
  for (const journal_entry& e : record.entries)
    if (!is_backup_entry(e)) written.push_back(e.id);
  std::set<std::string> set_aside;  // the names that hold no file once the asides are done
  std::vector<std::string> destinations;
  for (const journal_entry& e : record.entries) {
    if (is_backup_entry(e)) continue;
    const std::optional<std::string> at = paths.path(e.place, e.to);
    if (!at) {
      messages.add(message_kind::cannot_mend, last, e.to);
      return false;
    }
    if (!set_aside.insert(*at).second) continue;  // a name written twice goes aside once
    if (e.how == journal_entry::kind::replace && e.replaced &&
        std::find(written.begin(), written.end(), *e.replaced) == written.end() && report)
      report->push_back({*at, std::nullopt, "replaced_unkept", *at,
                         "replaced a file that was not kept",
                         "\"" + *at + "\" replaced a file that was not kept"});
    const file_status there = disk.stat(*at, false);
    if (!known(there, *at)) return false;
    // The user removed it since, or put the old file back there by hand.
    if (there.kind == file_kind::missing || came_back(there.id)) continue;
    // The file the conversion left at the name is the last it wrote there; another
    // (an editor's save) goes aside all the same, and the user hears of it.
    const journal_entry* left = &e;
    for (const journal_entry& later : record.entries)
      if (!is_backup_entry(later) && later.place == e.place && later.to == e.to) left = &later;
    // Outside the configuration directory only the very file the conversion wrote
    // goes aside: any other there now is not the restore's to move.
    if (e.place != 0 && (there.kind != file_kind::regular || there.id != left->id ||
                         (left->wrote && (there.size != left->wrote->size ||
                                          there.modified != left->wrote->modified)))) {
      messages.add(message_kind::cannot_restore_taken, *at);
      return false;
    }
    if (there.id != left->id && report)
      report->push_back({*at, std::nullopt, "saved_since", *at,
                         "is not the file the conversion wrote: saved since?",
                         "\"" + *at + "\" is not the file the conversion wrote: saved since?"});
    // The same file, edited in place since: its size or time tells.
    else if (left->wrote && report &&
             (there.size != left->wrote->size || there.modified != left->wrote->modified))
      report->push_back({*at, std::nullopt, "changed_since", *at,
                         "was changed since the conversion wrote it",
                         "\"" + *at + "\" was changed since the conversion wrote it"});
    const std::optional<std::string> aside =
        free_backup_name(disk, set_aside_path(*at), destinations);
    if (!aside) {
      messages.add(message_kind::cannot_restore_set_aside, *at, set_aside_path(*at));
      return false;
    }
    destinations.push_back(*aside);
    moves.push_back({*at, *aside,
                     journal_entry{journal_entry::kind::move,
                                   e.place,
                                   e.to,
                                   recorded_as(config_dir, e.place, *aside),
                                   there.id,
                                   std::nullopt,
                                   {}},
                     true});
  }
  std::set<std::string> returned;
  for (const journal_entry& e : record.entries) {
    if (!is_backup_entry(e)) continue;
    const std::optional<std::string> name = paths.path(0, e.from), backup = paths.path(0, e.to);
    if (!name || !backup) {
      messages.add(message_kind::cannot_mend, last, e.to);
      return false;
    }
    // The first backup of a name holds the file from before the conversion; a later
    // one (of a run after it) stays where it is.
    if (!returned.insert(*name).second || came_back(e.id)) continue;
    const file_status kept = disk.stat(*backup, false), there = disk.stat(*name, false);
    if (!known(kept, *backup) || !known(there, *name)) return false;
    if (kept.kind == file_kind::missing) {
      messages.add(message_kind::cannot_restore_backup_gone, *backup);
      return false;
    }
    if (kept.id != e.id) {
      messages.add(message_kind::cannot_restore_not_its_backup, *backup);
      return false;
    }
    if (there.kind != file_kind::missing && set_aside.count(*name) == 0) {
      messages.add(message_kind::cannot_restore_taken, *name);
      return false;
    }
    moves.push_back(
        {*backup, *name,
         journal_entry{journal_entry::kind::move, 0, e.to, e.from, e.id, std::nullopt, {}}, false});
  }
  return true;
}

}  // namespace

bool restore_last_conversion(disk_interface& disk, const std::string& config_dir,
                             const std::optional<conversion_record>& record, run_messages& messages,
                             run_plan* plan, std::vector<report_entry>* report) {
  if (!record) {
    messages.add(message_kind::cannot_restore_unrecorded, config_dir);
    return false;
  }
  if (record->restored) {
    if (report)
      report->push_back({{}, std::nullopt, "nothing_to_restore", {}, {}, "nothing to restore"});
    return true;
  }
  const std::string last = last_record_path(config_dir);
  const recorded_paths paths(config_dir, last, record->places);
  if (!paths.hold(disk, messages)) return false;
  std::vector<planned_move> moves;
  if (!plan_moves(disk, config_dir, *record, paths, moves, report, messages)) return false;
  // Gone back by hand already, as the manual says how: only the record is behind.
  if (moves.empty() && report)
    report->push_back({{}, std::nullopt, "nothing_to_restore", {}, {}, "nothing to restore"});

  // The moves in a journal before the first, a directory they move into made as a
  // step of its own: a restore killed on its way is completed, or taken back, by the
  // next run's mending. colors.bak/ is used only as a directory of its own.
  const std::string journal_path = journal_record_path(config_dir);
  journal_record journal;
  journal.whose = journal_record::owner::restore;
  journal.places = record->places;
  std::vector<journal_step> steps;
  std::vector<const planned_move*> step_move;
  std::set<std::string> to_make;
  for (const planned_move& m : moves) {
    const std::string dir = directory_of(m.to);
    const std::optional<std::string> dir_name = name_in_config_dir(config_dir, dir);
    if (dir_name && (*dir_name == "colors" || *dir_name == "colors.bak") && !to_make.count(dir)) {
      const file_status there = disk.stat(dir, false);
      if (!there.known()) {
        messages.add(message_kind::cannot_read, dir);
        return false;
      }
      if (there.kind != file_kind::directory && there.kind != file_kind::missing) {
        messages.add(message_kind::cannot_restore_taken, dir);
        return false;
      }
      if (there.kind == file_kind::missing) {
        to_make.insert(dir);
        journal_entry e;
        e.how = journal_entry::kind::directory;
        e.to = *dir_name;
        steps.push_back({journal.entries.size(), {}, dir, journal_step::is::directory});
        step_move.push_back(&m);
        journal.entries.push_back(std::move(e));
      }
    }
    steps.push_back({journal.entries.size(), m.from, m.to, journal_step::is::old_file});
    step_move.push_back(&m);
    journal.entries.push_back(m.entry);
  }
  journal_executor executor(disk, config_dir, moves.empty() ? std::string() : journal_path,
                            journal);
  executor.use_steps(std::move(steps));
  executor.tell_failures_with([&](const journal_step& s, step_failure why, bool forward,
                                  const std::string& at, run_messages& told) {
    const planned_move& m = *step_move[&s - executor.steps().data()];
    if (why == step_failure::unanswered)
      told.add(message_kind::cannot_read, at);
    else if (!forward)
      return;  // on the way back, the executor says where a file stays
    else if (why == step_failure::unanswered)
      told.add(message_kind::cannot_read, at);
    else if (m.aside)
      told.add(message_kind::cannot_restore_set_aside, m.from, m.to);
    else if (why == step_failure::mismatch && at == m.from)
      told.add(message_kind::cannot_restore_not_its_backup, m.from);
    else
      told.add(message_kind::cannot_restore_taken, m.to);
  });
  const size_t plan_start = plan ? plan->size() : 0;
  if (plan) {
    executor.tell_steps_to([plan](const journal_step& s, bool forward) {
      if (!forward) return;
      if (s.what == journal_step::is::directory)
        plan->push_back({plan_action::kind::make_directory, s.to});
      else
        plan->push_back({plan_action::kind::move, s.from, s.to});
    });
  }
  if (!moves.empty() && !executor.begin(messages)) return false;
  // Marked restored before the journal that stands for it goes, and flushed with the
  // moves; should the mark not be made, the journal stays and the next run's mending
  // makes it.
  executor.record_before_flushing([&](run_messages& told) {
    return mark_last_conversion_restored(disk, config_dir, told, plan, true);
  });
  switch (executor.run(messages)) {
    case journal_executor::state::done:
      break;
    case journal_executor::state::undone:
      // Taken back whole: the plan holds nothing of it.
      if (plan) plan->erase(plan->begin() + static_cast<std::ptrdiff_t>(plan_start), plan->end());
      return false;
    default:
      return false;  // the journal stays for the next run, which goes on its way
  }
  executor.finish();
  return true;
}
