// The first thing a run does under the lock: mend what a killed run left. With a
// journal, the killed run had written every new file whole: its moves are
// completed, so that its conversion stands. Without one, it had changed nothing the
// user sees: its temporary files are removed. Either way nothing of it remains.
#ifndef KELP_CONVERTER_RUN_MENDING_H_
#define KELP_CONVERTER_RUN_MENDING_H_

#include <string>
#include <vector>

#include "converter/config_paths.h"
#include "converter/run/run_messages.h"
#include "converter/run/run_plan.h"
#include "platform/disk_interface.h"

// What this run may touch besides the configuration directory and colors/: the
// given outputs, and the files their links lead to.
struct mending_scope {
  const config_paths& paths;
  std::vector<std::string> given_outputs;  // as given, and as their links resolve
};

// False, after the message, when a record cannot be read or a killed run's moves
// could not be completed: the run must stop, and the records stay for the next one.
// `plan`, when given, is told what the mending completed and removed.
bool mend_killed_run(disk_interface& disk, const mending_scope& scope, run_messages& messages,
                     run_plan* plan = nullptr);

#endif  // KELP_CONVERTER_RUN_MENDING_H_
