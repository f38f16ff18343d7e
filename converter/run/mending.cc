#include "converter/run/mending.h"

#include <optional>
#include <string>
#include <vector>

#include "converter/run/journal_executor.h"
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

// Every message of a failed mending, in order: the step that failed, then where each
// file it could not take back is.
void tell_all(const run_messages& failures, run_messages& messages) {
  for (const run_message& m : failures.list()) messages.add(m);
  if (failures.list().empty()) messages.add(message_kind::not_enough_memory, {});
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
  std::optional<journal_executor> executor;
  if (journal) {
    const recorded_paths paths(p.config_dir, journal_path, journal->places);
    if (!paths.hold(disk, messages)) return false;
    executor.emplace(disk, p.config_dir, journal_path, *journal);
    if (!executor->check(messages)) return false;
    if (plan) {
      executor->tell_steps_to([plan](const journal_step& s, bool forward) {
        using is = journal_step::is;
        if (s.what == is::directory)
          plan->push_back(
              {forward ? plan_action::kind::make_directory : plan_action::kind::remove, s.to});
        else if (s.what == is::old_file)
          plan->push_back(forward ? plan_action{plan_action::kind::move, s.from, s.to}
                                  : plan_action{plan_action::kind::move, s.to, s.from});
        else
          plan->push_back(
              {forward ? plan_action::kind::complete : plan_action::kind::remove, s.to});
      });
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

  // The journal run on in its own direction. A killed undo finished is the mending
  // done; a completion that had to turn back has failed, its message out, and only
  // the killed run's temporary files are left to remove.
  bool mended = true;
  if (journal) {
    const bool was_back = journal->way == journal_record::direction::back;
    run_messages failures;
    // The record of the last conversion, as the killed run would have left it,
    // flushed with the names.
    if (!was_back)
      executor->record_before_flushing([&](run_messages& told) {
        return record_completed_run(disk, p.config_dir, *journal, told, directories_made(*journal),
                                    plan, true);
      });
    switch (executor->run(failures)) {
      case journal_executor::state::done:
        if (executor->finish() && plan) plan->push_back({plan_action::kind::remove, journal_path});
        break;
      case journal_executor::state::undone:
        if (plan) plan->push_back({plan_action::kind::remove, journal_path});
        if (!was_back) {
          tell_all(failures, messages);
          mended = false;
        }
        break;
      default:
        tell_all(failures, messages);
        return false;
    }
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

  return mended;
}
