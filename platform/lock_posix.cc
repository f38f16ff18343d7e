// The lock of a configuration directory on POSIX: one run at a time, on every file
// system. First flock on a lock file in the directory, never removed (an exclusive
// flock on NFS needs a file open for writing, which a directory is not; the lock
// goes with the process, so it is never stale). Where flock itself is refused
// (ENOLCK, EOPNOTSUPP), an owner file, holding the holder's process id and host name,
// written whole before it takes its name, removed by its holder, and taken over only
// once it is torn, or that process no longer runs on this host. Where neither can be
// had there is no lock.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/internal/owner_file_lock.h"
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

// How long an empty owner file, made where it cannot be written whole before it has
// its name, may be one whose holder is about to write it.
constexpr time_t empty_owner_grace_seconds = 60;

bool process_runs(long pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;  // EPERM: runs, not ours
}

// What an owner file says of its holder.
struct owner {
  enum class is { unreadable, torn, empty, named } what = is::unreadable;
  long pid = 0;
  std::string host;
  struct stat st = {};
};

owner read_owner(const std::string& path) {
  owner o;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return o;  // another user's, or gone this moment
  char text[512];
  const ssize_t got =
      fstat(fd, &o.st) == 0 && S_ISREG(o.st.st_mode) ? read(fd, text, sizeof text) : -1;
  close(fd);
  if (got < 0) return o;
  if (got == 0) {
    o.what = owner::is::empty;
    return o;
  }
  o.what = owner::is::torn;
  if (text[got - 1] != '\n') return o;
  const std::string line(text, static_cast<size_t>(got - 1));
  const size_t blank = line.find(' ');
  if (blank == std::string::npos || blank == 0) return o;
  char* end = nullptr;
  o.pid = std::strtol(line.c_str(), &end, 10);
  if (end != line.c_str() + blank || o.pid <= 0) return o;
  o.host = line.substr(blank + 1);
  o.what = owner::is::named;
  return o;
}

// Whether the holder an owner file names may still hold it: one this user may not
// read, a live process (EPERM on the probe counts as live), a process on another
// host (nothing tells), or an empty file that its holder may be about to fill.
bool still_held(const owner& o, bool linked) {
  switch (o.what) {
    case owner::is::unreadable:
      return true;
    case owner::is::torn:
      return false;
    case owner::is::empty:
      // Written whole before it is linked, an owner file is never seen empty; one made
      // where link is refused is empty only until its holder writes it.
      return !linked && time(nullptr) - o.st.st_mtime < empty_owner_grace_seconds;
    case owner::is::named:
      return o.host != this_host() || process_runs(o.pid);
  }
  return true;
}

std::string holder_text(const owner& o, const std::string& path) {
  std::string text = "owner file \"" + path + "\"";
  if (o.what == owner::is::named)
    text = "process " + std::to_string(o.pid) + " on " + o.host + ", " + text;
  return text;
}

// The owner names this program leaves beside the owner file: PATH.HOST.PID while it
// is written (fresh), PATH.stale-HOST.PID while a stale one is set aside. Those of
// this host whose process is gone, regular files of this user's, are removed: the
// one exception to removing nothing by its shape.
void remove_left_names(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = path.substr(0, slash), prefix = path.substr(slash + 1) + ".";
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  const std::string host = this_host();
  std::vector<std::string> left;
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = name.substr(prefix.size());
    if (rest.compare(0, 6, "stale-") == 0) rest.erase(0, 6);
    const size_t dot = rest.rfind('.');
    if (dot == std::string::npos || rest.compare(0, dot, host) != 0 || dot != host.size()) continue;
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str() + dot + 1, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == static_cast<long>(current_process_id()) ||
        process_runs(pid))
      continue;
    left.push_back(dir + "/" + name);
  }
  closedir(listing);
  for (const std::string& name : left) {
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
      unlink(name.c_str());
  }
}

// The owner file made with its holder's line in it: written whole under a fresh
// name, then linked to its own name, which fails while the name is taken. Where the
// file system refuses links, made exclusively and then written, as before.
enum class made { owned, taken, refused };
made make_owner_file(const std::string& path, bool& linked, struct stat& st) {
  const std::string line = owner_line();
  const auto write_whole = [&](int fd) {
    const bool whole = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       fsync(fd) == 0 && fstat(fd, &st) == 0;
    close(fd);
    return whole;
  };
  if (linked) {
    const std::string fresh = path + "." + this_host() + "." + std::to_string(current_process_id());
    unlink(fresh.c_str());  // this process's own name: an earlier one's, of this pid
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return made::refused;
    if (!write_whole(fd)) {
      unlink(fresh.c_str());
      return made::refused;
    }
    const int result = link(fresh.c_str(), path.c_str());
    const int error = errno;
    unlink(fresh.c_str());
    if (result == 0) return made::owned;
    if (error == EEXIST) return made::taken;
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EXDEV &&
        error != EMLINK)
      return made::refused;
    linked = false;  // no links here: made exclusively, as before
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? made::taken : made::refused;
  if (!write_whole(fd)) {
    unlink(path.c_str());
    return made::refused;
  }
  return made::owned;
}

}  // namespace

disk_interface::lock_attempt lock_by_owner_file(const std::string& path) {
  disk_interface::lock_attempt attempt;
  remove_left_names(path);
  bool linked = true;
  for (int tries = 0; tries < 3; ++tries) {
    struct stat st;
    const made result = make_owner_file(path, linked, st);
    if (result == made::owned) {
      try {
        attempt.lock = std::make_unique<owner_file_lock>(path, st.st_dev, st.st_ino);
      } catch (...) {
        unlink(path.c_str());
        throw;
      }
      attempt.status = lock_status::locked;
      return attempt;
    }
    if (result == made::refused) {
      attempt.status = errno == EACCES || errno == EROFS || errno == EPERM
                           ? lock_status::unwritable
                           : lock_status::unsupported;
      return attempt;
    }
    const owner o = read_owner(path);
    if (still_held(o, linked)) {
      attempt.status = lock_status::held;
      attempt.holder = holder_text(o, path);
      return attempt;
    }
    // Its holder is gone: the file moves aside under a name of this process's own,
    // and goes when it is the one looked at; else (another run took it over
    // meanwhile) it comes back, never over a file.
    const std::string aside =
        path + ".stale-" + this_host() + "." + std::to_string(current_process_id());
    if (rename(path.c_str(), aside.c_str()) != 0) continue;
    struct stat moved;
    if (lstat(aside.c_str(), &moved) == 0 && moved.st_dev == o.st.st_dev &&
        moved.st_ino == o.st.st_ino) {
      unlink(aside.c_str());
      continue;
    }
    if (link(aside.c_str(), path.c_str()) == 0) unlink(aside.c_str());
    attempt.status = lock_status::held;
    attempt.holder = holder_text(read_owner(path), path);
    return attempt;
  }
  attempt.status = lock_status::held;
  return attempt;
}

namespace {

// A look where no lock file was: undisturbed while there still is none.
struct no_lock_file : directory_lock {
  explicit no_lock_file(std::string path) : path_(std::move(path)) {}
  bool undisturbed() override {
    struct stat st;
    return lstat(path_.c_str(), &st) != 0 && errno == ENOENT;
  }
  std::string path_;
};

bool owner_file_held(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && still_held(read_owner(path), false);
}

// A look where flock is refused: undisturbed while no live run's owner file is there.
struct owner_file_look : directory_lock {
  explicit owner_file_look(std::string path) : path_(std::move(path)) {}
  bool undisturbed() override { return !owner_file_held(path_); }
  std::string path_;
};

}  // namespace

namespace {

// Takes `operation` (LOCK_EX, LOCK_SH) on the open lock file `fd` without waiting:
// true with the attempt decided (locked, the lock owning `fd`; or held); false with
// `fd` closed and the system's reason in `error`, for the caller to decide.
bool flocked(int fd, int operation, disk_interface::lock_attempt& attempt, int& error) {
  int locked;
  while ((locked = flock(fd, operation | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked == 0) {
    try {
      attempt.lock = std::make_unique<flock_lock>(fd);
    } catch (...) {
      close(fd);
      throw;
    }
    attempt.status = lock_status::locked;
    return true;
  }
  error = errno;
  close(fd);
  if (error != EWOULDBLOCK) return false;
  attempt.status = lock_status::held;
  return true;
}

// Whether `path` is a directory (followed); else the attempt says why not.
bool a_directory_to_lock(const std::string& path, disk_interface::lock_attempt& attempt) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    attempt.status =
        errno == ENOENT || errno == ENOTDIR ? lock_status::no_directory : lock_status::unsupported;
    return false;
  }
  if (S_ISDIR(st.st_mode)) return true;
  attempt.status = lock_status::no_directory;
  return false;
}

}  // namespace

disk_interface::lock_attempt real_disk::try_lock_directory(const std::string& path) {
  lock_attempt attempt;
  struct stat st;
  if (!a_directory_to_lock(path, attempt)) return attempt;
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
  int error = 0;
  if (flocked(fd, LOCK_EX, attempt, error)) return attempt;
  // No flock on this file system (an NFS home without its lock daemon): the owner file.
  if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == EBADF)
    return lock_by_owner_file(lock_path + ".pid");
  attempt.status = lock_status::unsupported;
  return attempt;
}

disk_interface::lock_attempt real_disk::look_lock_directory(const std::string& path) {
  lock_attempt attempt;
  struct stat st;
  if (!a_directory_to_lock(path, attempt)) return attempt;
  const std::string lock_path = path + "/.kelprc-converter.lock";
  const int fd = open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) {
      attempt.status = lock_status::unsupported;
      return attempt;
    }
    // The run makes the lock file: where it may not, it stops there, and so does this.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      attempt.status = lock_status::unwritable;
      return attempt;
    }
    attempt.lock = std::make_unique<no_lock_file>(lock_path);
    attempt.status = lock_status::locked;
    return attempt;
  }
  // The run opens it to write: one it may not write stops it.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      faccessat(AT_FDCWD, lock_path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    close(fd);
    attempt.status = lock_status::unsupported;
    return attempt;
  }
  int error = 0;
  if (flocked(fd, LOCK_SH, attempt, error)) return attempt;
  if (error != ENOLCK && error != EOPNOTSUPP && error != EINVAL && error != EBADF) {
    attempt.status = lock_status::unsupported;
    return attempt;
  }
  // No flock here: the owner file says whether a run holds it; none is made.
  const std::string owner_path = lock_path + ".pid";
  if (owner_file_held(owner_path)) {
    attempt.status = lock_status::held;
    attempt.holder = holder_text(read_owner(owner_path), owner_path);
    return attempt;
  }
  attempt.lock = std::make_unique<owner_file_look>(owner_path);
  attempt.status = lock_status::locked;
  return attempt;
}
