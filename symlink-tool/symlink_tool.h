// symlink-tool -s TARGET LINK: creates one file or directory symbolic link.
#ifndef KELP_SYMLINK_TOOL_SYMLINK_TOOL_H_
#define KELP_SYMLINK_TOOL_SYMLINK_TOOL_H_

#include <ostream>
#include <string>
#include <vector>

#include "disk_interface.h"

// Given the arguments after the program name; returns the exit status: 0 when the
// link was created, 1 for a refused command line, -1 when the system refused the link.
int run_symlink_tool(const std::vector<std::string>& args, disk_interface& disk, std::ostream& out);

#endif  // KELP_SYMLINK_TOOL_SYMLINK_TOOL_H_
