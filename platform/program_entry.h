// What the platform hands each program: its arguments and environment in UTF-8,
// and streams for its messages. Each program defines program_main; the platform's
// own main (wmain on Windows) calls it.
#ifndef KELP_PLATFORM_PROGRAM_ENTRY_H_
#define KELP_PLATFORM_PROGRAM_ENTRY_H_

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Looks up an environment variable: none when it is not there.
using environment = std::function<std::optional<std::string>(const char* name)>;

// The arguments after the program name. Returns the exit status.
int program_main(const std::vector<std::string>& args, const environment& env, std::ostream& out,
                 std::ostream& err);

// The standard output for bytes that are a file's own (a diff): written as they
// are, on Windows neither re-encoded nor given CRLF line ends, on a console and
// redirected alike. It shares the handle of the `out` stream: flush the one before
// writing to the other.
std::ostream& output_bytes();

// The standard input as bytes, read as they are (on Windows neither decoded nor
// with its CRLF folded).
std::istream& input_bytes();

// Takes the user's own locale for the classes of characters (letters, digits, case)
// that the C library's one-byte tests tell. Where that locale classifies every byte
// as the C locale does (no locale asked for, C or POSIX, or C with UTF-8), nothing
// need be loaded, and nothing is.
void use_user_character_classes();

// Whether the standard error is a terminal (a console on Windows), where a person
// may be waiting and reading.
bool error_is_terminal();

// The system's words for the first write to the standard output that failed,
// through either stream; empty while none has.
std::string output_error();

// What each program says, alone on a line of standard error, when memory runs out
// where no exception can carry the news (the runtime cannot allocate one, or one
// escapes where none may): the program then ends with status 1, never an abort.
extern const char* const allocation_failure_message;

#endif  // KELP_PLATFORM_PROGRAM_ENTRY_H_
