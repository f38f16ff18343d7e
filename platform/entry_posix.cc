// The programs' entry on POSIX: arguments, environment and messages are bytes.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "platform/internal/want_of_memory.h"
#include "platform/program_entry.h"

namespace {

int first_output_error = 0;

// The standard output, written straight to its descriptor, so that the first failed
// write's reason is kept: a stream keeps none.
class output_buffer : public std::streambuf {
 public:
  output_buffer() { setp(buffer_, buffer_ + sizeof buffer_); }

 private:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    const char* at = pbase();
    while (at < pptr()) {
      const ssize_t n = write(1, at, static_cast<size_t>(pptr() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (first_output_error == 0) first_output_error = n < 0 ? errno : EIO;
        setp(buffer_, buffer_ + sizeof buffer_);
        return -1;
      }
      at += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return 0;
  }

  char buffer_[1 << 16];
};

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

std::istream& input_bytes() { return std::cin; }

bool error_is_terminal() { return isatty(2) == 1; }

void use_user_character_classes() {
  // The locale of the classes, as the C library picks it: the first of these set
  // and not empty. Loading one reads the system's locale files (about 50 us of a
  // small run's 0.7 ms start-up); C.UTF-8 tells every single byte what C tells.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  if (name == nullptr) return;
  for (const char* c_like : {"C", "POSIX", "C.UTF-8", "C.utf8"})
    if (std::strcmp(name, c_like) == 0) return;
  std::setlocale(LC_CTYPE, "");
}

std::string output_error() {
  return first_output_error == 0 ? std::string() : std::strerror(first_output_error);
}

int main(int argc, char** argv) {
  std::set_terminate(end_for_want_of_memory);
  // Never destroyed: the standard streams are flushed after every static object.
  std::cout.rdbuf(new output_buffer);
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
