// symlink-tool -s TARGET LINK: creates one file or directory symbolic link.
#include "platform/program_entry.h"
#include "platform/real_disk.h"
#include "symlink-tool/symlink_tool.h"

const char* const allocation_failure_message = "Not enough memory";

int program_main(const std::vector<std::string>& args, const environment&, std::ostream& out,
                 std::ostream& err) {
  real_disk disk;
  return run_symlink_tool(args, disk, disk, out, err);
}
