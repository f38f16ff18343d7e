// POSIX only: a move that never replaces. renameat2 with RENAME_NOREPLACE where the
// system and the file system have it; else a second name by link() (which never
// replaces) and the first removed; else, for a directory or a file system without
// hard links, a look and then a rename. The calls are a parameter, so that a test
// reaches the fallbacks on a file system that takes the flag.
#ifndef KELP_PLATFORM_POSIX_MOVE_H_
#define KELP_PLATFORM_POSIX_MOVE_H_

#include <string>

#include "platform/disk_interface.h"

struct posix_move_calls {
  // The move with RENAME_NOREPLACE: 0, or -1 with errno (EINVAL or ENOSYS: not here).
  int (*rename_no_replace)(const char* from, const char* to);
};

// The system's own calls.
const posix_move_calls& system_move_calls();

move_result move_without_replacing(const std::string& from, const std::string& to,
                                   const posix_move_calls& calls);

#endif  // KELP_PLATFORM_POSIX_MOVE_H_
