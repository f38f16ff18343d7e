// The one owner of "complete or nothing" for a change of several files: a
// conversion's commit and its undo, a restore, and the mending of a killed run all
// hand it a journal and let it run the steps. Nothing else moves, replaces or
// removes a user's file, or a new file at its name, once the journal exists.
//
// The invariants, in the order a run meets them:
//   1. Nothing the user sees changes before the journal is on the disk, whole,
//      saying whose it is (a conversion's or a restore's) and which way it goes.
//   2. A step is taken only once checked: its file is the recorded one (by
//      identity) at its source, and its destination is free, or holds what the
//      journal recorded there (a replace). A step whose file is at its destination
//      already is done. A name the system gives no answer for fails the step: it is
//      never taken for "nothing there".
//   3. A numbered name (NAME.bak[.N], NAME.converted[.N]) that another program took
//      since the plan: the next free one, written to the journal before the move.
//      Any other destination that is taken refuses the step.
//   4. The steps that nothing can bring back (a replace) come after every other
//      step. Until one of them has been taken, a failure, its own included, first
//      turns the journal to "back" on the disk, then takes back every step in
//      reverse, each checked as in 2. After one, the run only goes forward.
//   5. Directories are flushed once, after the last step forward.
//   6. The journal goes only when every step is done and flushed, or every step is
//      taken back. Otherwise it stays, saying which way, and the next run's mending
//      goes on in that direction.
//   7. Every failure is told by the failing step's own message (its owner's).
//
// Calling sequence: fill a journal_record; make an executor; check() (every entry a
// step a run takes); begin() writes the journal; run() goes in its direction;
// once it is `done`, the caller writes what depends on it (the record of the last
// conversion) and calls finish(), which removes the journal. The mending skips
// begin(): the journal is on the disk already.
#ifndef KELP_CONVERTER_RUN_JOURNAL_EXECUTOR_H_
#define KELP_CONVERTER_RUN_JOURNAL_EXECUTOR_H_

#include <functional>
#include <string>
#include <vector>

#include "converter/run/run_messages.h"
#include "converter/run/run_records.h"
#include "platform/disk_interface.h"

// One entry of a journal, its names as paths in this run's spelling.
struct journal_step {
  enum class is {
    old_file,   // a file that was there before: to a backup, aside, or back
    new_file,   // from its temporary name to its name: moved, or over a file
    directory,  // made for the steps after it
  };
  size_t entry;  // its place in the journal's entries
  std::string from, to;
  is what;
  bool replaces() const { return what == is::new_file && replacing; }
  bool replacing = false;
};

// Why a step could not be taken, for its owner's message.
enum class step_failure {
  mismatch,    // what is at `at` is not what the journal recorded there
  unanswered,  // the system would not tell what is at `at`
  operation,   // the move, the replace or the making of a directory failed
};

class journal_executor {
 public:
  enum class state {
    ready,          // nothing taken yet
    done,           // every step taken and flushed: finish() removes the journal
    undone,         // every step taken back; the journal is gone
    stuck_forward,  // a failure: the journal stays, saying forward
    stuck_back,     // a failure: the journal stays, saying back
  };
  // Told of a step that failed on the way forward, or whose check failed on the way
  // back (`forward` false); where a file then stays is told by the executor.
  using failure_teller = std::function<void(const journal_step&, step_failure, bool forward,
                                            const std::string& at, run_messages&)>;
  using step_teller = std::function<void(const journal_step&, bool forward)>;

  // `journal_path` is where the journal is, or goes (empty: a run that keeps no
  // records, where there is no configuration directory). The journal's names are
  // read in `config_dir` and the places it records.
  journal_executor(disk_interface& disk, const std::string& config_dir, std::string journal_path,
                   journal_record& journal);

  // The steps of a journal read from the disk, each checked to be a step a run
  // takes, in a place a run writes. False, after the mending's message, when one is not.
  bool check(run_messages& messages);
  // The steps of the journal this run made, one for each entry, in order.
  void use_steps(std::vector<journal_step> steps);
  // Who tells of a failed step; by default the mending's messages.
  void tell_failures_with(failure_teller teller) { tell_failure_ = std::move(teller); }
  // Told of each step taken (not one found done), forward or back.
  void tell_steps_to(step_teller teller) { tell_step_ = std::move(teller); }

  // Called once every step forward is taken and before the directories are flushed,
  // to write the record of the last conversion (in the configuration directory,
  // which is flushed with the rest): one flush makes both the names and the record
  // durable. False, after its message, leaves the journal for the next run.
  void record_before_flushing(std::function<bool(run_messages&)> record) {
    record_ = std::move(record);
  }
  // Writes the journal, saying forward. False, after the message, when it cannot be.
  bool begin(run_messages& messages);
  // Goes the journal's way; see the invariants.
  state run(run_messages& messages);
  // Removes the journal of a run that is done. False when it would not go (the
  // next run finds every step done, and removes it).
  bool finish();

  const std::vector<journal_step>& steps() const { return steps_; }
  // Whether a step's file is at its destination (as far as this run knows).
  bool at_destination(size_t step) const { return at_destination_[step]; }

 private:
  enum class taken { done, failed };
  taken forward(size_t step, run_messages& messages);
  taken back(size_t step, run_messages& messages);
  // Takes back every step, in reverse.
  state go_back(run_messages& messages);
  bool put_journal(run_messages& messages);
  void fail(const journal_step& s, step_failure why, bool forward, const std::string& at,
            run_messages& messages);

  disk_interface& disk_;
  const std::string config_dir_;
  const std::string journal_path_;
  journal_record& journal_;
  std::vector<journal_step> steps_;
  std::vector<bool> at_destination_;
  state state_ = state::ready;
  failure_teller tell_failure_;
  step_teller tell_step_;
  std::function<bool(run_messages&)> record_;
};

// The directories named by a journal's steps that the runs made: NAME in the
// configuration directory (colors, colors.bak), for the record of the last
// conversion.
std::vector<std::string> directories_made(const journal_record& journal);

#endif  // KELP_CONVERTER_RUN_JOURNAL_EXECUTOR_H_
