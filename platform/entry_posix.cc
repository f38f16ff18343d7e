// The programs' entry on POSIX: arguments, environment and messages are bytes.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "platform/internal/want_of_memory.h"
#include "platform/program_entry.h"

namespace {

// Called in place of an abort: a want of memory ends the program as a failure.
[[noreturn]] void end_for_want_of_memory() {
  if (!terminated_for_want_of_memory()) std::abort();
  // Straight to the descriptor: a stream may need memory.
  const ssize_t written =
      write(2, allocation_failure_message, std::strlen(allocation_failure_message));
  const ssize_t ended = write(2, "\n", 1);
  (void)written, (void)ended;
  _exit(1);
}

}  // namespace

std::ostream& output_bytes() { return std::cout; }

int main(int argc, char** argv) {
  std::set_terminate(end_for_want_of_memory);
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
