// What the command prints of one configuration directory's run, made from the run's
// result: the text of the standard output, the diffs' bytes, the messages, and the
// directory's JSON object. A value, so that a child process acting as another
// user can hand it back whole.
#ifndef KELP_CONVERTER_DIRECTORY_OUTCOME_H_
#define KELP_CONVERTER_DIRECTORY_OUTCOME_H_

#include <optional>
#include <string>
#include <vector>

#include "converter/command_line.h"
#include "converter/run/directory_run.h"

// What the command does: convert, check, dry-run, restore, check-restore,
// dry-run-restore.
std::string operation_name(const run_options& options);

struct directory_outcome {
  int status = 0;
  bool changed = false;
  std::string result;  // converted, unchanged, would_change, busy, absent, ...
  std::string out;     // the standard output's text
  std::string diffs;   // the diffs, as the files' own bytes
  std::string err;     // the messages, each with its line end
  std::string json;    // the directory's object
};

// How a directory is named in what is printed.
struct directory_naming {
  std::string path;              // as given
  bool prefix_messages = false;  // more than one directory: "DIR: " before each message
  bool named = false;            // by --config-dir: a restore names it again
};

// The outcome of a run that ran.
directory_outcome outcome_of(const directory_result& result, const parsed_command_line& command,
                             const directory_naming& naming);
// The outcome of a directory that is not run: `result` absent or skipped (nothing
// said), or failed with `message` (told on standard error).
directory_outcome outcome_without_run(const std::string& result, int status,
                                      const std::optional<run_message>& message,
                                      const parsed_command_line& command,
                                      const directory_naming& naming);

// The outcome as bytes, and back: none for bytes that are no outcome.
std::string serialized(const directory_outcome& outcome);
std::optional<directory_outcome> deserialized(const std::string& bytes);

#endif  // KELP_CONVERTER_DIRECTORY_OUTCOME_H_
