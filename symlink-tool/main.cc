#include <iostream>

#include "disk_interface.h"
#include "symlink_tool.h"

int main(int argc, char** argv) {
  real_disk disk;
  int status = run_symlink_tool(std::vector<std::string>(argv + 1, argv + argc), disk, std::cout);
  std::cout.flush();
  return status;
}
