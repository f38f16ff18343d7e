// Windows only: Ctrl+C and Ctrl+Break are noted, not obeyed at once, and the run
// then ends with the status Ctrl+C gives; the other console events are the
// system's. Wine sends no console events: the test hands them to the handler as
// the system would, and takes the end of the process through the seam. In one
// process, in order: a request noted stays noted.
#include <gtest/gtest.h>

#include "platform/internal/console_events.h"
#include "platform/stop_signals.h"

namespace {

struct ended {
  UINT status;
};
[[noreturn]] void end_by_throwing(UINT status) { throw ended{status}; }

}  // namespace

TEST(StopSignals, CtrlCAndCtrlBreakAreNotedAndThenEndTheRunAsCtrlCWould) {
  catch_stop_signals();
  for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    EXPECT_EQ(note_console_event(event), FALSE) << event;  // left to the system
    EXPECT_FALSE(stop_signal_pending()) << event;
  }
  // While a read of an old file may block, Ctrl+C and Ctrl+Break are the system's
  // too, which ends the process at once; then they are noted again.
  end_at_once_on_stop(true);
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    EXPECT_EQ(note_console_event(event), FALSE) << event;
    EXPECT_FALSE(stop_signal_pending()) << event;
  }
  end_at_once_on_stop(false);
  EXPECT_EQ(note_console_event(CTRL_BREAK_EVENT), TRUE);
  EXPECT_TRUE(stop_signal_pending());
  EXPECT_EQ(note_console_event(CTRL_C_EVENT), TRUE);
  end_process_call = end_by_throwing;
  try {
    end_by_pending_signal();
  } catch (const ended& e) {
    EXPECT_EQ(e.status, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
  end_process_call = ExitProcess;
}
