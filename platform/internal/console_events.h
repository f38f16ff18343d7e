// Windows only: the console's stop requests as the system hands them to the program,
// and the end of a stopped run, reached by a test through this seam (wine sends a
// program no console events, and a test cannot end).
#ifndef KELP_PLATFORM_CONSOLE_EVENTS_H_
#define KELP_PLATFORM_CONSOLE_EVENTS_H_

#include <windows.h>

// The handler catch_stop_signals installs: TRUE for the events it takes (Ctrl+C and
// Ctrl+Break, which it notes), FALSE for those it leaves to the system.
BOOL WINAPI note_console_event(DWORD event);

// How a stopped run ends: ExitProcess, unless a test put its own call here.
extern void (*end_process_call)(UINT status);

#endif  // KELP_PLATFORM_CONSOLE_EVENTS_H_
