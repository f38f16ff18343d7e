/*
 * Checks the command line, asks the disk whether the target is a directory and hands the link to
 * the link maker. A refused command line returns before the disk or the link maker is used. The
 * link maker's refusal comes back as a reason, which is printed after the link's path.
 */
#include "symlink-tool/symlink_tool.h"

const char symlink_tool_usage[] =
    "Usage: symlink-tool -s TARGET LINK\n"
    "Creates a symbolic link at LINK that points to TARGET: a directory link when\n"
    "TARGET is an existing directory, a file link otherwise.\n";

// What --help adds after the usage text.
const char symlink_tool_help[] =
    "\n"
    "TARGET is stored as given: a relative one is relative to the link's directory\n"
    "when the link is followed. A helper that kelp calls.\n"
    "\n"
    "Options:\n"
    "  -s         create the link (the only form that does)\n"
    "  --help     this text\n"
    "  --version  the program's name and version\n"
    "\n"
    "Exit status: 0 the link was made; 1 a refused command line; 255 (-1 on\n"
    "Windows) the system refused the link, with its reason on standard error.\n"
    "\n"
    "See symlink-tool(1).\n";

int run_symlink_tool(const std::vector<std::string>& args, disk_interface& disk, link_maker& links,
                     std::ostream& out, std::ostream& err) {
  // The conventional switches, alone.
  if (args.size() == 1 && args[0] == "--help") {
    out << symlink_tool_usage << symlink_tool_help;
    return 0;
  }
  // With anything after it the switch does not count: "--version x" falls through to the silent
  // refusal below.
  if (args.size() == 1 && args[0] == "--version") {
    out << "symlink-tool " << KELP_VERSION << "\n";
    return 0;
  }
  // A wrong switch is refused silently, whatever follows it.
  if (args.empty() || args[0] != "-s") return 1;
  // The three are -s itself, the target and the link. Unlike a wrong switch, a wrong count is
  // told, on the output stream.
  if (args.size() != 3) {
    out << "Invalid number of arguments, should be 3\n";
    return 1;
  }
  const std::string& target = args[1];
  const std::string& link = args[2];
  // The target text is looked up as given, against the current directory.
  const bool directory = disk.is_directory(target);
  // Read only after a refusal, when the link maker has put the system's words here.
  std::string reason;
  if (links.create_symlink(target, link, directory, reason)) return 0;
  err << "Can't create symbolic link \"" << link << "\": " << reason << "\n";
  return -1;
}
