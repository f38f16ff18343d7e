#include "converter/driver.h"

#include <new>
#include <stdexcept>

#include "converter/run/directory_run.h"
#include "converter/run/preview.h"

namespace {

// The command line and what follows from it; the messages are the caller's to print.
// `output_is_work` is set where what is printed is what the command is for.
int run_command(const std::vector<std::string>& args, const environment& env, disk_interface& disk,
                std::ostream& out, run_messages& messages, const run_hooks& hooks,
                bool& output_is_work) {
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
  std::string refusal;
  std::optional<parsed_command_line> command = parse_command_line(args, refusal);
  if (!command) {
    messages.add(message_kind::refused_command_line, refusal);
    out << usage_text << "\n" << help_pointer << "\n";
    return 1;
  }
  std::optional<config_location> location = find_config_dir(env, disk);
  if (!location) {
    out << "Can't find configuration directory\n";
    return 1;
  }
  const config_paths paths = build_config_paths(*location);
  const run_options& options = command->options;
  output_is_work = options.dry_run || (options.check && options.verbose);
  const directory_result result = run_directory(disk, paths, *command, hooks);
  for (const run_message& m : result.messages.list()) messages.add(m);
  const run_outcome& outcome = result.outcome;
  if (!options.dry_run && !options.check) {
    // A failed run too tells what it did, and left: the plan holds only that.
    if (options.verbose) report_run(outcome, true, true, result.failed, out);
    return result.status;
  }
  // With --check --verbose, what the run would do, as --dry-run says it, without the
  // diffs.
  if (options.check) {
    if (options.verbose && result.previewed) report_run(outcome, false, true, result.failed, out);
    return result.status;
  }
  report_run(outcome, false, options.verbose, result.failed, out);
  if (!result.failed) {
    // The diffs are the files' bytes: on Windows not re-encoded like the lines above.
    std::ostream& diffs = hooks.bytes_out ? *hooks.bytes_out : out;
    out.flush();
    diffs << result.diffs;
    diffs.flush();
  }
  return result.status;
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
    const int status = run_command(args, env, disk, out, messages, hooks, output_is_work);
    messages.write(err);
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
  const int status = run_command(args, env, disk, out, messages, hooks, output_is_work);
  messages.write(err);
  return with_output_checked(status, output_is_work, out, hooks, err);
}
