#include "converter/run/restoring.h"

#include <algorithm>
#include <optional>
#include <set>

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
bool plan_moves(disk_interface& disk, const std::string& config_dir, const journal_record& record,
                const recorded_paths& paths, std::vector<planned_move>& moves,
                std::vector<std::string>* report, run_messages& messages) {
  const std::string last = last_record_path(config_dir);
  const auto known = [&](const file_status& status, const std::string& path) {
    if (!status.known()) messages.add(message_kind::cannot_read, path);
    return status.known();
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
      report->push_back("\"" + *at + "\" replaced a file that was not kept");
    const file_status there = disk.stat(*at, false);
    if (!known(there, *at)) return false;
    if (there.kind == file_kind::missing) continue;  // the user removed it since
    // The file the conversion left at the name is the last it wrote there; another
    // (an editor's save) goes aside all the same, and the user hears of it.
    const journal_entry* left = &e;
    for (const journal_entry& later : record.entries)
      if (!is_backup_entry(later) && later.place == e.place && later.to == e.to) left = &later;
    if (there.id != left->id && report)
      report->push_back("\"" + *at + "\" is not the file the conversion wrote: saved since?");
    // The same file, edited in place since: its size or time tells.
    else if (left->wrote && report &&
             (there.size != left->wrote->size || there.modified != left->wrote->modified))
      report->push_back("\"" + *at + "\" was changed since the conversion wrote it");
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
    if (!returned.insert(*name).second) continue;
    const file_status kept = disk.stat(*backup, false), there = disk.stat(*name, false);
    if (!known(kept, *backup) || !known(there, *name)) return false;
    if (kept.kind == file_kind::missing || kept.id != e.id) {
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
                             const std::optional<journal_record>& record, run_messages& messages,
                             run_plan* plan, std::vector<std::string>* report) {
  if (!record) {
    messages.add(message_kind::cannot_restore_unrecorded, config_dir);
    return false;
  }
  if (record->way == journal_record::direction::back) {
    if (report) report->push_back("nothing to restore");
    return true;
  }
  const std::string last = last_record_path(config_dir);
  const recorded_paths paths(config_dir, last, record->places);
  if (!paths.hold(disk, messages)) return false;
  std::vector<planned_move> moves;
  if (!plan_moves(disk, config_dir, *record, paths, moves, report, messages)) return false;

  // The moves in a journal before the first: a restore killed on its way is
  // completed, or taken back, by the next run.
  const std::string journal_path = journal_record_path(config_dir);
  journal_record journal;
  journal.places = record->places;
  for (const planned_move& m : moves) journal.entries.push_back(m.entry);
  const auto put_journal = [&](run_messages& told) {
    return write_record_file(
        disk, journal_path, [&](output_stream& out) { write_journal_record(out, journal); }, told);
  };
  if (!moves.empty() && !put_journal(messages)) return false;

  const size_t plan_start = plan ? plan->size() : 0;
  size_t done = 0;
  for (const planned_move& m : moves) {
    // A scheme file's set-aside name is in colors.bak/, a backup's way back in
    // colors/: either may be missing by now.
    const std::string dir = directory_of(m.to);
    if (!disk.is_directory(dir) && disk.make_directory(dir) && plan)
      plan->push_back({plan_action::kind::make_directory, dir});
    if (disk.move_no_replace(m.from, m.to) != move_result::moved) break;
    if (plan) plan->push_back({plan_action::kind::move, m.from, m.to});
    ++done;
  }
  if (done < moves.size()) {
    const planned_move& failed = moves[done];
    if (failed.aside)
      messages.add(message_kind::cannot_restore_set_aside, failed.from, failed.to);
    else
      messages.add(message_kind::cannot_restore_taken, failed.to);
    // Taken back, the journal saying so first; where it cannot, the next run's
    // mending completes the restore instead.
    journal.way = journal_record::direction::back;
    run_messages unreported;
    if (!put_journal(unreported)) return false;
    bool all_back = true;
    while (done > 0) {
      const planned_move& m = moves[--done];
      all_back = disk.move_no_replace(m.to, m.from) == move_result::moved && all_back;
    }
    if (all_back) {
      disk.remove_file(journal_path);
      if (plan) plan->erase(plan->begin() + static_cast<std::ptrdiff_t>(plan_start), plan->end());
    }
    return false;
  }
  // On the disk, then marked restored, before the journal that stands for it goes;
  // should the mark not be made, the next run's mending makes it.
  std::set<std::string> directories;
  for (const planned_move& m : moves) {
    directories.insert(directory_of(m.from));
    directories.insert(directory_of(m.to));
  }
  bool flushed = true;
  for (const std::string& dir : directories) flushed = disk.flush_directory(dir) && flushed;
  run_messages unreported;
  if (flushed && mark_last_conversion_restored(disk, config_dir, unreported, plan) &&
      !moves.empty())
    disk.remove_file(journal_path);
  return true;
}
