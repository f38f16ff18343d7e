// Windows only: the console's stop requests as the system hands them to the program,
// so that a test can hand them itself (wine sends a program none).
#ifndef KELP_PLATFORM_CONSOLE_EVENTS_H_
#define KELP_PLATFORM_CONSOLE_EVENTS_H_

#include <windows.h>

// The handler catch_stop_signals installs: TRUE for the events it takes (Ctrl+C and
// Ctrl+Break, which it notes), FALSE for those it leaves to the system.
BOOL WINAPI note_console_event(DWORD event);

// The status of a run ended by a stop: the one the system gives a program that
// Ctrl+C ends.
constexpr DWORD stopped_exit_status = STATUS_CONTROL_C_EXIT;

#endif  // KELP_PLATFORM_CONSOLE_EVENTS_H_
