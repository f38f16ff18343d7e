// The operating system half of real_disk on POSIX.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/internal/posix_move.h"
#include "platform/internal/system_file.h"
#include "platform/native_path.h"
#include "platform/process_id.h"
#include "platform/real_disk.h"

const bool text_line_end_is_crlf = false;

std::ptrdiff_t read_system_file(system_handle file, char* data, size_t size) {
  for (;;) {
    ssize_t got = read(static_cast<int>(file), data, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool write_system_file(system_handle file, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(static_cast<int>(file), data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

std::int64_t system_file_size(system_handle file) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

bool rewind_system_file(system_handle file) {
  return lseek(static_cast<int>(file), 0, SEEK_SET) == 0;
}

bool flush_system_file(system_handle file) { return fsync(static_cast<int>(file)) == 0; }

void start_write_back(system_handle file) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(static_cast<int>(file), 0, 0, SYNC_FILE_RANGE_WRITE);  // Linux's: a hint only
#else
  (void)file;
#endif
}

bool close_system_file(system_handle file) { return close(static_cast<int>(file)) == 0; }

// Asked each time, not kept: a child forked to act as a directory's owner is
// another process, whose lock's owner file must say so.
unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }

unsigned long long system_random_number() {
  // getentropy reads the kernel's generator in one call; the library's
  // random_device first asks the processor what it has, which a virtual machine
  // answers slowly (about 20 us, each name).
  unsigned long long number = 0;
  if (getentropy(&number, sizeof number) != 0) {
    // No generator to be had: the names still differ by process id and time.
    number = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
  }
  return number;
}

create_failure create_failure_of(long system_error) {
  switch (system_error) {
    case EEXIST:
      return create_failure::name_taken;
    case ENOSPC:
    case EDQUOT:
    case EIO:
      return create_failure::disk_failure;
    default:
      return create_failure::refused;
  }
}

namespace {

// The process's umask, asked once (asking sets it, and sets it back).
mode_t process_umask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

file_status status_of(const struct stat& st) {
  file_status status;
  if (S_ISREG(st.st_mode))
    status.kind = file_kind::regular;
  else if (S_ISDIR(st.st_mode))
    status.kind = file_kind::directory;
  else if (S_ISLNK(st.st_mode))
    status.kind = file_kind::link;
  else
    status.kind = file_kind::other;
  status.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  status.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return status;
}

}  // namespace

file_status real_disk::stat(const std::string& path, bool follow) {
  struct stat st;
  if ((follow ? ::stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    file_status status;
    status.unknown = errno != ENOENT && errno != ENOTDIR;
    return status;
  }
  file_status status = status_of(st);
  status.owned = st.st_uid == geteuid();
  return status;
}

bool real_disk::writable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // Asked for the effective ids, which a run acting as a configuration's owner has
  // taken; a directory is written when names are made or removed in it, which also
  // needs its search permission.
  const int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  return faccessat(AT_FDCWD, path.c_str(), wanted, AT_EACCESS) == 0;
}

std::optional<std::string> real_disk::resolve_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t length;
    // The link may change between the lstat and the readlink: grow until it fits.
    while ((length = readlink(current.c_str(), target.data(), target.size())) >= 0 &&
           static_cast<size_t>(length) == target.size())
      target.resize(target.size() * 2);
    if (length < 0) return std::nullopt;
    target.resize(static_cast<size_t>(length));
    // A relative target is relative to the link's own directory.
    current =
        target.front() == '/' ? target : current.substr(0, directory_part_length(current)) + target;
  }
  return std::nullopt;
}

bool real_disk::remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

namespace {

int system_rename_no_replace(const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  (void)from, (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

const posix_move_calls& system_move_calls() {
  static const posix_move_calls calls{system_rename_no_replace};
  return calls;
}

namespace {

// A move that failed: for want of a file to move, or otherwise. Either name's
// directory may be the one missing behind ENOENT: only a look tells.
move_result failed_move(const std::string& from) {
  struct stat st;
  if (errno == ENOENT && lstat(from.c_str(), &st) != 0 && errno == ENOENT)
    return move_result::missing;
  return move_result::failed;
}

}  // namespace

move_result move_without_replacing(const std::string& from, const std::string& to,
                                   const posix_move_calls& calls) {
  if (calls.rename_no_replace(from.c_str(), to.c_str()) == 0) return move_result::moved;
  if (errno == EEXIST) return move_result::name_taken;
  if (errno != EINVAL && errno != ENOSYS) return failed_move(from);
  // A second name first: link() never replaces.
  if (link(from.c_str(), to.c_str()) == 0) {
    if (unlink(from.c_str()) == 0) return move_result::moved;
    unlink(to.c_str());
    return move_result::failed;
  }
  if (errno == EEXIST) return move_result::name_taken;
  // A directory, or a file system without hard links: look, then rename. Not safe
  // against another process taking the name between the two.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return move_result::name_taken;
  return rename(from.c_str(), to.c_str()) == 0 ? move_result::moved : failed_move(from);
}

move_result real_disk::move_no_replace(const std::string& from, const std::string& to) {
  return move_without_replacing(from, to, system_move_calls());
}

bool real_disk::replace_file(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool real_disk::remove_directory(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool real_disk::flush_directory(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems refuse to flush a directory (EINVAL): their names are theirs to keep.
  const bool flushed = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return flushed;
}

std::optional<std::vector<std::string>> real_disk::list_directory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  try {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
  } catch (...) {
    closedir(dir);
    throw;
  }
  closedir(dir);
  return names;
}

bool real_disk::make_directory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool real_disk::create_symlink(const std::string& target, const std::string& link_path, bool,
                               std::string& reason) {
  // POSIX links carry no file or directory mark: the flag has nothing to say here.
  if (symlink(target.c_str(), link_path.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

std::unique_ptr<input_file> real_disk::open_read(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // A directory opens here and then fails on the first read: it is no readable file.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  return make_system_input(fd);
}

std::unique_ptr<output_file> real_disk::open_write(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return make_system_output(fd);
}

namespace {

// A file just made at `path`, open as `fd`: its identity and its stream.
disk_interface::created created_from(int fd, const std::string& path) {
  disk_interface::created result;
  struct stat st;
  // Its identity is what the records name it by: without it the file is no use.
  if (fstat(fd, &st) != 0) {
    close(fd);
    unlink(path.c_str());
    return {nullptr, create_failure::disk_failure, {}};
  }
  result.id = status_of(st).id;
  try {
    result.file = make_system_output(fd);
  } catch (...) {
    // No memory for the stream: the file would be left behind with no owner.
    close(fd);
    unlink(path.c_str());
    throw;
  }
  return result;
}

}  // namespace

disk_interface::created real_disk::create_new(const std::string& path, const std::string& like) {
  // Private from its first byte: no other user may open it before it has the bits
  // it is to have, and where those cannot be given it stays private.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {nullptr, create_failure_of(errno), {}};
  struct stat st;
  if (!like.empty() && ::stat(like.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Owner first: a change of owner may clear the set-id bits that fchmod then
    // sets. Root may give any owner; anyone may give a group they belong to.
    const uid_t owner = geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1);
    if (fchown(fd, owner, st.st_gid) != 0) {
      // Not a group of this user's, or a file system that keeps no owners: the
      // file is still written, with the defaults.
    }
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, 0666 & ~process_umask());  // what a new file would have had
  }
  return created_from(fd, path);
}

disk_interface::created real_disk::create_private(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {nullptr, create_failure_of(errno), {}};
  return created_from(fd, path);
}

disk_interface::own_file real_disk::open_own_file(const std::string& path) {
  own_file own;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) own.status = own_file_status::refused;  // ELOOP: a link
    return own;
  }
  own.status = own_file_status::refused;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return own;
  }
  try {
    own.file = make_system_input(fd);
  } catch (...) {
    close(fd);
    throw;
  }
  own.status = own_file_status::opened;
  return own;
}
