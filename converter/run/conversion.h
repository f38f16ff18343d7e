// A run's changes as one transaction, in the shape of a lock file: every new file
// is written whole under a temporary name first, then the old files move to their
// backups, then the new files take their names. Until commit() has done all of
// that, the destructor undoes whatever was done, on every way out of the run (a
// failure, a return, an exception): this run's files go, the old files come back
// to their names, a directory it made is removed again.
#ifndef KELP_CONVERTER_RUN_CONVERSION_H_
#define KELP_CONVERTER_RUN_CONVERSION_H_

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
  failed,   // the run fails: the message is out
};

// Where a run keeps its intent record and journal. A run without a configuration
// directory keeps none.
struct record_place {
  std::string config_dir;
};

// Moves an old file to the first free name of BACKUP, BACKUP.1, BACKUP.2, ...: no
// backup is ever replaced. The name it went to, the empty text when there was no
// old file; none, after the message naming it by `kind` ("kelprc" or
// "kelpinfo"), when the move fails.
std::optional<std::string> backup_old_file(disk_interface& disk, const std::string& old_path,
                                           const std::string& backup_path, const char* kind,
                                           run_messages& messages);

class conversion {
 public:
  // `stop_requested`, when given, is asked before each file and before the first
  // move: a run the user asked to stop is undone rather than finished.
  // `plan`, when given, is told each action as the run takes it.
  // `process_id` goes into the names of the run's temporary files.
  conversion(disk_interface& disk, unsigned long process_id,
             std::optional<record_place> records = std::nullopt,
             std::function<bool()> stop_requested = nullptr, run_plan* plan = nullptr);
  ~conversion() { undo(); }
  conversion(const conversion&) = delete;
  conversion& operator=(const conversion&) = delete;

  struct new_file {
    new_file(disk_interface& disk, std::string target, arrival how, unsigned long process_id,
             file_role role_, std::string shown_, std::string model)
        : file(disk, std::move(target), how, process_id, std::move(model)),
          role(role_),
          shown(std::move(shown_)) {}
    pending_file file;
    file_role role;
    std::string shown;  // its path as the messages show it
    bool skipped = false;
    size_t intent_slot = ~size_t{0};  // its temporary name's place in the intent
  };

  // Makes the directory the new files go into, unless something is there already
  // (an existing path is used as it is). False, after the message, when it cannot.
  bool make_directory(const std::string& path, run_messages& messages);
  // Plans a new file at `target`, shown in messages as `shown`, whose permissions
  // come from `model` when it replaces no file (see pending_file).
  new_file& add_file(std::string target, arrival how, file_role role, std::string shown,
                     std::string model = {});
  // Writes a planned file whole under its temporary name: begins it, has `write`
  // fill it (false when `write` failed and said why), and finishes it.
  stage_result stage(new_file& file, const std::function<bool(output_stream&)>& write,
                     run_messages& messages);
  // Plans the move of an old file, when one is at `old_path`, to the first free
  // name of BACKUP, BACKUP.1, BACKUP.2, ... `kind` names it in the message.
  void add_backup(std::string old_path, std::string backup_path, const char* kind);

  // Moves the old files to their backups, then names the new files: those that
  // arrive at a free name first, then those that replace a file, the scheme files
  // last. True when the conversion stands; else the message is out and the
  // destructor undoes it. A scheme file that cannot take its name is reported and
  // skipped: it cannot undo what the configuration files already replaced.
  bool commit(run_messages& messages);

  // Tells the plan of an action the caller took (a scheme file kept or refused).
  void note(plan_action action) {
    if (plan_) plan_->push_back(std::move(action));
  }

 private:
  struct backup {
    std::string old_path, backup_path;
    const char* kind;
    std::string moved_to;  // set once moved
  };

  // Writes a record whole at `path`: under a temporary name, flushed, renamed.
  bool write_record(const std::string& path, const std::function<void(output_stream&)>& write,
                    run_messages& messages);
  bool write_journal(run_messages& messages);
  // Records a temporary name of `f` in the intent, in place of the one it had.
  bool record_temporary(new_file& f, const std::string& temporary, run_messages& messages);
  // True when no temporary file this run recorded is left at its name.
  bool temporaries_gone();
  // Writes the journal again, whole, with what is now to be done (best effort).
  bool rewrite_journal(journal_record::direction way);
  // Writes journal_ whole at its name.
  bool put_journal(run_messages& messages);
  void undo() noexcept;

  disk_interface& disk_;
  unsigned long process_id_;
  std::optional<record_place> records_;
  std::function<bool()> stop_requested_;
  run_plan* plan_;
  std::string intent_path_, journal_path_;
  bool intent_written_ = false, journal_written_ = false;
  bool journal_on_disk_ = false;  // whole at its name, as written last
  journal_record journal_;
  intent_record intent_;
  std::deque<new_file> files_;
  std::deque<backup> backups_;
  std::string made_directory_;
  bool committed_ = false;
};

#endif  // KELP_CONVERTER_RUN_CONVERSION_H_
