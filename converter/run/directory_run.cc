#include "converter/run/directory_run.h"

#include <sstream>

#include "converter/colors/color_reader.h"
#include "converter/colors/color_writer.h"
#include "converter/config_writer.h"
#include "converter/info_writer.h"
#include "converter/legacy_reader.h"
#include "converter/run/conversion.h"
#include "converter/run/converted_check.h"
#include "converter/run/last_conversion.h"
#include "converter/run/mending.h"
#include "converter/run/old_file.h"
#include "converter/run/restoring.h"
#include "converter/run/run_names.h"
#include "converter/run/staging.h"
#include "converter/settings.h"
#include "platform/native_path.h"
#include "platform/overlay_disk.h"

namespace {

// What every step of a run shares, from the configuration directory on.
struct run_context {
  disk_interface& disk;
  const config_paths& paths;
  const run_hooks& hooks;
  run_outcome* outcome;  // told what the run does, when given
  run_messages& messages;
  std::optional<record_place> records;  // none without a configuration directory

  // The report is printed (--verbose, --json): only then is it made (it grows with
  // the input).
  bool verbose;
  bool previewing;  // on an overlay: the lock is only looked at

  run_plan* plan() const { return outcome ? &outcome->plan : nullptr; }
  reading_watch watch() const { return {hooks.stop_requested, hooks.end_at_once_on_stop}; }
  bool reporting() const { return outcome && verbose; }
  conversion transaction() const {
    return conversion(disk, hooks.process_id, records, hooks.stop_requested, plan(),
                      hooks.temporary_part);
  }
};

// Opens an old kelprc or kelpinfo for the run's readings, unless `reading` holds it
// already (the look at whether the configuration is converted opened it: one open
// of it a run), and reads the values of one key it gives from its start. Nothing
// in `reading` when no file is there. False, after the message, when it cannot be
// read (silently when the run was asked to stop).
bool read_old_values(run_context& run, const std::string& path, converter_settings& settings,
                     reading_listener* listener, std::optional<old_file_reading>& reading,
                     list_lines& found) {
  if (!reading) {
    old_file old = open_old_file(run.disk, path);
    if (old.is == old_file::state::missing) return true;
    if (old.is == old_file::state::opened)
      reading.emplace(run.disk, path, std::move(old.file), run.watch());
  }
  if (reading && reading->stream().rdbuf()->pubseekpos(0, std::ios::in) == std::streampos(0)) {
    const text_mark mark = read_legacy_config(reading->stream(), settings, listener, &found);
    if (reading->read_whole() && mark != text_mark::utf16) return true;
  }
  if (reading && reading->stopped()) return false;
  run.messages.add(message_kind::cannot_read, path);
  return false;
}

// True when every reading of the old files so far was whole and, `after_the_last`,
// of files as they were when opened; else false, after the message (none for a
// stop).
bool read_whole(run_context& run, std::initializer_list<old_file_reading*> readings,
                bool after_the_last) {
  for (old_file_reading* r : readings) {
    if (r == nullptr || (after_the_last ? r->intact() : r->read_whole())) continue;
    if (!r->stopped()) run.messages.add(message_kind::cannot_read, r->path());
    return false;
  }
  return true;
}

bool read_schemes(run_context& run, color_scheme_table& table) {
  std::optional<file_report> report;
  if (run.reporting()) report.emplace("colorschemes", *run.outcome);
  if (read_old_color_schemes(run.disk, run.paths.colorschemes_path, table,
                             report ? &*report : nullptr, run.watch())) {
    if (report) report->finish(0, ~0, false);
    return true;
  }
  if (!run.hooks.stop_requested())
    run.messages.add(message_kind::cannot_read, run.paths.colorschemes_path);
  return false;
}

// The color phase alone (mode 2, or a configuration an earlier run converted): all
// its scheme files are written before any of them is named.
int convert_color_schemes(run_context& run, scheme_files which) {
  color_scheme_table table;
  if (!read_schemes(run, table)) return 1;
  conversion transaction = run.transaction();
  if (!transaction.announce_planned(scheme_file_paths(run.disk, run.paths.colors_dir, table, which),
                                    run.messages) ||
      !stage_color_schemes(transaction, run.disk, run.paths.colors_dir, table, which,
                           run.paths.colorschemes_path, run.messages))
    return 1;
  return transaction.commit(run.messages) ? 0 : 1;
}

// Where one of the two new files goes. The default outputs, and a given one naming
// an old file, arrive at a name that the backups empty; any other given output
// replaces what is at its name.
conversion::new_file& plan_output(conversion& transaction, run_context& run, file_role role,
                                  const std::string& path, bool given) {
  const config_paths& paths = run.paths;
  std::string target = path;
  arrival how = arrival::replace;
  if (!given) {
    how = arrival::free_name;
  } else {
    for (const std::string* old : {&paths.kelprc_path, &paths.kelpinfo_path}) {
      if (run.disk.same_entry(path, *old)) {
        target = *old;
        how = arrival::free_name;
      }
    }
  }
  // The new kelprc succeeds the old kelprc, the new kelpinfo the old kelpinfo.
  const std::string& model =
      role == file_role::configuration ? paths.kelprc_path : paths.kelpinfo_path;
  return transaction.add_file(std::move(target), how, role, path, model);
}

// Reads every old file, writes the new kelprc, kelpinfo and scheme files whole
// under temporary names, and commits: the old files to their backups, then the
// names. Any failure on the way, an exception included, undoes all of it. The old
// kelprc and kelpinfo are read once for the values of one key, then again for
// each list a writer walks, and closed before anything moves (on Windows an open
// file cannot move to its backup).
int convert_configuration(run_context& run, const parsed_command_line& command,
                          std::optional<old_file_reading>& kelprc_reading) {
  const config_paths& paths = run.paths;
  const int mode = command.mode;
  converter_settings settings;
  if (mode == 0) settings.kelpinfo_flags = kelpinfo_bookmarks;
  std::optional<file_report> kelprc_report, kelpinfo_report;
  given_keys keys;  // kelpinfo is read after kelprc: a key given again there replaces
  if (run.reporting()) {
    kelprc_report.emplace("kelprc", *run.outcome, &keys);
    kelpinfo_report.emplace("kelpinfo", *run.outcome, &keys);
  }
  std::optional<old_file_reading> kelpinfo_reading;
  list_lines kelprc_lists, kelpinfo_lists;
  if (!read_old_values(run, paths.kelprc_path, settings, kelprc_report ? &*kelprc_report : nullptr,
                       kelprc_reading, kelprc_lists) ||
      !read_old_values(run, paths.kelpinfo_path, settings,
                       kelpinfo_report ? &*kelpinfo_report : nullptr, kelpinfo_reading,
                       kelpinfo_lists))
    return 1;
  if (run.reporting()) {
    kelprc_report->finish(mode, settings.kelpinfo_flags, true);
    kelpinfo_report->finish(mode, settings.kelpinfo_flags, true);
  }
  color_scheme_table table;
  if (!read_schemes(run, table)) return 1;
  std::vector<legacy_lists::file> old_files;
  if (kelprc_reading) old_files.push_back({&kelprc_reading->stream(), kelprc_lists});
  if (kelpinfo_reading) old_files.push_back({&kelpinfo_reading->stream(), kelpinfo_lists});
  std::optional<legacy_lists> lists(std::in_place, old_files);
  const auto lists_whole = [&](bool after_the_last) {
    return read_whole(run,
                      {kelprc_reading ? &*kelprc_reading : nullptr,
                       kelpinfo_reading ? &*kelpinfo_reading : nullptr},
                      after_the_last);
  };

  conversion transaction = run.transaction();
  const std::optional<std::string>& given_kelprc = command.given_kelprc;
  const std::optional<std::string>& given_kelpinfo = command.given_kelpinfo;
  conversion::new_file& kelprc =
      plan_output(transaction, run, file_role::configuration,
                  given_kelprc.value_or(paths.kelprc_path), given_kelprc.has_value());
  conversion::new_file& kelpinfo =
      plan_output(transaction, run, file_role::info, given_kelpinfo.value_or(paths.kelpinfo_path),
                  given_kelpinfo.has_value());
  transaction.add_backup(paths.kelprc_path, paths.kelprc_backup_path, "kelprc");
  transaction.add_backup(paths.kelpinfo_path, paths.kelpinfo_backup_path, "kelpinfo");

  // The startup file is read now, while no new file has a final name it could be.
  const auto write_kelprc = [&](output_stream& out) {
    old_file startup = open_old_file(run.disk, paths.startup_path);
    if (startup.is == old_file::state::unreadable) {
      run.messages.add(message_kind::cannot_read, paths.startup_path);
      return false;
    }
    std::optional<old_file_reading> startup_reading;
    if (startup.is == old_file::state::opened)
      startup_reading.emplace(run.disk, paths.startup_path, std::move(startup.file), run.watch());
    const bool walked = write_config(out, settings, *lists, mode,
                                     startup_reading ? &startup_reading->stream() : nullptr);
    // A walk falls short only where a reading did: the reading tells which.
    return lists_whole(false) && walked &&
           read_whole(run, {startup_reading ? &*startup_reading : nullptr}, true);
  };
  const auto write_kelpinfo = [&](output_stream& out) {
    const bool walked = write_info(out, settings, *lists);
    return lists_whole(true) && walked;  // the last reading of the old kelprc and kelpinfo
  };
  // Every new file's temporary name in the intent at once, before the first is made.
  if (!transaction.announce_planned(
          scheme_file_paths(run.disk, paths.colors_dir, table, scheme_files::all), run.messages))
    return 1;
  if (transaction.stage(kelprc, write_kelprc, run.messages) != stage_result::written ||
      transaction.stage(kelpinfo, write_kelpinfo, run.messages) != stage_result::written)
    return 1;
  lists.reset();
  kelprc_reading.reset();
  kelpinfo_reading.reset();
  if (!stage_color_schemes(transaction, run.disk, paths.colors_dir, table, scheme_files::all,
                           paths.colorschemes_path, run.messages))
    return 1;
  return transaction.commit(run.messages) ? 0 : 1;
}

// Waits for the lock of the configuration directory while another run holds it.
// 0 with the lock; after the message, 3 when it stays held past the wait (busy:
// worth trying again), 1 when the user asks the run to stop or no lock can be had:
// a run never works unlocked beside another. A preview only looks: it takes a lock
// that makes nothing, and stops where the run would.
int lock_configuration(run_context& run, disk_interface::lock_attempt& attempt) {
  const run_hooks& hooks = run.hooks;
  const auto deadline = hooks.now() + hooks.lock_wait;
  bool told = false;
  for (;;) {
    attempt = run.previewing ? run.disk.look_lock_directory(run.paths.config_dir)
                             : run.disk.try_lock_directory(run.paths.config_dir);
    if (attempt.status == lock_status::locked || attempt.status == lock_status::no_directory)
      return 0;
    if (attempt.status != lock_status::held) break;
    if (hooks.stop_requested()) return 1;
    if (hooks.now() >= deadline) break;
    if (!told && hooks.waiting_for_lock) hooks.waiting_for_lock(run.paths.config_dir);
    told = true;
    hooks.sleep(std::chrono::milliseconds(10));
  }
  // Who holds it, where its owner file tells: a user can remove one a crashed host left.
  if (attempt.status == lock_status::held) {
    run.messages.add(message_kind::cannot_lock_held, run.paths.config_dir, attempt.holder);
    return 3;
  }
  run.messages.add(message_kind::cannot_lock, run.paths.config_dir);
  return 1;
}

// True when `output` is a file the conversion reads or keeps: replacing it would
// lose it with no backup. By name as the platform compares names (case too, where
// it ignores it) and by identity (hard links); the caller asks again where its
// links lead.
bool takes_a_kept_file(disk_interface& disk, const config_paths& paths, const std::string& output) {
  const std::string colors_backup = in_config_dir(paths.config_dir, "colors.bak");
  const std::vector<std::string> kept = kept_file_paths(paths.config_dir);
  const std::optional<file_id> id = disk.file_identity(output);
  for (const std::string& k : kept) {
    if (disk.same_entry(output, k)) return true;
    if (id && disk.file_identity(k) == id) return true;
  }
  // Any other name the converter keeps (a backup of an old file, whatever its
  // number; a file a restore set aside), or a file among the scheme files' backups.
  const size_t name_at = directory_part_length(output);
  const std::string name = output.substr(name_at);
  if (is_kept_name(name) && disk.same_entry(output, in_config_dir(paths.config_dir, name)))
    return true;
  return name_at > 0 && disk.same_entry(directory_of(output), colors_backup);
}

// The run proper, under the configuration directory's lock: the mending, then the
// restore or the conversion; `run.outcome`, when given, is told what it does.
int run_locked(run_context& run, const parsed_command_line& command,
               const disk_interface::lock_attempt& lock) {
  disk_interface& disk = run.disk;
  const config_paths& paths = run.paths;
  const run_hooks& hooks = run.hooks;
  run_outcome* outcome = run.outcome;
  run_messages& messages = run.messages;
  if (lock.status != lock_status::no_directory) {
    // Only under the lock: without one, another run may be at work here, and its
    // files are not leftovers.
    if (lock.status == lock_status::locked && !mend_killed_run(disk, paths, messages, run.plan()))
      return 1;
    if (outcome) outcome->mended = outcome->plan.size();
    run.records = record_place{paths.config_dir};
  }
  if (hooks.stop_requested()) return 1;
  // The record of the last conversion, which this run adds to or takes back, looked
  // at before anything changes: one that is not this user's own stops the run.
  std::optional<conversion_record> last;
  bool foreign = false;
  if (run.records && !read_last_conversion(disk, paths.config_dir, last, messages, &foreign))
    return 1;
  if (command.options.restore && foreign) {
    messages.add(message_kind::cannot_restore_foreign, paths.config_dir);
    return 1;
  }
  if (command.options.restore)
    return restore_last_conversion(disk, paths.config_dir, last, messages, run.plan(),
                                   run.reporting() ? &outcome->report : nullptr)
               ? 0
               : 1;

  if (command.mode == 2) return convert_color_schemes(run, scheme_files::all);
  // A second run must not take the first one's output for an old configuration.
  std::string looked_at;
  std::optional<old_file_reading> old_kelprc;
  const std::optional<bool> converted =
      already_converted(disk, paths, {command.given_kelprc, command.given_kelpinfo}, looked_at,
                        old_kelprc, run.watch());
  if (!converted) {
    if (!hooks.stop_requested()) messages.add(message_kind::cannot_read, looked_at);
    return 1;
  }
  if (*converted) {
    if (outcome) outcome->converted_by = looked_at;
    return convert_color_schemes(run, scheme_files::missing_only);
  }
  return convert_configuration(run, command, old_kelprc);
}

// The run from the configuration directory on: the owner, the outputs checked, the
// lock, then the run proper.
int run_on(disk_interface& disk, const config_paths& paths, const parsed_command_line& command,
           const run_hooks& hooks, run_outcome* outcome, run_messages& messages, bool previewing) {
  run_context run{disk,
                  paths,
                  hooks,
                  outcome,
                  messages,
                  std::nullopt,
                  command.options.verbose || command.options.json,
                  previewing};
  // Root acting for a user takes the user's ids before any file is opened.
  if (hooks.act_as_owner(paths.config_dir) == owner_change::failed) {
    messages.add(message_kind::cannot_act_as_owner, paths.config_dir);
    return 1;
  }
  // A given output that would replace a file the conversion reads or keeps is
  // refused before anything is touched.
  for (const std::optional<std::string>* given : {&command.given_kelprc, &command.given_kelpinfo}) {
    if (!*given) continue;
    const std::optional<std::string> target = disk.resolve_links(**given);
    if (takes_a_kept_file(disk, paths, **given) ||
        (target && takes_a_kept_file(disk, paths, *target))) {
      messages.add(message_kind::cannot_use_as_output, **given);
      return 1;
    }
  }
  // One run at a time in a configuration directory, from before the first read to
  // after the last rename.
  disk_interface::lock_attempt lock;
  if (const int locked = lock_configuration(run, lock); locked != 0) return locked;
  const int status = run_locked(run, command, lock);
  // A preview that found no lock file read with no run at work, unless one began
  // meanwhile: then what it read may be half a run's, and it is busy.
  if (run.previewing && lock.lock && !lock.lock->undisturbed()) {
    messages.clear();
    messages.add(message_kind::cannot_lock_held, paths.config_dir, std::string());
    return 3;
  }
  return status;
}

}  // namespace

namespace {

bool changes(const plan_action& a) {
  return a.what != plan_action::kind::keep && a.what != plan_action::kind::skip;
}

// Whether the run changed anything, and only by its mending.
void note_changes(directory_result& result) {
  const run_plan& plan = result.outcome.plan;
  bool after_mending = false;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (!changes(plan[i])) continue;
    result.changed = true;
    after_mending = after_mending || i >= result.outcome.mended;
  }
  result.only_mended = result.changed && !after_mending;
}

// Each written file's size as the run left it (a preview: as it would), for a result
// a program reads.
void note_sizes(run_plan& plan, disk_interface& disk, overlay_disk* preview) {
  for (plan_action& a : plan) {
    if (a.what != plan_action::kind::write || a.in_place) continue;
    if (preview) {
      if (const written_text* w = preview->written(a.to)) a.size = w->size;
      continue;
    }
    const file_status there = disk.stat(a.to, true);
    if (there.kind == file_kind::regular) a.size = there.size;
  }
}

}  // namespace

directory_result run_directory(disk_interface& disk, const config_paths& paths,
                               const parsed_command_line& command, const run_hooks& hooks) {
  directory_result result;
  const run_options& options = command.options;
  // Nothing to convert; nothing to restore is a failure, said by the run.
  if (options.check && !options.restore && !disk.is_directory(paths.config_dir)) return result;
  const auto ended = [&](int status) {
    result.busy = status == 3;
    result.failed = status != 0;
  };
  if (!options.dry_run && !options.check) {
    // The plan is kept whatever the options: it tells whether the run changed anything.
    result.status = run_on(disk, paths, command, hooks, &result.outcome, result.messages, false);
    ended(result.status);
    if (!result.failed) note_changes(result);
    if (options.json) note_sizes(result.outcome.plan, disk, nullptr);
    if (options.detailed_exitcode && result.status == 0 && result.changed) result.status = 2;
    return result;
  }
  // A preview: the run itself, on an overlay that keeps every change in memory.
  overlay_disk preview(disk, largest_diffed);
  const int status = run_on(preview, paths, command, hooks, &result.outcome, result.messages, true);
  result.previewed = true;
  ended(status);
  if (status == 0) result.changed = plan_changes_files(result.outcome.plan, preview, disk);
  if (options.json) note_sizes(result.outcome.plan, disk, &preview);
  if (options.check) {
    result.status = status != 0 ? status : result.changed ? 2 : 0;
    return result;
  }
  result.status = status;
  if (status == 0) {
    for (const plan_action& a : result.outcome.plan) {
      if (a.what != plan_action::kind::write) continue;
      std::ostringstream diff;
      print_diffs({a}, preview, disk, paths.config_dir, diff);
      result.file_diffs.emplace_back(a.path, diff.str());
    }
    if (options.detailed_exitcode && result.changed) result.status = 2;
  }
  return result;
}
