// Windows only: Ctrl+C and Ctrl+Break are noted, not obeyed at once, and the run
// then ends with the status Ctrl+C gives; the other console events are the
// system's. Wine sends no console events: the test hands them to the handler as
// the system would. Each case in a child process of its own (a death test): a
// request noted stays noted.
#include <gtest/gtest.h>

#include "platform/internal/console_events.h"
#include "platform/stop_signals.h"

TEST(StopSignals, CtrlCAndCtrlBreakAreNotedAndThenEndTheRunAsCtrlCWould) {
  const struct {
    DWORD event;
    bool taken;
  } cases[] = {
      {CTRL_C_EVENT, true},       {CTRL_BREAK_EVENT, true},     {CTRL_CLOSE_EVENT, false},
      {CTRL_LOGOFF_EVENT, false}, {CTRL_SHUTDOWN_EVENT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    EXPECT_EXIT(
        {
          catch_stop_signals();
          const bool taken = note_console_event(c.event) != FALSE;
          ExitProcess(taken == c.taken && stop_signal_pending() == c.taken ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
  }
  EXPECT_EXIT(
      {
        catch_stop_signals();
        note_console_event(CTRL_BREAK_EVENT);
        end_by_pending_signal();
      },
      ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
}
