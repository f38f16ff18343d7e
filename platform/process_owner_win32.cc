#include "platform/process_owner.h"

// A Windows profile folder is its user's: there is no root acting for another.
owner_change act_as_owner_of(const std::string&) { return owner_change::not_needed; }
