// --restore: the configuration as it was before the last conversion, from the
// record that conversion left (see last_conversion.h).
//
// Exact or nothing. The record is checked first (only names a conversion writes,
// and a backup for each new kelprc and kelpinfo); then every step is looked at
// before the first changes anything: each backup the conversion made must still be
// the file it moved there (by identity), a file outside the configuration directory
// must be the very file the conversion wrote there, and each name a backup returns
// to must be free once the files the conversion wrote are set aside; else the run
// stops, changes nothing and says which file.
//
// Phases, under the lock and after the mending of any killed run:
//   checked   the moves planned: each file the conversion wrote that is at its name
//             (whatever its identity now: an editor may have saved it since) to
//             NAME.converted[.N] beside it, a scheme file to
//             colors.bak/NAME.converted[.N]; then each backup to the name it came
//             from (the first backup of a name: the file before the conversion).
//   journaled the moves in a journal, as a conversion's: a restore killed on its way
//             is completed, or taken back, by the next run's mending.
//   moved     by the journal executor: each move only while its file is the
//             recorded one and its destination free; a failure takes every move
//             back, the colors.bak/ or colors/ it made for them too.
//   recorded  the record of the last conversion marked restored, then the journal
//             removed: a second restore finds nothing to do.
// Nothing is ever removed or replaced: a file the conversion wrote stays under its
// .converted name, where the user may still want it.
#ifndef KELP_CONVERTER_RUN_RESTORING_H_
#define KELP_CONVERTER_RUN_RESTORING_H_

#include <optional>
#include <string>
#include <vector>

#include "converter/run/run_messages.h"
#include "converter/run/run_plan.h"
#include "converter/run/run_records.h"
#include "platform/disk_interface.h"

// Restores the configuration in `config_dir` from `record`, the record of the last
// conversion as the run read it under the lock (none: there is none). True when it
// is restored, or was (`report` then says "nothing to restore"); false after the
// message. `plan` is told each move; `report` what a user should know (a file that
// replaced one the conversion did not keep, one changed since).
bool restore_last_conversion(disk_interface& disk, const std::string& config_dir,
                             const std::optional<conversion_record>& record, run_messages& messages,
                             run_plan* plan, std::vector<report_entry>* report);

#endif  // KELP_CONVERTER_RUN_RESTORING_H_
