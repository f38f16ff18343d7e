// The lock of a configuration directory on POSIX: one run at a time, on every file
// system. First flock on a lock file in the directory, never removed (an exclusive
// flock on NFS needs a file open for writing, which a directory is not; the lock
// goes with the process, so it is never stale). Where flock itself is refused
// (ENOLCK, EOPNOTSUPP), a second file made exclusively, holding the holder's process
// id and host name, removed by its holder and taken over only once that process no
// longer runs on this host. Where neither can be had there is no lock.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/process_id.h"
#include "platform/real_disk.h"

namespace {

struct flock_lock : directory_lock {
  explicit flock_lock(int fd) : fd_(fd) {}
  ~flock_lock() override { close(fd_); }  // the lock goes with the descriptor
  int fd_;
};

// Removed by its holder, while it is still the file the holder made.
struct owner_file_lock : directory_lock {
  owner_file_lock(std::string path, dev_t device, ino_t number)
      : path_(std::move(path)), device_(device), number_(number) {}
  ~owner_file_lock() override {
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == number_)
      unlink(path_.c_str());
  }
  std::string path_;
  dev_t device_;
  ino_t number_;
};

std::string this_host() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

std::string owner_line() { return std::to_string(current_process_id()) + " " + this_host() + "\n"; }

// The holder an owner file names, and the file's identity; false when it cannot be
// read whole (its holder may be writing it this moment).
bool read_owner(const std::string& path, long& pid, std::string& host, struct stat& st) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, text, sizeof text) : -1;
  close(fd);
  if (got <= 0 || text[got - 1] != '\n') return false;
  const std::string line(text, static_cast<size_t>(got - 1));
  const size_t blank = line.find(' ');
  if (blank == std::string::npos || blank == 0) return false;
  char* end = nullptr;
  pid = std::strtol(line.c_str(), &end, 10);
  if (end != line.c_str() + blank || pid <= 0) return false;
  host = line.substr(blank + 1);
  return true;
}

bool runs_here(long pid, const std::string& host) {
  if (host != this_host()) return true;  // another machine's: nothing tells, so it may
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

disk_interface::lock_attempt lock_by_owner_file(const std::string& path) {
  disk_interface::lock_attempt attempt;
  for (int tries = 0; tries < 3; ++tries) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const std::string line = owner_line();
      struct stat st;
      const bool made = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                        fsync(fd) == 0 && fstat(fd, &st) == 0;
      close(fd);
      if (!made) {
        unlink(path.c_str());
        attempt.status = lock_status::unsupported;
        return attempt;
      }
      try {
        attempt.lock = std::make_unique<owner_file_lock>(path, st.st_dev, st.st_ino);
      } catch (...) {
        unlink(path.c_str());
        throw;
      }
      attempt.status = lock_status::locked;
      return attempt;
    }
    if (errno != EEXIST) {
      attempt.status = errno == EACCES || errno == EROFS || errno == EPERM
                           ? lock_status::unwritable
                           : lock_status::unsupported;
      return attempt;
    }
    long pid = 0;
    std::string host;
    struct stat seen;
    if (!read_owner(path, pid, host, seen) || runs_here(pid, host)) {
      attempt.status = lock_status::held;
      return attempt;
    }
    // Its holder is gone: the file moves aside under a name of this process's own,
    // and goes when it is the one looked at; else (another run took it over
    // meanwhile) it comes back, never over a file.
    const std::string aside = path + ".stale-" + std::to_string(current_process_id());
    if (rename(path.c_str(), aside.c_str()) != 0) continue;
    struct stat moved;
    if (lstat(aside.c_str(), &moved) == 0 && moved.st_dev == seen.st_dev &&
        moved.st_ino == seen.st_ino) {
      unlink(aside.c_str());
      continue;
    }
    if (link(aside.c_str(), path.c_str()) == 0) unlink(aside.c_str());
    attempt.status = lock_status::held;
    return attempt;
  }
  attempt.status = lock_status::held;
  return attempt;
}

}  // namespace

disk_interface::lock_attempt real_disk::try_lock_directory(const std::string& path) {
  lock_attempt attempt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    attempt.status =
        errno == ENOENT || errno == ENOTDIR ? lock_status::no_directory : lock_status::unsupported;
    return attempt;
  }
  if (!S_ISDIR(st.st_mode)) {
    attempt.status = lock_status::no_directory;
    return attempt;
  }
  const std::string lock_path = path + "/.kelprc-converter.lock";
  // Never a link, never waited on: anything there but a regular file is no lock.
  const int fd =
      open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    attempt.status = errno == EACCES || errno == EROFS || errno == EPERM ? lock_status::unwritable
                                                                         : lock_status::unsupported;
    return attempt;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    attempt.status = lock_status::unsupported;
    return attempt;
  }
  int locked;
  while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked == 0) {
    try {
      attempt.lock = std::make_unique<flock_lock>(fd);
    } catch (...) {
      close(fd);
      throw;
    }
    attempt.status = lock_status::locked;
    return attempt;
  }
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK) {
    attempt.status = lock_status::held;
    return attempt;
  }
  // No flock on this file system (an NFS home without its lock daemon): the owner file.
  if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == EBADF)
    return lock_by_owner_file(lock_path + ".pid");
  attempt.status = lock_status::unsupported;
  return attempt;
}
