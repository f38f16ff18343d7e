// Loaded into a program (LD_PRELOAD) to stand for a file system that keeps no
// flock locks, as an NFS home without its lock daemon: every flock is refused.
#include <errno.h>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
