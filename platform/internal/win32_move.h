// Windows only: a move that a virus scanner or an indexer holding the file for a
// moment does not fail. The system calls are a parameter, so that a test can play
// the scanner.
#ifndef KELP_PLATFORM_WIN32_MOVE_H_
#define KELP_PLATFORM_WIN32_MOVE_H_

#include <windows.h>

#include <string>

struct win32_move_calls {
  BOOL(WINAPI* move)(LPCWSTR from, LPCWSTR to, DWORD flags) = MoveFileExW;
  VOID(WINAPI* sleep)(DWORD milliseconds) = Sleep;
};

// MoveFileExW, tried again every 50 ms for about a second while it is refused with
// a sharing violation or access denied. On failure GetLastError tells why.
bool move_file_retrying(const std::wstring& from, const std::wstring& to, DWORD flags,
                        const win32_move_calls& calls = {});

#endif  // KELP_PLATFORM_WIN32_MOVE_H_
