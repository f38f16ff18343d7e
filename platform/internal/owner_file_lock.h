// POSIX only: the lock of a configuration directory where flock is refused, taken
// through an owner file at `path` (see lock_posix.cc). Its own header so that a test
// can take it where flock works.
#ifndef KELP_PLATFORM_INTERNAL_OWNER_FILE_LOCK_H_
#define KELP_PLATFORM_INTERNAL_OWNER_FILE_LOCK_H_

#include <string>

#include "platform/disk_interface.h"

disk_interface::lock_attempt lock_by_owner_file(const std::string& path);

#endif  // KELP_PLATFORM_INTERNAL_OWNER_FILE_LOCK_H_
