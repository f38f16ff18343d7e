// kelprc-converter: upgrades one user's kelp configuration to the new format.
#include <clocale>
#include <cstdlib>
#include <iostream>

#include "disk_interface.h"
#include "driver.h"

int main(int argc, char** argv) {
  // Bookmark marks are letters or digits by the user's own locale.
  std::setlocale(LC_ALL, "");
  real_disk disk;
  int status = run_converter(
      std::vector<std::string>(argv + 1, argv + argc),
      [](const char* name) { return std::getenv(name); }, disk, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
