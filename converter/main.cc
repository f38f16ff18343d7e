// kelprc-converter: upgrades one user's kelp configuration to the new format.
#include <clocale>
#include <new>
#include <stdexcept>

#include "disk_interface.h"
#include "driver.h"
#include "program_entry.h"

int program_main(const std::vector<std::string>& args, const environment& env, std::ostream& out,
                 std::ostream& err) {
  // Bookmark marks are letters or digits by the user's own locale.
  std::setlocale(LC_ALL, "");
  try {
    real_disk disk;
    return run_converter(args, env, disk, out, err);
  } catch (const std::bad_alloc&) {
    // Nothing was renamed into place: what ran out of memory is undone with the
    // process, and the old files are where they were.
  } catch (const std::length_error&) {
  }
  err << "Not enough memory\n";
  return 1;
}
