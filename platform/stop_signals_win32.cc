#include <windows.h>

#include <atomic>

#include "platform/internal/console_events.h"
#include "platform/stop_signals.h"

namespace {

std::atomic<bool> pending{false};
std::atomic<bool> at_once{false};

}  // namespace

// Runs on a thread of its own: it only notes the request. Closing the console,
// logging off and shutting down are left to the system; the next run mends.
BOOL WINAPI note_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (at_once) return FALSE;  // the system's own handler ends the process
  pending = true;
  return TRUE;
}

void catch_stop_signals() { SetConsoleCtrlHandler(note_console_event, TRUE); }

bool stop_signal_pending() { return pending; }

void end_at_once_on_stop(bool on) { at_once = on; }

void (*end_process_call)(UINT) = ExitProcess;

void end_by_pending_signal() {
  // The status the system gives a program that Ctrl+C ends.
  end_process_call(STATUS_CONTROL_C_EXIT);
  ExitProcess(STATUS_CONTROL_C_EXIT);  // a test's call returned
}
