// kelprc-converter: upgrades one user's kelp configuration to the new format.
#include "converter/driver.h"
#include "converter/run/run_messages.h"
#include "platform/process_id.h"
#include "platform/program_entry.h"
#include "platform/real_disk.h"
#include "platform/stop_signals.h"

const char* const allocation_failure_message = not_enough_memory_text;

int program_main(const std::vector<std::string>& args, const environment& env, std::ostream& out,
                 std::ostream& err) {
  // Bookmark marks are letters or digits by the user's own locale, and scheme names
  // match whatever their case: the classes the converter asks of it.
  use_user_character_classes();
  catch_stop_signals();
  real_disk disk;
  run_hooks hooks;
  hooks.stop_requested = stop_signal_pending;
  hooks.end_at_once_on_stop = end_at_once_on_stop;
  hooks.act_as_owner = act_as_owner_of;
  hooks.process_id = current_process_id();
  hooks.temporary_part = [](int) { return system_random_number(); };
  hooks.bytes_out = &output_bytes();
  hooks.output_error = output_error;
  hooks.in = &input_bytes();
  hooks.owner_is_another = owner_is_another;
  hooks.in_owner_child = in_child_as_owner;
  if (error_is_terminal())
    hooks.waiting_for_lock = [&err](const std::string& dir) {
      err << "kelprc-converter: waiting for another run in \"" << dir << "\"" << std::endl;
    };
  const int status = convert_or_report(args, env, disk, out, err, hooks);
  // Undone or finished: now the signal may end the process as it would have.
  if (stop_signal_pending()) {
    out.flush();
    err.flush();
    end_by_pending_signal();
  }
  return status;
}
