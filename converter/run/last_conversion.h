// The record of the last conversion, which stays after it (hidden, 0600, written
// whole like the other records, beside them): what --restore takes back. It holds
// the journal's entries of the runs that made the configuration what it is: a full
// conversion (one that backed up the old kelprc or kelpinfo) starts it anew; a
// later run that moved or wrote files (a re-run writing missing schemes, mode 2)
// adds its entries. A restore marks it restored. It is written, or marked, while
// the run's journal is still on the disk, so that a killed run's mending does it
// instead: the record and the files never disagree.
#ifndef KELP_CONVERTER_RUN_LAST_CONVERSION_H_
#define KELP_CONVERTER_RUN_LAST_CONVERSION_H_

#include <optional>
#include <string>
#include <vector>

#include "converter/run/run_messages.h"
#include "converter/run/run_plan.h"
#include "converter/run/run_records.h"
#include "platform/disk_interface.h"

// The record after a completed conversion whose journal is `done` and that made
// the directories `made` (names in the configuration directory).
conversion_record last_conversion_after(const std::optional<conversion_record>& before,
                                        const journal_record& done,
                                        const std::vector<std::string>& made);

// True when the entry is a conversion's move of a file that was there before it to
// a backup name: the old kelprc or kelpinfo, or a scheme file to colors.bak/.
bool is_backup_entry(const journal_entry& e);

// True when the entry is a restore's move: a file the conversion wrote set aside, or
// a backup brought back.
bool is_restore_entry(const journal_entry& e);

// Reads the record (none when there is none). False, after the message, when what
// is there is not a whole record of this user's. A record made for another
// directory (the configuration copied, identities and all new) is this directory's
// no more: it is read as none, and `foreign` says so.
bool read_last_conversion(disk_interface& disk, const std::string& config_dir,
                          std::optional<conversion_record>& record, run_messages& messages,
                          bool* foreign = nullptr);

// Folds a completed run's journal into the record on the disk: a conversion's adds
// to it or starts it (with the directories it made, where it knows them: a killed
// run's mending does not), a restore's marks it restored. False, after the message,
// when the record cannot be read or written.
// With `flushed_after`, the caller flushes the configuration directory before the
// journal goes (the executor, with the names it gave).
bool record_completed_run(disk_interface& disk, const std::string& config_dir,
                          const journal_record& done, run_messages& messages,
                          const std::vector<std::string>& made = {}, run_plan* plan = nullptr,
                          bool flushed_after = false);

// Marks the record restored, once each directory the conversion made that is empty
// now is gone (`plan` told of each). False, after the message, when it cannot be
// read or written.
bool mark_last_conversion_restored(disk_interface& disk, const std::string& config_dir,
                                   run_messages& messages, run_plan* plan = nullptr,
                                   bool flushed_after = false);

#endif  // KELP_CONVERTER_RUN_LAST_CONVERSION_H_
