#include "symlink_tool.h"

int run_symlink_tool(const std::vector<std::string>& args, disk_interface& disk,
                     std::ostream& out) {
  // A wrong switch is refused silently, whatever follows it.
  if (args.empty() || args[0] != "-s") return 1;
  if (args.size() != 3) {
    out << "Invalid number of arguments, should be 3\n";
    return 1;
  }
  const std::string& target = args[1];
  const std::string& link = args[2];
  // The target text is looked up as given, against the current directory.
  const bool directory = disk.is_directory(target);
  std::string reason;
  return disk.create_symlink(target, link, directory, reason) ? 0 : -1;
}
