// symlink-tool -s TARGET LINK: creates one file or directory symbolic link.
#ifndef KELP_SYMLINK_TOOL_SYMLINK_TOOL_H_
#define KELP_SYMLINK_TOOL_SYMLINK_TOOL_H_

#include <ostream>
#include <string>
#include <vector>

#include "platform/disk_interface.h"
#include "platform/link_maker.h"

extern const char symlink_tool_usage[];

// Given the arguments after the program name; returns the exit status: 0 when the
// link was created (or --help or --version was asked), 1 for a refused command
// line, -1 when the system refused the link, which is told on `err` with its reason.
// `disk` tells whether the target is a directory; `links` makes the link.
int run_symlink_tool(const std::vector<std::string>& args, disk_interface& disk, link_maker& links,
                     std::ostream& out, std::ostream& err);

#endif  // KELP_SYMLINK_TOOL_SYMLINK_TOOL_H_
