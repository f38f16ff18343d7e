// What symlink-tool asks of the system besides a look at its target: one link.
#ifndef KELP_PLATFORM_LINK_MAKER_H_
#define KELP_PLATFORM_LINK_MAKER_H_

#include <string>

struct link_maker {
  virtual ~link_maker() = default;
  // A link at `link` whose text is `target`, exactly as given. On failure `reason`
  // holds the system's own words for why, without a line end.
  virtual bool create_symlink(const std::string& target, const std::string& link, bool directory,
                              std::string& reason) = 0;
};

#endif  // KELP_PLATFORM_LINK_MAKER_H_
