// A run's changes as one transaction: every new file is written whole under a
// temporary name first; then the journal executor (journal_executor.h) moves the
// old files to their backups and gives the new files their names, and takes it all
// back on a failure. Until the executor runs, the destructor undoes whatever was
// done, on every way out of the run (a failure, a return, an exception): this
// run's temporary files go, and a directory it made is removed again.
//
// The promises: no file of the user's is ever lost (an old file only moves, to a
// backup name nothing holds); a run is whole or not at all; runs one after another
// (the caller holds the lock); a run killed anywhere is mended by the next one.
//
// The phases, in order, and what holds in each:
//   planned  nothing the user sees has changed. Each temporary file is named in the
//            intent record before it is made, so a kill leaves only files the
//            next run removes by those exact names.
//   written  every new file is whole and flushed under its temporary name.
//   forward  the journal is on the disk: from here on the executor's invariants
//            hold, and a kill is mended by the next run in the journal's direction.
//   named    every new file has its name and the names are on the disk: the
//            conversion stands, and the record of the last conversion is written.
//   done     nothing more to do or undo (or, after a failure, the journal stays for
//            the next run).
//   back     taken back by the executor, or before it began.
#ifndef KELP_CONVERTER_RUN_CONVERSION_H_
#define KELP_CONVERTER_RUN_CONVERSION_H_

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter/run/journal_executor.h"
#include "converter/run/pending_file.h"
#include "converter/run/run_messages.h"
#include "converter/run/run_plan.h"
#include "converter/run/run_records.h"
#include "platform/disk_interface.h"

// What a new file is, as its messages name it.
enum class file_role { configuration, info, scheme };

enum class stage_result {
  written,  // whole under its temporary name (or written in place)
  skipped,  // a scheme file that cannot be created for a reason of its name or place
  kept,     // a scheme file that held exactly these bytes already: not rewritten
  failed,   // the run fails: the message is out
};

// Where a run keeps its intent record and journal. A run without a configuration
// directory keeps none.
struct record_place {
  std::string config_dir;
};

class conversion {
 public:
  // `stop_requested`, when given, is asked before each file and before the first
  // move: a run the user asked to stop is undone rather than finished.
  // `plan`, when given, is told each action as the run takes it.
  // `process_id` goes into the names of the run's temporary files.
  // `parts` tells the temporary names' attempts apart (see pending_file).
  conversion(disk_interface& disk, unsigned long process_id,
             std::optional<record_place> records = std::nullopt,
             std::function<bool()> stop_requested = nullptr, run_plan* plan = nullptr,
             name_part_source parts = {});
  ~conversion() { undo(); }
  conversion(const conversion&) = delete;
  conversion& operator=(const conversion&) = delete;

  struct new_file {
    new_file(disk_interface& disk, std::string target, arrival how, unsigned long process_id,
             file_role role_, std::string shown_, std::string model, name_part_source parts)
        : file(disk, std::move(target), how, process_id, std::move(model), std::move(parts)),
          role(role_),
          shown(std::move(shown_)) {}
    pending_file file;
    file_role role;
    std::string shown;  // its path as the messages show it
    bool skipped = false;
    // A later new file for the same path took its place: it is written no more.
    bool superseded = false;
    plan_action::kind decided = plan_action::kind::skip;  // when skipped: skip or keep
    size_t intent_slot = ~size_t{0};  // its temporary name's place in the intent
    size_t step = ~size_t{0};         // its step in the journal
  };

  // Makes the directory the new files go into, unless something is there already
  // (an existing path is used as it is). False, after the message, when it cannot.
  bool make_directory(const std::string& path, run_messages& messages);
  // Plans a new file at `target`, shown in messages as `shown`, whose permissions
  // come from `model` when it replaces no file (see pending_file).
  new_file& add_file(std::string target, arrival how, file_role role, std::string shown,
                     std::string model = {});
  // Names in the intent, in one writing before the first file is made, the first
  // temporary name of every file planned so far and of those still to be planned at
  // `later` (replacing what is at their names): so that a typical run writes its
  // intent once. A file whose name turns out otherwise is named again when it is
  // made. False, after the message, when the intent cannot be written.
  bool announce_planned(const std::vector<std::string>& later, run_messages& messages);
  // Writes a planned file whole under its temporary name: begins it, has `write`
  // fill it (false when `write` failed and said why), and finishes it.
  stage_result stage(new_file& file, const std::function<bool(output_stream&)>& write,
                     run_messages& messages);
  // Plans the move of an old file, when one is at `old_path`, to the first free
  // name of BACKUP, BACKUP.1, BACKUP.2, ... `kind` names it in the message.
  void add_backup(std::string old_path, std::string backup_path, const char* kind);

  // Has the executor move the old files to their backups, then name the new files:
  // those that arrive at a free name first, then those that replace a file. True
  // when the conversion stands and is recorded; else the message is out, and the
  // run is taken back, or its journal stays for the next run.
  bool commit(run_messages& messages);

  // Tells of a scheme file the caller kept or refused: it enters the plan in the
  // schemes' order, after the configuration files and the colors directory, as a
  // user reads it (not in the order of the disk's operations).
  void decide(plan_action action) { schemes_.push_back({std::move(action), nullptr}); }

 private:
  struct backup {
    std::string old_path, backup_path;
    const char* kind;
    std::string chosen;        // the exact backup name, once chosen
    size_t step = ~size_t{0};  // its step in the journal
  };

  enum class phase { planned, written, forward, named, done, back };

  // A scheme's place in the plan: its file, or what the caller decided for it.
  struct scheme_entry {
    std::optional<plan_action> decided;
    new_file* file;
  };

  void note(plan_action action) {
    if (plan_) plan_->push_back(std::move(action));
  }

  // A scheme file whose bytes the run would change may be the user's edit: it is
  // kept in colors.bak/ first, as the old files are, and the new file takes the
  // emptied name. False, after the message, when the system will not tell what is
  // at a scheme's name.
  bool plan_scheme_backups(run_messages& messages);
  // True when both new files would end at one path: by name as the platform
  // compares names, then by identity. `b_target` keeps the identity at b's path
  // (none: nothing there) once looked at, for b's comparisons with the others.
  bool same_target(const new_file& a, const new_file& b,
                   std::optional<std::optional<file_id>>& b_target);
  // Writes a record whole at `path`: under a temporary name, flushed, renamed.
  bool write_record(const std::string& path, const std::function<void(output_stream&)>& write,
                    run_messages& messages);
  // The name a record gives `path` (see run_records.h): its directory's identity is
  // looked up the first time. False, after the message, when it cannot be.
  bool locate(const std::string& path, recorded_name& name, run_messages& messages);
  // Chooses each old file's backup name, the first that nothing holds. False, after
  // the message, when the directory cannot be read.
  bool choose_backup_names(run_messages& messages);
  // The journal's entries and the executor's steps, in the executor's order: the
  // backups (colors.bak/ made before its first), the new files at free names, then
  // those that replace a file. False, after the message, when a name the steps
  // touch gets no answer.
  bool build_journal(std::vector<journal_step>& steps, run_messages& messages);
  // The message of a failed step: the backup's, or the new file's.
  void tell_failure(size_t step, step_failure why, const std::string& at, run_messages& messages);
  // The plan of what happened, in the order a user reads it: the moves that stand;
  // when the conversion stands, the new files and the schemes' decisions too.
  void note_what_stands(bool stands);
  // Records a temporary name of `f` in the intent, in place of the one it had.
  bool record_temporary(new_file& f, const std::string& temporary, run_messages& messages);
  // True when no temporary file this run recorded is left at its name.
  bool temporaries_gone();
  // This run's temporary files, the colors directory it made, and its records go.
  void take_back_files() noexcept;
  void undo() noexcept;

  disk_interface& disk_;
  unsigned long process_id_;
  std::optional<record_place> records_;
  std::function<bool()> stop_requested_;
  run_plan* plan_;
  name_part_source parts_;
  // The first name part drawn for each file still to be planned, by its path.
  std::map<std::string, unsigned long long> announced_parts_;
  std::string intent_path_, journal_path_;
  phase phase_ = phase::planned;
  bool intent_written_ = false, journal_written_ = false;  // tried: an undo removes them
  std::optional<record_places> places_;                    // once looked up
  journal_record journal_;
  intent_record intent_;
  std::vector<std::string> temporaries_;  // the intent's files, as paths
  std::deque<new_file> files_;
  std::deque<backup> backups_;
  std::string made_directory_;
  std::optional<journal_executor> executor_;  // once the steps are planned
  std::vector<const backup*> step_backup_;    // each step's backup, or none
  std::vector<const new_file*> step_file_;    // each step's new file, or none
  std::vector<scheme_entry> schemes_;         // in the schemes' order
};

#endif  // KELP_CONVERTER_RUN_CONVERSION_H_
