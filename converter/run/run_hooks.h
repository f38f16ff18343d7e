// What a run asks of its surroundings besides the disk: whether it should stop, a
// clock to wait for the lock by, the ids and names of its temporary files, and the
// program's edge (where a preview's diffs go, acting as an owner).
#ifndef KELP_CONVERTER_RUN_RUN_HOOKS_H_
#define KELP_CONVERTER_RUN_RUN_HOOKS_H_

#include <chrono>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "converter/run/pending_file.h"
#include "platform/process_owner.h"

// What a run asks of its surroundings besides the disk: whether it should stop,
// and a clock to wait for the configuration directory's lock by.
// The id in the temporary names of a run that is not given its process's own.
inline constexpr unsigned long default_run_id = 1;

struct run_hooks {
  // Goes into the names of the run's temporary files; the program's entry gives its
  // process's id.
  unsigned long process_id = default_run_id;
  // Tells the temporary names' attempts apart; the program's entry draws it at
  // random from the system. Without one, the attempt's number.
  name_part_source temporary_part;
  // Where a preview's diffs go, as the files' own bytes; without one, the output.
  std::ostream* bytes_out = nullptr;
  std::function<bool()> stop_requested = [] { return false; };
  // While on, a stop signal ends the process at once (see old_file_reading); the
  // program's entry gives the platform's end_at_once_on_stop.
  std::function<void(bool)> end_at_once_on_stop = [](bool) {};
  // Acting as the owner of the configuration directory; the program's entry gives
  // the platform's act_as_owner_of.
  std::function<owner_change(const std::string& dir)> act_as_owner = [](const std::string&) {
    return owner_change::not_needed;
  };
  // The system's words for a failed write to the standard output; the program's
  // entry gives the platform's output_error.
  std::function<std::string()> output_error = [] { return std::string(); };
  std::chrono::milliseconds lock_wait{30000};
  // Where a list of directories given as "-" is read from; none: no such list.
  std::istream* in = nullptr;
  // Whether `dir` belongs to another user whom this process (root) may act as, and a
  // way to do the work in a child process that acts as them (the platform's
  // in_child_as_owner); by default no one is.
  std::function<bool(const std::string& dir)> owner_is_another = [](const std::string&) {
    return false;
  };
  std::function<std::optional<std::string>(const std::string& dir,
                                           const std::function<std::string(owner_change)>& work)>
      in_owner_child =
          [](const std::string&, const std::function<std::string(owner_change)>& work) {
            return std::optional<std::string>(work(owner_change::not_needed));
          };
  // Told once, when the run begins to wait for another run's lock of `dir`.
  std::function<void(const std::string& dir)> waiting_for_lock;
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

#endif  // KELP_CONVERTER_RUN_RUN_HOOKS_H_
