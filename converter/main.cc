// kelprc-converter: upgrades one user's kelp configuration to the new format.
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <new>
#include <stdexcept>

#include "disk_interface.h"
#include "driver.h"

int main(int argc, char** argv) {
  // Bookmark marks are letters or digits by the user's own locale.
  std::setlocale(LC_ALL, "");
  int status;
  try {
    real_disk disk;
    status = run_converter(
        std::vector<std::string>(argv + 1, argv + argc),
        [](const char* name) { return std::getenv(name); }, disk, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // Nothing was renamed into place: what ran out of memory is undone with the
    // process, and the old files are where they were.
    std::cerr << "Not enough memory\n";
    status = 1;
  } catch (const std::length_error&) {
    std::cerr << "Not enough memory\n";
    status = 1;
  }
  std::cout.flush();
  return status;
}
