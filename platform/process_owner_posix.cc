#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  bool groups_set;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    group = entry.pw_gid;
    groups_set = initgroups(entry.pw_name, group) == 0;
  } else {
    groups_set = setgroups(1, &group) == 0;
  }
  // The user last: after it, nothing may be changed back.
  if (!groups_set || setgid(group) != 0 || setuid(user) != 0) return owner_change::failed;
  if (geteuid() != user || getuid() != user || getegid() != group) return owner_change::failed;
  return owner_change::changed;
}
