// The signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP; Ctrl+C and
// Ctrl+Break on Windows), caught so that a run can undo or finish first, then end
// as the signal would have ended it. A file size limit (SIGXFSZ) is made a failed
// write instead of a silent death.
#ifndef KELP_PLATFORM_STOP_SIGNALS_H_
#define KELP_PLATFORM_STOP_SIGNALS_H_

void catch_stop_signals();
// True once such a signal came.
bool stop_signal_pending();
// While on, such a signal ends the process at once, as by default, even in a read
// that blocks (an old file on a hung mount): for the reads of a run that has
// changed nothing yet the next run cannot discard.
void end_at_once_on_stop(bool at_once);
// Ends the process as the pending signal does by default.
[[noreturn]] void end_by_pending_signal();

#endif  // KELP_PLATFORM_STOP_SIGNALS_H_
