#include "converter/driver.h"

#include <new>
#include <sstream>
#include <stdexcept>

#include "converter/directory_list.h"
#include "converter/directory_outcome.h"
#include "converter/json_output.h"
#include "converter/run/directory_run.h"
#include "converter/run/preview.h"
#include "platform/native_path.h"

namespace {

// What one directory is, as named on the command line: only a missing last part
// under a directory that is there is absent (nothing to do); a file, a dangling
// link, a missing parent or one that cannot be searched is no configuration
// directory.
enum class named_directory { directory, absent, none };

named_directory look_at(disk_interface& disk, const std::string& dir) {
  const file_status followed = disk.stat(dir, true);
  if (followed.known() && followed.kind == file_kind::directory) return named_directory::directory;
  const file_status entry = disk.stat(dir, false);
  if (!followed.known() || !entry.known() || entry.kind != file_kind::missing)
    return named_directory::none;
  std::string parent = directory_of(dir);
  if (parent.empty()) parent = ".";
  const file_status holder = disk.stat(parent, true);
  return holder.known() && holder.kind == file_kind::directory ? named_directory::absent
                                                               : named_directory::none;
}

// A named directory's path as the run spells it: the platform's separators, no
// separator at its end (but a root's).
std::string as_config_dir(std::string dir) {
  to_native_separators(dir);
  while (dir.size() > 1 && directory_part_length(dir) == dir.size() &&
         directory_part_length(dir.substr(0, dir.size() - 1)) != dir.size() - 1)
    dir.pop_back();
  return dir;
}

// One directory named on the command line: looked at, then run, by a child process
// acting as its owner where root runs for another user.
directory_outcome run_named(disk_interface& disk, const std::string& dir,
                            const parsed_command_line& command, const run_hooks& hooks,
                            const directory_naming& naming) {
  const std::string config_dir = as_config_dir(dir);
  switch (look_at(disk, config_dir)) {
    case named_directory::absent:
      return outcome_without_run("absent", 0, std::nullopt, command, naming);
    case named_directory::none:
      return outcome_without_run(
          command.options.check || command.options.dry_run ? "would_fail" : "failed", 1,
          run_message{message_kind::cannot_find_config_dir, config_dir, {}}, command, naming);
    case named_directory::directory:
      break;
  }
  const config_paths paths = paths_in(config_dir);
  const auto work = [&](owner_change acted) {
    run_hooks as_owner = hooks;
    as_owner.act_as_owner = [acted](const std::string&) {
      return acted == owner_change::failed ? owner_change::failed : owner_change::not_needed;
    };
    return serialized(outcome_of(run_directory(disk, paths, command, as_owner), command, naming));
  };
  if (!hooks.owner_is_another(config_dir))
    return outcome_of(run_directory(disk, paths, command, hooks), command, naming);
  const std::optional<std::string> bytes = hooks.in_owner_child(config_dir, work);
  std::optional<directory_outcome> handed = bytes ? deserialized(*bytes) : std::nullopt;
  if (handed) return *handed;
  return outcome_without_run(
      command.options.check || command.options.dry_run ? "would_fail" : "failed", 1,
      run_message{message_kind::cannot_act_as_owner, config_dir, {}}, command, naming);
}

// The directories the command line names, in order; none, after the message, when
// the list cannot be read.
std::optional<std::vector<std::string>> named_directories(const parsed_command_line& command,
                                                          disk_interface& disk,
                                                          const run_hooks& hooks,
                                                          run_messages& messages) {
  std::vector<std::string> dirs = command.config_dirs;
  if (!command.config_dirs_from) return dirs;
  const std::string& from = *command.config_dirs_from;
  std::optional<std::vector<std::string>> listed;
  if (from == "-") {
    if (hooks.in) listed = read_directory_list(*hooks.in, command.null_separated);
  } else if (disk.stat(from, true).kind == file_kind::regular) {
    if (std::unique_ptr<input_file> in = disk.open_read(from)) {
      listed = read_directory_list(in->stream(), command.null_separated);
      if (in->failed()) listed.reset();
    }
  }
  if (!listed) {
    messages.add(message_kind::cannot_read, from);
    return std::nullopt;
  }
  dirs.insert(dirs.end(), listed->begin(), listed->end());
  return dirs;
}

// The whole result as one JSON object.
std::string command_json(const parsed_command_line* command, int status, bool changed,
                         const std::optional<std::pair<std::string, std::string>>& failure,
                         const std::vector<directory_outcome>& outcomes) {
  std::vector<std::string> directories;
  for (const directory_outcome& o : outcomes) directories.push_back(o.json);
  std::optional<std::string> failed;
  if (failure)
    failed = json_object()
                 .add("kind", json_string(failure->first))
                 .add("message", json_string(failure->second))
                 .text();
  const bool restore = command && command->options.restore;
  return json_object()
             .add("format_version", json_string("1.0"))
             .add("tool", json_object()
                              .add("name", json_string("kelprc-converter"))
                              .add("version", json_string(program_version))
                              .text())
             .add("operation", command ? json_string(operation_name(command->options)) : "null")
             .add("mode", command && !restore ? std::to_string(command->mode) : "null")
             .add("status", std::to_string(status))
             .add("changed", changed ? "true" : "false")
             .add("failure", json_or_null(failed))
             .add("directories", json_array(directories))
             .text() +
         "\n";
}

// Over many directories: 1 when any failed or was skipped, else 3 when any was
// busy, else 2 when any changed and the command asks so, else 0.
int overall_status(const std::vector<directory_outcome>& outcomes, const run_options& options) {
  bool busy = false, changed = false;
  for (const directory_outcome& o : outcomes) {
    if (o.status == 1 || o.result == "skipped") return 1;
    busy = busy || o.status == 3;
    changed = changed || o.changed;
  }
  if (busy) return 3;
  return changed && (options.check || options.detailed_exitcode) ? 2 : 0;
}

// The command line and what follows from it; the messages are the caller's to print.
// `output_is_work` is set where what is printed is what the command is for.
int run_command(const std::vector<std::string>& args, const environment& env, disk_interface& disk,
                std::ostream& out, run_messages& messages, const run_hooks& hooks,
                bool& output_is_work, std::string& err_text) {
  output_is_work = args.size() == 1 && (args[0] == "--help" || args[0] == "--version");
  // The conventional switches, alone: they look at no file and no variable.
  if (args.size() == 1 && args[0] == "--help") {
    out << usage_text << "\n\n" << help_text;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "kelprc-converter " << program_version << "\n";
    return 0;
  }
  // JSON goes out as bytes: UTF-8 and LF on every platform.
  std::ostream& bytes = hooks.bytes_out ? *hooks.bytes_out : out;
  const bool json = asks_for_json(args);
  std::string refusal;
  std::optional<parsed_command_line> command = parse_command_line(args, refusal);
  if (!command) {
    messages.add(message_kind::refused_command_line, refusal);
    if (json) {
      output_is_work = true;
      out.flush();
      bytes << command_json(
          nullptr, 1, false,
          std::pair<std::string, std::string>("usage", "kelprc-converter: " + refusal), {});
    } else {
      out << usage_text << "\n" << help_pointer << "\n";
    }
    return 1;
  }
  const run_options& options = command->options;
  output_is_work = options.json || options.dry_run || (options.check && options.verbose);
  run_hooks run = hooks;
  run.lock_wait = std::chrono::seconds(options.lock_timeout_seconds);
  if (options.json) run.waiting_for_lock = nullptr;
  std::vector<directory_outcome> outcomes;
  std::optional<std::pair<std::string, std::string>> failure;
  int status = 0;
  if (!command->names_directories()) {
    std::optional<config_location> location = find_config_dir(env, disk);
    if (!location) {
      if (!options.json) {
        out << "Can't find configuration directory\n";
        return 1;
      }
      err_text += "Can't find configuration directory\n";
      failure.emplace("read", "Can't find configuration directory");
      status = 1;
    } else {
      const config_paths paths = build_config_paths(*location);
      // Made before the run: nothing is allocated past its success.
      const directory_naming naming{paths.config_dir, false, false};
      outcomes.reserve(1);
      outcomes.push_back(outcome_of(run_directory(disk, paths, *command, run), *command, naming));
      status = outcomes.back().status;
    }
  } else {
    std::optional<std::vector<std::string>> dirs = named_directories(*command, disk, run, messages);
    if (!dirs) {
      status = 1;
      std::ostringstream said;
      messages.write(said);
      std::string text = said.str();
      if (!text.empty() && text.back() == '\n') text.pop_back();
      failure.emplace("read", text);
    } else {
      const bool many = dirs->size() > 1;
      outcomes.reserve(dirs->size());
      for (const std::string& dir : *dirs) {
        const directory_naming naming{dir, many, true};
        if (run.stop_requested()) {
          outcomes.push_back(outcome_without_run("skipped", 1, std::nullopt, *command, naming));
          continue;
        }
        outcomes.push_back(run_named(disk, dir, *command, run, naming));
      }
      status = dirs->size() == 1 ? outcomes.front().status : overall_status(outcomes, options);
    }
  }
  bool changed = false;
  for (const directory_outcome& o : outcomes) {
    changed = changed || o.changed;
    err_text += o.err;
    if (options.json) continue;
    out << o.out;
    if (!o.diffs.empty()) {
      // The diffs are the files' bytes: on Windows not re-encoded like the lines above.
      out.flush();
      bytes << o.diffs;
      bytes.flush();
    }
  }
  if (options.json) {
    out.flush();
    bytes << command_json(&*command, status, changed, failure, outcomes);
  }
  return status;
}

// The output written out, and whether it could be: where the output is the work, a
// failed write fails the command; beside a run that stands it is told, and the run's
// status stays.
int with_output_checked(int status, bool output_is_work, std::ostream& out, const run_hooks& hooks,
                        std::ostream& err) {
  out.flush();
  if (hooks.bytes_out) hooks.bytes_out->flush();
  if (!out.fail() && !(hooks.bytes_out && hooks.bytes_out->fail())) return status;
  const std::string reason = hooks.output_error();
  err << "kelprc-converter: write error: "
      << (reason.empty() ? "the standard output could not be written" : reason) << "\n";
  return output_is_work ? 1 : status;
}

}  // namespace

int convert_or_report(const std::vector<std::string>& args, const environment& env,
                      disk_interface& disk, std::ostream& out, std::ostream& err,
                      const run_hooks& hooks) {
  run_messages messages;
  try {
    bool output_is_work = false;
    std::string err_text;
    const int status = run_command(args, env, disk, out, messages, hooks, output_is_work, err_text);
    messages.write(err);
    err << err_text;
    return with_output_checked(status, output_is_work, out, hooks, err);
  } catch (const std::bad_alloc&) {
    // The run's transaction was undone on the way out: the old files are back at
    // their names.
  } catch (const std::length_error&) {
  }
  messages.write(err);
  write_message(err, {message_kind::not_enough_memory, {}, {}, ""});
  return 1;
}

int run_converter(const std::vector<std::string>& args, const environment& env,
                  disk_interface& disk, std::ostream& out, std::ostream& err,
                  const run_hooks& hooks) {
  run_messages messages;
  bool output_is_work = false;
  std::string err_text;
  const int status = run_command(args, env, disk, out, messages, hooks, output_is_work, err_text);
  messages.write(err);
  err << err_text;
  return with_output_checked(status, output_is_work, out, hooks, err);
}
