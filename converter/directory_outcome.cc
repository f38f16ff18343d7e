/*
 * Turns what a directory's run left behind into the strings and the status that the command
 * prints, so that the caller only has to write them out. A directory that was run and one that was
 * not take separate ways in, but both meet in the same JSON builder, which reads the result word
 * and the changed flag from the half-filled outcome; these are therefore set first. The finished
 * outcome can also be packed into length-prefixed bytes and unpacked again, which is how it
 * crosses from a child process to its parent. Packing and unpacking share one fixed field order
 * and must change together.
 */
#include "converter/directory_outcome.h"

#include <sstream>

#include "converter/json_output.h"
#include "converter/run/preview.h"
#include "platform/native_path.h"

namespace {

// These words are the "kind" of each entry in the JSON actions. The switch has no default, so the
// empty string after it is reached only by a value that has no case.
const char* action_word(plan_action::kind what) {
  switch (what) {
    case plan_action::kind::move:
      return "move";
    case plan_action::kind::write:
      return "write";
    case plan_action::kind::keep:
      return "keep";
    case plan_action::kind::skip:
      return "skip";
    case plan_action::kind::make_directory:
      return "make_directory";
    case plan_action::kind::complete:
      return "complete";
    case plan_action::kind::remove:
      return "remove";
  }
  return "";
}

// What kind of failure a message tells, for a program that decides on it.
const char* failure_kind(message_kind kind) {
  switch (kind) {
    case message_kind::cannot_read:
    case message_kind::cannot_find_config_dir:
      return "read";
    case message_kind::cannot_lock:
    case message_kind::cannot_lock_held:
      return "lock";
    case message_kind::cannot_act_as_owner:
      return "owner";
    case message_kind::cannot_use_as_output:
    case message_kind::refused_command_line:
      return "output";
    case message_kind::cannot_complete_killed_run:
    case message_kind::cannot_mend:
    case message_kind::cannot_take_back:
      return "mend";
    case message_kind::cannot_restore_unrecorded:
    case message_kind::cannot_restore_not_its_backup:
    case message_kind::cannot_restore_backup_gone:
    case message_kind::cannot_restore_taken:
    case message_kind::cannot_restore_set_aside:
    case message_kind::cannot_restore_bad_record:
    case message_kind::cannot_restore_no_backup:
    case message_kind::cannot_restore_foreign:
      return "restore";
    case message_kind::not_enough_memory:
      return "memory";
    // Every kind without a case above counts as a write failure, so a new message kind that means
    // something else needs its own case.
    default:
      return "write";
  }
}

std::string message_text(const run_message& m) {
  std::ostringstream text;
  write_message(text, m);
  std::string line = text.str();
  // Only the one line end that closes the message goes, so that the JSON string does not end in a
  // newline; line ends inside the text stay.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The messages as printed, each line after "DIR: " where there are many directories.
std::string messages_text(const std::vector<run_message>& messages,
                          const directory_naming& naming) {
  std::string text;
  for (const run_message& m : messages) {
    std::ostringstream line;
    write_message(line, m);
    text += (naming.prefix_messages ? naming.path + ": " : std::string()) + line.str();
  }
  return text;
}

bool is_restore(const run_options& o) { return o.restore; }

// `outcome` and `result` are null for a directory that was not run: actions and report are then
// empty arrays, not null. Of `o` only `result` and `changed` are read, and the caller must have
// set both.
std::string directory_json(const directory_outcome& o, const directory_naming& naming,
                           const run_outcome* outcome, const directory_result* result,
                           const std::optional<run_message>& failure,
                           const parsed_command_line& command) {
  std::vector<std::string> actions, report, diffs;
  if (outcome) {
    for (const plan_action& a : outcome->plan)
      actions.push_back(json_object()
                            .add("kind", json_string(action_word(a.what)))
                            .add("path", json_name(a.path))
                            .add("to", a.what == plan_action::kind::move ? json_name(a.to) : "null")
                            .add("size", a.size ? std::to_string(*a.size) : "null")
                            .text());
    // The condition covers the whole range: a run that failed fills the array from `unread`, any
    // other from `report`.
    for (const report_entry& e : result && result->failed ? outcome->unread : outcome->report)
      report.push_back(json_object()
                           .add("file", json_name(e.file))
                           .add("line", e.line ? std::to_string(*e.line) : "null")
                           .add("kind", json_string(e.kind))
                           // A line of an old file, as the report shows it: on
                           // Windows decoded from the ANSI code page.
                           .add("text", e.kind == "ignored" || e.kind == "noted" ||
                                                e.kind == "command_renamed" ||
                                                e.kind == "colour_swapped"
                                            ? json_content(file_name_from_text(e.text))
                                            : json_name(e.text))
                           .add("reason", json_string(e.reason))
                           .text());
  }
  // This tells two cases apart in the output: "diffs" is null when no dry run was asked for, and
  // an empty array when a dry run found nothing to show.
  const bool dry_run = command.options.dry_run;
  if (result && dry_run)
    for (const auto& [path, unified] : result->file_diffs)
      diffs.push_back(
          json_object().add("path", json_name(path)).add("unified", json_content(unified)).text());
  std::optional<std::string> restore_command;
  // A command to go back is offered only where there is, or would be, something to restore, and
  // not for a run that is itself a restore. It is an array of arguments and not a shell line, so a
  // path with spaces stays one element and needs no quoting: kelprc-converter, --config-dir, the
  // path, --restore. Without `named` the two middle elements are left out.
  if (!is_restore(command.options) &&
      (o.result == "converted" || o.result == "mended" || o.result == "would_change")) {
    std::vector<std::string> argv = {json_name("kelprc-converter")};
    if (naming.named) {
      argv.push_back(json_name("--config-dir"));
      argv.push_back(json_name(naming.path));
    }
    argv.push_back(json_name("--restore"));
    restore_command = json_array(argv);
  }
  std::optional<std::string> failed;
  if (failure)
    failed = json_object()
                 .add("kind", json_string(failure_kind(failure->kind)))
                 .add("message", json_string(message_text(*failure)))
                 .text();
  return json_object()
      .add("path", json_name(naming.path))
      .add("result", json_string(o.result))
      .add("changed", o.changed ? "true" : "false")
      .add("actions", json_array(actions))
      .add("report", json_array(report))
      .add("diffs", dry_run ? json_array(diffs) : "null")
      .add("restore_command", json_or_null(restore_command))
      .add("failure", json_or_null(failed))
      .text();
}

// The run's failure: its first message but a notice of a scheme file it skipped.
std::optional<run_message> failure_of(const directory_result& result) {
  // A failed run that left no message gives none here, and its "failure" is then null in the JSON
  // although the result word still says it failed.
  if (!result.failed || result.messages.list().empty()) return std::nullopt;
  for (const run_message& m : result.messages.list())
    if (m.kind != message_kind::cannot_create_scheme) return m;
  // Reached only when every message is a scheme notice; the first one is then better than no
  // failure at all.
  return result.messages.list().front();
}

// The order of the tests decides: busy wins over failed, and both over what was changed, so a
// preview of a busy directory says "busy" and not "would_fail". `only_mended` counts only once
// `changed` is known to be true.
std::string result_word(const directory_result& r, const run_options& o) {
  const bool preview = o.check || o.dry_run;
  if (r.busy) return "busy";
  if (r.failed) return preview ? "would_fail" : "failed";
  if (preview) return r.changed ? "would_change" : "unchanged";
  if (o.restore) return r.changed ? "restored" : "nothing_to_restore";
  if (!r.changed) return "unchanged";
  return r.only_mended ? "mended" : "converted";
}

}  // namespace

std::string operation_name(const run_options& options) {
  // Where both preview options are set, check wins, as it does in outcome_of(). Check with restore
  // gives "check-restore"; neither option gives plain "convert" or "restore".
  const std::string preview = options.check ? "check" : options.dry_run ? "dry-run" : "";
  if (options.restore) return preview.empty() ? "restore" : preview + "-restore";
  return preview.empty() ? "convert" : preview;
}

// Fills the outcome in steps that build on each other: status, changed flag and result word first,
// then the messages, then either the readable report or the JSON object. With JSON, `out` and
// `diffs` stay empty, while `err` is filled either way.
directory_outcome outcome_of(const directory_result& result, const parsed_command_line& command,
                             const directory_naming& naming) {
  const run_options& options = command.options;
  directory_outcome o;
  o.status = result.status;
  o.changed = result.changed;
  o.result = result_word(result, options);
  // Past a run that succeeded, nothing more is allocated than what is printed: a
  // want of memory here would tell a failure of a run that stands.
  if (!result.messages.list().empty()) o.err = messages_text(result.messages.list(), naming);
  // A plain run without --verbose passes this block by, and so does not even make the stream.
  if (!options.json && (options.verbose || options.dry_run)) {
    std::ostringstream out;
    const run_outcome& outcome = result.outcome;
    if (!options.dry_run && !options.check) {
      // A failed run too tells what it did, and left: the plan holds only that.
      if (options.verbose) report_run(outcome, true, true, result.failed, out);
    } else if (options.check) {
      // With --check --verbose, what the run would do, as --dry-run says it, without
      // the diffs.
      if (options.verbose && result.previewed) report_run(outcome, false, true, result.failed, out);
    } else {
      // A dry run reports without --verbose too; the option is only passed on. The diffs are
      // joined in the order the run gave them, and only for a run that did not fail.
      report_run(outcome, false, options.verbose, result.failed, out);
      if (!result.failed)
        for (const auto& file : result.file_diffs) o.diffs += file.second;
    }
    o.out = out.str();
  }
  if (options.json)
    o.json = directory_json(o, naming, &result.outcome, &result, failure_of(result), command);
  return o;
}

// `changed` keeps its default of false, since nothing was run. The one message serves twice: as
// text for standard error and as the JSON failure. Without a message `err` stays empty and
// "failure" is null.
directory_outcome outcome_without_run(const std::string& result, int status,
                                      const std::optional<run_message>& message,
                                      const parsed_command_line& command,
                                      const directory_naming& naming) {
  directory_outcome o;
  o.status = status;
  o.result = result;
  if (message) o.err = messages_text({*message}, naming);
  if (command.options.json) o.json = directory_json(o, naming, nullptr, nullptr, message, command);
  return o;
}

namespace {

// The length comes first, so a field may hold colons, line ends or NULs without any escaping:
// "failed" becomes "6:failed", and an empty field "0:".
void put(std::string& bytes, const std::string& field) {
  bytes += std::to_string(field.size()) + ":" + field;
}

// Reads one field written by put(). `at` moves past the field only on success; on false both `at`
// and `field` are as they were.
bool take(const std::string& bytes, size_t& at, std::string& field) {
  const size_t colon = bytes.find(':', at);
  // At least one and at most 12 characters may stand before the colon. Together with the
  // digits-only test below, this keeps std::stoull from throwing on an empty, malformed or
  // overlong number.
  if (colon == std::string::npos || colon == at || colon - at > 12) return false;
  const std::string digits = bytes.substr(at, colon - at);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const size_t size = std::stoull(digits);
  // The colon was found inside `bytes`, so the subtraction cannot go below zero. A length that
  // reaches past the end means the bytes were cut short.
  if (size > bytes.size() - colon - 1) return false;
  field = bytes.substr(colon + 1, size);
  at = colon + 1 + size;
  return true;
}

}  // namespace

std::string serialized(const directory_outcome& o) {
  std::string bytes;
  for (const std::string* field : {&o.result, &o.out, &o.diffs, &o.err, &o.json})
    put(bytes, *field);
  put(bytes, std::to_string(o.status));
  put(bytes, o.changed ? "1" : "0");
  return bytes;
}

std::optional<directory_outcome> deserialized(const std::string& bytes) {
  directory_outcome o;
  size_t at = 0;
  std::string status, changed;
  // The same seven fields in the same order as serialized() puts them; the first that cannot be
  // read whole ends it with no outcome.
  for (std::string* field : {&o.result, &o.out, &o.diffs, &o.err, &o.json, &status, &changed})
    if (!take(bytes, at, *field)) return std::nullopt;
  // Bytes left over after the last field are refused as well. The status must be a single digit
  // from 0 to 3, so a higher status would need this test and the conversion below widened; the
  // flag must be exactly "0" or "1".
  if (at != bytes.size() || status.empty() || status.size() > 1 || status[0] < '0' ||
      status[0] > '3' || (changed != "0" && changed != "1"))
    return std::nullopt;
  o.status = status[0] - '0';
  o.changed = changed == "1";
  return o;
}
