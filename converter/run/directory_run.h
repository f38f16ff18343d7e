// One configuration directory's run, from its lock to its record, as a value: what
// the command's edge prints (the report, the diffs, the messages) and its status.
// The run itself prints nothing.
#ifndef KELP_CONVERTER_RUN_DIRECTORY_RUN_H_
#define KELP_CONVERTER_RUN_DIRECTORY_RUN_H_

#include <string>
#include <utility>
#include <vector>

#include "converter/command_line.h"
#include "converter/config_paths.h"
#include "converter/run/preview.h"
#include "converter/run/run_hooks.h"
#include "converter/run/run_messages.h"
#include "platform/disk_interface.h"

struct directory_result {
  // The command's exit status: 0 or 1; with --check, 2 when a run would change a
  // file; 3 when another run held the lock throughout the wait.
  int status = 0;
  bool failed = false;     // the run (or the previewed run) failed
  bool busy = false;       // another run held the lock: nothing was done
  bool previewed = false;  // it ran on an overlay: --dry-run, --check
  // It changed something (a preview: would): what --check answers 2 for. A mending
  // and a removal of what a killed run left count; the lock file does not.
  bool changed = false;
  // Only the mending changed anything.
  bool only_mended = false;
  // --dry-run: each file's unified diff (the files' own bytes), by the file's path,
  // in the plan's order: together, what a patch applies.
  std::vector<std::pair<std::string, std::string>> file_diffs;
  run_messages messages;  // the notices and the failure, in their order
  // What the run did (or would do) and what the old files held that the new
  // configuration does not carry: made in full for a preview and with --verbose.
  run_outcome outcome;
};

// Runs `command` (its mode, outputs and options) on the configuration directory of
// `paths`: under its lock, after mending a killed run, as a conversion, a restore
// or a preview of either.
directory_result run_directory(disk_interface& disk, const config_paths& paths,
                               const parsed_command_line& command, const run_hooks& hooks);

#endif  // KELP_CONVERTER_RUN_DIRECTORY_RUN_H_
