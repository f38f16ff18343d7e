// The signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP; Ctrl+C and
// Ctrl+Break on Windows), caught so that a run can undo or finish first, then end
// as the signal would have ended it. A file size limit (SIGXFSZ) is made a failed
// write instead of a silent death.
#ifndef KELP_PLATFORM_STOP_SIGNALS_H_
#define KELP_PLATFORM_STOP_SIGNALS_H_

void catch_stop_signals();
// True once such a signal came.
bool stop_signal_pending();
// Ends the process as the pending signal does by default.
[[noreturn]] void end_by_pending_signal();

#endif  // KELP_PLATFORM_STOP_SIGNALS_H_
