// The first thing a run does under the lock: mend what a killed run left. The
// journal says which way: forward, the killed run had written every new file whole
// and its moves are completed, so that its conversion stands; back, it was undoing
// itself, and that is finished. Without a journal it had changed nothing the user
// sees: the temporary files its intent names are removed.
//
// Every step is checked before it is taken: a record is read only when it is the
// user's own whole file of this format, written for this configuration directory;
// a directory outside it only while it is the one recorded; a file moves only while
// it is the recorded one and its destination is free (or holds what it replaces).
// What cannot be checked stops the run and changes nothing more, records left for
// the user to look at: never a guess, never a conversion over a killed run's state.
#ifndef KELP_CONVERTER_RUN_MENDING_H_
#define KELP_CONVERTER_RUN_MENDING_H_

#include "converter/config_paths.h"
#include "converter/run/run_messages.h"
#include "converter/run/run_plan.h"
#include "platform/disk_interface.h"

// False, after the message, when a record cannot be read or trusted or a killed
// run's moves could not be completed: the run must stop, and the records stay for
// the next one. Everything the killed run recorded is mended, given outputs
// included, whatever this run's own arguments. `plan`, when given, is told what the
// mending completed, took back and removed.
bool mend_killed_run(disk_interface& disk, const config_paths& paths, run_messages& messages,
                     run_plan* plan = nullptr);

#endif  // KELP_CONVERTER_RUN_MENDING_H_
