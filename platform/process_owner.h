// A run as root (an installer, or sudo keeping HOME) on a configuration directory
// that belongs to another user acts as that user: links planted there then reach
// only what the user may write, and the new files belong to the user.
#ifndef KELP_PLATFORM_PROCESS_OWNER_H_
#define KELP_PLATFORM_PROCESS_OWNER_H_

#include <functional>
#include <optional>
#include <string>

enum class owner_change {
  not_needed,  // not root, the directory is root's or missing, or not POSIX
  changed,     // the process now has the owner's user, group and groups, for good
  failed,
};

// Takes the ids of `dir`'s owner: supplementary groups, group, user, in that order,
// from the owner's passwd entry where there is one, else the directory's ids.
// Fails when `dir` is a link whose owner is not the owner of where it leads.
owner_change act_as_owner_of(const std::string& dir);

// Whether acting as `dir`'s owner would change this process's ids: root, and a
// directory (or a link to one) that is not root's.
bool owner_is_another(const std::string& dir);

// Runs `work` in a child process, which acts as `dir`'s owner first (telling `work`
// how that went) and hands back what `work` returns: so that, over many
// directories, one process may act as each owner in turn. None when the child could
// not be started or ended without handing anything back.
std::optional<std::string> in_child_as_owner(const std::string& dir,
                                             const std::function<std::string(owner_change)>& work);

#endif  // KELP_PLATFORM_PROCESS_OWNER_H_
