/*
 * Trades root's ids for those of a directory's owner, either for good in this process or in a
 * forked child while the parent keeps its own. The child sends its result through a pipe as raw
 * bytes, and its exit status tells the parent whether they are complete.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/process_owner.h"

owner_change act_as_owner_of(const std::string& dir) {
  struct stat st, entry_st;
  if (geteuid() != 0 || stat(dir.c_str(), &st) != 0) return owner_change::not_needed;
  // The directory as a link and followed: a link of one user's to another's
  // directory (root's, say) has no one owner to act as.
  if (lstat(dir.c_str(), &entry_st) != 0 || entry_st.st_uid != st.st_uid)
    return owner_change::failed;
  if (st.st_uid == 0) return owner_change::not_needed;
  uid_t user = st.st_uid;
  gid_t group = st.st_gid;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 where it has no size to tell, hence the 16384. The strings of `entry` point
  // into this buffer, so it must outlive initgroups.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  bool groups_set;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    group = entry.pw_gid;
    groups_set = initgroups(entry.pw_name, group) == 0;
  } else {
    // With no passwd entry, the directory's group becomes the whole list, so none of root's
    // supplementary groups stay.
    groups_set = setgroups(1, &group) == 0;
  }
  // The user last: after it, nothing may be changed back.
  if (!groups_set || setgid(group) != 0 || setuid(user) != 0) return owner_change::failed;
  if (geteuid() != user || getuid() != user || getegid() != group) return owner_change::failed;
  return owner_change::changed;
}

bool owner_is_another(const std::string& dir) {
  struct stat st, entry_st;
  if (geteuid() != 0 || stat(dir.c_str(), &st) != 0) return false;
  // Another user's link to root's directory counts too; act_as_owner_of answers `failed` for it.
  return st.st_uid != 0 || (lstat(dir.c_str(), &entry_st) == 0 && entry_st.st_uid != 0);
}

std::optional<std::string> in_child_as_owner(const std::string& dir,
                                             const std::function<std::string(owner_change)>& work) {
  int ends[2];
  if (pipe(ends) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(ends[0]);
    std::string bytes;
    try {
      bytes = work(act_as_owner_of(dir));
    } catch (...) {
      _exit(1);
    }
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(ends[1], bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(1);
      at += static_cast<size_t>(n);
    }
    _exit(0);  // no exit handlers: the parent's streams and files are the parent's
  }
  // While the parent holds a write end, read would never report the end.
  close(ends[1]);
  std::string bytes;
  char piece[1 << 16];
  // Read to the end before waitpid: a child with more bytes than the pipe holds blocks until they
  // are read.
  for (;;) {
    const ssize_t n = read(ends[0], piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(piece, static_cast<size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Bytes of a child that failed midway are dropped; an empty string with status 0 is still a
  // result.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return bytes;
}
