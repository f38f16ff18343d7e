// kelprc-converter: upgrades one user's kelp configuration to the new format.
#include <clocale>

#include "disk_interface.h"
#include "driver.h"
#include "program_entry.h"

int program_main(const std::vector<std::string>& args, const environment& env, std::ostream& out,
                 std::ostream& err) {
  // Bookmark marks are letters or digits by the user's own locale.
  std::setlocale(LC_ALL, "");
  real_disk disk;
  return convert_or_report(args, env, disk, out, err);
}
