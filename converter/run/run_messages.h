// What a run has to tell the user on the error stream, as values: the notices on
// its way (a scheme file skipped) and at most one failure, in the
// order they came. The steps only add to it; the driver prints it at the end, each
// message from the one table of texts below, so that every text exists once.
#ifndef KELP_CONVERTER_RUN_RUN_MESSAGES_H_
#define KELP_CONVERTER_RUN_RUN_MESSAGES_H_

#include <ostream>
#include <string>
#include <vector>

enum class message_kind {
  cannot_open_for_writing,         // a new file of `file`'s kind ("configuration", "info")
  cannot_write,                    // the same, once begun
  cannot_create_scheme,            // a scheme file: skipped, or the run fails
  cannot_write_scheme,             // a scheme file once begun: the run fails
  cannot_write_record,             // the intent record or the journal
  cannot_create_colors_directory,  //
  cannot_make_backup,              // of `file` ("kelprc", "kelpinfo"), from `path` to `other`
  cannot_read,                     // an old file or a record
  cannot_lock,                     // the configuration directory
  cannot_lock_held,                // the directory `path`, held by `other` (where known)
  cannot_act_as_owner,             // of the configuration directory
  cannot_use_as_output,            // a given output that names a file the run reads or keeps
  cannot_complete_killed_run,      // its move from `path` to `other`
  cannot_mend,                     // the record `path` does not match the file at `other`
  cannot_take_back,                // an undone step's file stays at `path` (its place: `other`)
  cannot_restore_unrecorded,       // no conversion recorded in the directory `path`
  cannot_restore_not_its_backup,   // `path` is no longer the file the conversion moved there
  cannot_restore_backup_gone,      // the backup `path` is gone
  cannot_restore_taken,            // `path`, where a file must come back, holds another
  cannot_restore_set_aside,        // the move of `path` aside to `other`
  cannot_restore_bad_record,       // the record `path` names `other`, which no conversion writes
  cannot_restore_no_backup,        // the record `path` keeps no backup for `other`
  cannot_remove_directory,         // an empty directory the conversion made, at `path`
  cannot_restore_foreign,          // the record in the directory `path` was made for another
  cannot_find_config_dir,          // a directory named on the command line, at `path`
  not_enough_memory,               //
  refused_command_line,            // why, in `path`
};

struct run_message {
  message_kind kind;
  std::string path, other;
  const char* file = "";
};

// The text of message_kind::not_enough_memory, for the program's last resort too.
extern const char not_enough_memory_text[];

// Writes one message, with its line end, as the user reads it.
void write_message(std::ostream& err, const run_message& message);

class run_messages {
 public:
  void add(message_kind kind, std::string path, std::string other = {}, const char* file = "") {
    list_.push_back({kind, std::move(path), std::move(other), file});
  }
  void add(run_message message) { list_.push_back(std::move(message)); }
  const std::vector<run_message>& list() const { return list_; }
  void clear() { list_.clear(); }
  // Every message, in order.
  void write(std::ostream& err) const {
    for (const run_message& m : list_) write_message(err, m);
  }
  std::string text() const;

 private:
  std::vector<run_message> list_;
};

#endif  // KELP_CONVERTER_RUN_RUN_MESSAGES_H_
