#include "converter/driver.h"

#include <new>
#include <stdexcept>

#include "converter/colors/color_reader.h"
#include "converter/colors/color_writer.h"
#include "converter/config_writer.h"
#include "converter/info_writer.h"
#include "converter/legacy_reader.h"
#include "converter/run/conversion.h"
#include "converter/run/converted_check.h"
#include "converter/run/mending.h"
#include "converter/run/old_file.h"
#include "converter/run/preview.h"
#include "converter/settings.h"
#include "platform/native_path.h"
#include "platform/overlay_disk.h"

const char program_version[] = KELP_VERSION;

const char usage_text[] =
    "Usage: kelprc-converter 0|1|2 [kelprc_file kelpinfo_file]\n\n"
    "1 means comment commands in kelprc and put more things to kelpinfo\n"
    "2 means convert colorscheme file only";

const char help_text[] =
    "Converts one user's old kelp configuration (kelprc, kelpinfo, colorschemes) to\n"
    "the new format: a kelprc that ends with the startup file, a kelpinfo and a\n"
    "colors directory with one file per scheme. The old kelprc and kelpinfo are first\n"
    "moved to kelprc.bak and kelpinfo.bak (or the lowest free .bak.N); colorschemes\n"
    "is only read. Silent on success. A converted configuration is not converted\n"
    "again: a re-run only writes the scheme files that are missing.\n"
    "\n"
    "Modes:\n"
    "  0  live commands in kelprc; kelpinfo keeps the bookmarks, and the window\n"
    "     histories when the old files say SAVE_LOCATION=1\n"
    "  1  commands as comments in kelprc; kelpinfo keeps the options, file types,\n"
    "     commands, bookmarks and the rest of the state\n"
    "  2  the color schemes only: nothing else is read, moved or written\n"
    "\n"
    "kelprc_file kelpinfo_file: where the new files go, both or neither; the old\n"
    "files are read from the configuration directory, and moved to their backups\n"
    "there, either way.\n"
    "\n"
    "Configuration directory: APPDATA/Kelp when APPDATA is set and that directory\n"
    "exists; else HOME/.kelp; else APPDATA/Kelp. An empty variable counts as unset.\n"
    "\n"
    "Options, before the mode (after it every word is a path):\n"
    "  --dry-run  show what the run would do, then a diff of each file it would\n"
    "             write; change nothing\n"
    "  --check    change nothing; status 0 when the run would change no file, 2 when\n"
    "             it would, 1 when it would fail\n"
    "  --verbose  tell what the run did, and what the old files held that the new\n"
    "             configuration does not carry\n"
    "  --help     this text\n"
    "  --version  the program's name and version\n"
    "\n"
    "Exit status: 0 done, or nothing to do (a scheme file that cannot be created is\n"
    "reported and skipped); 1 a failure, with its message (a failed conversion is\n"
    "undone); 2 with --check only, a run would change a file.\n"
    "\n"
    "See kelprc-converter(1), and its section WHEN THINGS GO WRONG.\n";

namespace {

// The options before the mode, each at most once; then the mode and the two paths,
// as the old command line has them: after the mode every word is a path. None when
// the command line is refused.
std::optional<parsed_command_line> parse_command_line(const std::vector<std::string>& args) {
  parsed_command_line command;
  size_t at = 0;
  for (; at < args.size() && args[at].rfind("--", 0) == 0; ++at) {
    bool* option = args[at] == "--dry-run"   ? &command.options.dry_run
                   : args[at] == "--check"   ? &command.options.check
                   : args[at] == "--verbose" ? &command.options.verbose
                                             : nullptr;
    if (option == nullptr || *option) return std::nullopt;
    *option = true;
  }
  if (command.options.dry_run && command.options.check) return std::nullopt;
  const size_t rest = args.size() - at;
  if (rest != 1 && rest != 3) return std::nullopt;
  const std::string& mode = args[at];
  if (mode.size() != 1 || mode[0] < '0' || mode[0] > '2') return std::nullopt;
  command.mode = mode[0] - '0';
  // Mode 2 reads and writes neither path.
  if (rest == 3 && command.mode != 2) {
    command.given_kelprc = args[at + 1];
    command.given_kelpinfo = args[at + 2];
  }
  return command;
}

// `opened`, when it holds the file, is it opened already (by the look at whether the
// configuration is converted), and read again from its start: one open of it a run.
// Closed once read: on Windows an open file cannot move to its backup.
bool read_old_file(disk_interface& disk, const std::string& path, converter_settings& settings,
                   reading_listener* listener, std::ostream& err, old_file* opened = nullptr) {
  std::unique_ptr<input_file> file = opened ? std::move(opened->file) : nullptr;
  bool read;
  if (file && file->stream().rdbuf()->pubseekpos(0, std::ios::in) == std::streampos(0)) {
    read_legacy_config(file->stream(), settings, listener);
    read = !file->failed();
  } else {
    file.reset();
    read = read_legacy_config(disk, path, settings, listener);
  }
  if (read) return true;
  err << "Can't read file \"" << path << "\"\n";
  return false;
}

bool read_schemes(disk_interface& disk, const config_paths& paths, color_scheme_table& table,
                  run_outcome* outcome, std::ostream& err) {
  std::optional<file_report> report;
  if (outcome) report.emplace("colorschemes", outcome->report);
  if (read_color_schemes(disk, paths.colorschemes_path, table, report ? &*report : nullptr)) {
    if (report) report->finish(0, ~0, false);
    return true;
  }
  err << "Can't read file \"" << paths.colorschemes_path << "\"\n";
  return false;
}

// The color phase alone (mode 2, or a configuration an earlier run converted): all
// its scheme files are written before any of them is named.
int convert_color_schemes(disk_interface& disk, const config_paths& paths, scheme_files which,
                          const std::optional<record_place>& records, const run_hooks& hooks,
                          run_outcome* outcome, std::ostream& err) {
  run_plan* plan = outcome ? &outcome->plan : nullptr;
  color_scheme_table table;
  if (!read_schemes(disk, paths, table, outcome, err)) return 1;
  conversion run(disk, hooks.process_id, records, hooks.stop_requested, plan);
  if (!stage_color_schemes(run, disk, paths.colors_dir, table, which, paths.colorschemes_path, err))
    return 1;
  return run.commit(err) ? 0 : 1;
}

// Where one of the two new files goes. The default outputs, and a given one naming
// an old file, arrive at a name that the backups empty; any other given output
// replaces what is at its name.
conversion::new_file& plan_output(conversion& run, disk_interface& disk, const config_paths& paths,
                                  file_role role, const std::string& path, bool given) {
  std::string target = path;
  arrival how = arrival::replace;
  if (!given) {
    how = arrival::free_name;
  } else {
    for (const std::string* old : {&paths.kelprc_path, &paths.kelpinfo_path}) {
      if (disk.same_entry(path, *old)) {
        target = *old;
        how = arrival::free_name;
      }
    }
  }
  // The new kelprc succeeds the old kelprc, the new kelpinfo the old kelpinfo.
  const std::string& model =
      role == file_role::configuration ? paths.kelprc_path : paths.kelpinfo_path;
  return run.add_file(std::move(target), how, role, path, model);
}

// Reads every old file, writes the new kelprc, kelpinfo and scheme files whole
// under temporary names, and commits: the old files to their backups, then the
// names. Any failure on the way, an exception included, undoes all of it.
int convert_configuration(disk_interface& disk, const config_paths& paths, int mode,
                          const std::string* given_kelprc, const std::string* given_kelpinfo,
                          const std::optional<record_place>& records, const run_hooks& hooks,
                          run_outcome* outcome, old_file& old_kelprc, std::ostream& err) {
  run_plan* plan = outcome ? &outcome->plan : nullptr;
  converter_settings settings;
  if (mode == 0) settings.kelpinfo_flags = kelpinfo_bookmarks;
  std::optional<file_report> kelprc_report, kelpinfo_report;
  if (outcome) {
    kelprc_report.emplace("kelprc", outcome->report);
    kelpinfo_report.emplace("kelpinfo", outcome->report);
  }
  if (!read_old_file(disk, paths.kelprc_path, settings, kelprc_report ? &*kelprc_report : nullptr,
                     err, &old_kelprc) ||
      !read_old_file(disk, paths.kelpinfo_path, settings,
                     kelpinfo_report ? &*kelpinfo_report : nullptr, err))
    return 1;
  if (outcome) {
    kelprc_report->finish(mode, settings.kelpinfo_flags, true);
    kelpinfo_report->finish(mode, settings.kelpinfo_flags, true);
  }
  color_scheme_table table;
  if (!read_schemes(disk, paths, table, outcome, err)) return 1;

  conversion run(disk, hooks.process_id, records, hooks.stop_requested, plan);
  conversion::new_file& kelprc =
      plan_output(run, disk, paths, file_role::configuration,
                  given_kelprc ? *given_kelprc : paths.kelprc_path, given_kelprc != nullptr);
  conversion::new_file& kelpinfo = plan_output(
      run, disk, paths, file_role::info, given_kelpinfo ? *given_kelpinfo : paths.kelpinfo_path,
      given_kelpinfo != nullptr);
  run.add_backup(paths.kelprc_path, paths.kelprc_backup_path, "kelprc");
  run.add_backup(paths.kelpinfo_path, paths.kelpinfo_backup_path, "kelpinfo");

  // The startup file is read now, while no new file has a final name it could be.
  const auto write_kelprc = [&](output_stream& out) {
    old_file startup = open_old_file(disk, paths.startup_path);
    if (startup.is != old_file::state::unreadable &&
        write_config(out, settings, mode, startup.file.get()))
      return true;
    err << "Can't read file \"" << paths.startup_path << "\"\n";
    return false;
  };
  const auto write_kelpinfo = [&](output_stream& out) {
    write_info(out, settings);
    return true;
  };
  if (run.stage(kelprc, write_kelprc, err) != stage_result::written ||
      run.stage(kelpinfo, write_kelpinfo, err) != stage_result::written ||
      !stage_color_schemes(run, disk, paths.colors_dir, table, scheme_files::all,
                           paths.colorschemes_path, err))
    return 1;
  return run.commit(err) ? 0 : 1;
}

// Waits for the lock of the configuration directory while another run holds it.
// False, after the message, when it stays held or the user asks the run to stop.
bool lock_configuration(disk_interface& disk, const config_paths& paths, const run_hooks& hooks,
                        disk_interface::lock_attempt& attempt, std::ostream& err) {
  const auto deadline = hooks.now() + hooks.lock_wait;
  for (;;) {
    attempt = disk.try_lock_directory(paths.config_dir);
    // No directory, or a file system without locks: the run goes on without one.
    if (attempt.status != lock_status::held) return true;
    if (hooks.stop_requested()) return false;
    if (hooks.now() >= deadline) break;
    hooks.sleep(std::chrono::milliseconds(10));
  }
  err << "Can't lock configuration directory \"" << paths.config_dir << "\"\n";
  return false;
}

// The given outputs as given and as their links lead, for what a run may touch.
std::vector<std::string> given_outputs(disk_interface& disk, const std::string* kelprc,
                                       const std::string* kelpinfo) {
  std::vector<std::string> outputs;
  for (const std::string* given : {kelprc, kelpinfo}) {
    if (given == nullptr) continue;
    outputs.push_back(*given);
    if (std::optional<std::string> target = disk.resolve_links(*given))
      if (*target != *given) outputs.push_back(*target);
  }
  return outputs;
}

// True when an earlier run converted this configuration: the old kelprc's name, or,
// with no old kelprc there, the given kelprc output holds a new kelprc. None when
// that file could not be read; `looked_at` is then its path. An old kelprc it
// opened and found old is handed over in `old_kelprc`, for the reading.
std::optional<bool> already_converted(disk_interface& disk, const config_paths& paths,
                                      const std::string* given_kelprc_output,
                                      std::string& looked_at, old_file& old_kelprc) {
  // The file at the old kelprc's name decides; with none there, the old kelpinfo's
  // (a user who deleted the new kelprc keeps the new kelpinfo); then a given output.
  const struct {
    const std::string* path;
    bool (*reads_as_new)(std::istream&);
  } witnesses[] = {
      {&paths.kelprc_path, reads_as_new_kelprc},
      {&paths.kelpinfo_path, reads_as_new_kelpinfo},
  };
  for (const auto& w : witnesses) {
    if (!disk.entry_exists(*w.path)) continue;
    looked_at = *w.path;
    old_file old = open_old_file(disk, *w.path);
    if (old.is == old_file::state::unreadable) return std::nullopt;
    if (old.is == old_file::state::missing) return false;
    const bool converted = w.reads_as_new(old.file->stream());
    // A read that failed tells nothing: the run must not guess either way.
    if (old.file->failed()) return std::nullopt;
    if (!converted && w.path == &paths.kelprc_path) old_kelprc = std::move(old);
    return converted;
  }
  // Only a regular file: reading a device or a FIFO may block or consume what it holds.
  if (given_kelprc_output == nullptr || disk.kind(*given_kelprc_output) != file_kind::regular)
    return false;
  looked_at = *given_kelprc_output;
  std::unique_ptr<input_file> in = disk.open_read(looked_at);
  if (!in) return false;
  const bool converted = begins_as_new_kelprc(in->stream());
  if (in->failed()) return std::nullopt;
  return converted;
}

// The run proper, from the configuration directory on; `outcome`, when given, is
// told what it does.
int run_on(disk_interface& disk, const config_paths& paths, const parsed_command_line& command,
           const run_hooks& hooks, run_outcome* outcome, std::ostream& err) {
  const int mode = command.mode;
  const std::string* given_kelprc = command.given_kelprc ? &*command.given_kelprc : nullptr;
  const std::string* given_kelpinfo = command.given_kelpinfo ? &*command.given_kelpinfo : nullptr;
  run_plan* plan = outcome ? &outcome->plan : nullptr;

  // Root acting for a user takes the user's ids before any file is opened.
  if (hooks.act_as_owner(paths.config_dir) == owner_change::failed) {
    err << "Can't act as the owner of \"" << paths.config_dir << "\"\n";
    return 1;
  }
  // One run at a time in a configuration directory, from before the first read to
  // after the last rename.
  disk_interface::lock_attempt lock;
  if (!lock_configuration(disk, paths, hooks, lock, err)) return 1;
  std::optional<record_place> records;
  if (lock.status != lock_status::no_directory) {
    const mending_scope scope{paths, given_outputs(disk, given_kelprc, given_kelpinfo)};
    // Only under the lock: without one, another run may be at work here, and its
    // files are not leftovers.
    if (lock.status == lock_status::locked && !mend_killed_run(disk, scope, err, plan)) return 1;
    records = record_place{paths.config_dir, {paths.config_dir, paths.colors_dir}};
    for (const std::string& output : scope.given_outputs)
      records->temporary_dirs.push_back(directory_of(output));
  }
  if (hooks.stop_requested()) return 1;

  if (mode == 2)
    return convert_color_schemes(disk, paths, scheme_files::all, records, hooks, outcome, err);
  // A second run must not take the first one's output for an old configuration.
  std::string looked_at;
  old_file old_kelprc;
  const std::optional<bool> converted =
      already_converted(disk, paths, given_kelprc, looked_at, old_kelprc);
  if (!converted) {
    err << "Can't read file \"" << looked_at << "\"\n";
    return 1;
  }
  if (*converted) {
    if (outcome) outcome->converted_by = looked_at;
    return convert_color_schemes(disk, paths, scheme_files::missing_only, records, hooks, outcome,
                                 err);
  }
  return convert_configuration(disk, paths, mode, given_kelprc, given_kelpinfo, records, hooks,
                               outcome, old_kelprc, err);
}

}  // namespace

int convert_or_report(const std::vector<std::string>& args, const environment& env,
                      disk_interface& disk, std::ostream& out, std::ostream& err,
                      const run_hooks& hooks) {
  try {
    return run_converter(args, env, disk, out, err, hooks);
  } catch (const std::bad_alloc&) {
    // The run's transaction was undone on the way out: the old files are back at
    // their names.
  } catch (const std::length_error&) {
  }
  err << "Not enough memory\n";
  return 1;
}

int run_converter(const std::vector<std::string>& args, const environment& env,
                  disk_interface& disk, std::ostream& out, std::ostream& err,
                  const run_hooks& hooks) {
  // The conventional switches, alone: they look at no file and no variable.
  if (args.size() == 1 && args[0] == "--help") {
    out << usage_text << "\n\n" << help_text;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "kelprc-converter " << program_version << "\n";
    return 0;
  }
  std::optional<parsed_command_line> command = parse_command_line(args);
  if (!command) {
    out << usage_text << "\n";
    return 1;
  }
  std::optional<config_location> location = find_config_dir(env, disk);
  if (!location) {
    out << "Can't find configuration directory\n";
    return 1;
  }
  const config_paths paths = build_config_paths(*location);
  const run_options& options = command->options;
  if (options.check && !disk.is_directory(paths.config_dir)) return 0;  // nothing to convert

  run_outcome outcome;
  if (!options.dry_run && !options.check) {
    const int status =
        run_on(disk, paths, *command, hooks, options.verbose ? &outcome : nullptr, err);
    if (status == 0 && options.verbose) report_run(outcome, true, true, out);
    return status;
  }
  // A preview: the run itself, on an overlay that keeps every change in memory.
  overlay_disk preview(disk);
  const int status = run_on(preview, paths, *command, hooks, &outcome, err);
  if (options.check) {
    if (status != 0) return 1;
    return plan_changes_files(outcome.plan, preview, disk) ? 2 : 0;
  }
  report_run(outcome, false, options.verbose, out);
  if (status == 0) print_diffs(outcome.plan, preview, disk, out);
  return status;
}
