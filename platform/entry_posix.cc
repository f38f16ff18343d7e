// The programs' entry on POSIX: arguments, environment and messages are bytes.
#include <cstdlib>
#include <iostream>

#include "platform/program_entry.h"

int main(int argc, char** argv) {
  int status = program_main(
      std::vector<std::string>(argv + 1, argv + argc),
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
