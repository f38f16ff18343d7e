#include "platform/process_owner.h"

// A Windows profile folder is its user's: there is no root acting for another.
owner_change act_as_owner_of(const std::string&) { return owner_change::not_needed; }

bool owner_is_another(const std::string&) { return false; }

std::optional<std::string> in_child_as_owner(const std::string&,
                                             const std::function<std::string(owner_change)>& work) {
  return work(owner_change::not_needed);
}
