// Windows only: the call that creates a symbolic link, behind a pointer so that a
// test can put a recording one in its place (wine's own creates nothing).
#ifndef KELP_PLATFORM_WIN32_SYMLINK_H_
#define KELP_PLATFORM_WIN32_SYMLINK_H_

#include <windows.h>

using create_symbolic_link_call = BOOLEAN(APIENTRY*)(LPCWSTR link, LPCWSTR target, DWORD flags);

// CreateSymbolicLinkW unless a test has replaced it.
extern create_symbolic_link_call create_symbolic_link;

#endif  // KELP_PLATFORM_WIN32_SYMLINK_H_
