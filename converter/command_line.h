// The converter's command line: the options before the mode, the mode and the two
// output paths, and the texts that tell a user about them.
#ifndef KELP_CONVERTER_COMMAND_LINE_H_
#define KELP_CONVERTER_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

// The options before the mode.
struct run_options {
  bool dry_run = false;            // plan and show, change nothing
  bool check = false;              // status 0, 2 or 1: nothing to do, something to do, a failure
  bool verbose = false;            // tell what was done
  bool restore = false;            // take the last conversion back, instead of converting
  bool json = false;               // one JSON object on the standard output, and nothing else
  bool detailed_exitcode = false;  // status 2 when something changed (would change)
  int lock_timeout_seconds = 30;   // how long to wait for another run's lock
};

struct parsed_command_line {
  run_options options;
  int mode = 1;
  std::optional<std::string> given_kelprc, given_kelpinfo;
  // The directories named on the command line, in their order; with them HOME and
  // APPDATA are not read.
  std::vector<std::string> config_dirs;
  std::optional<std::string> config_dirs_from;  // a list of directories; "-": the input
  bool null_separated = false;                  // that list's names end with NUL
  bool names_directories() const { return !config_dirs.empty() || config_dirs_from.has_value(); }
};

// Whether the words before the mode ask for JSON: a refused command line is then
// told in JSON too.
bool asks_for_json(const std::vector<std::string>& args);

extern const char usage_text[];
// The line after the usage text of a refused command line.
extern const char help_pointer[];
// What --help adds after the usage text: the modes, the paths, the configuration
// directory, the options and the exit statuses, and where the manual is.
extern const char help_text[];
// MAJOR.MINOR.PATCH, the project's version.
extern const char program_version[];

// The options before the mode, each at most once; then the mode and the two paths,
// as the old command line has them: after the mode every word is a path. When the
// command line is refused, none, and `refusal` says why: the first fault, read left
// to right.
std::optional<parsed_command_line> parse_command_line(const std::vector<std::string>& args,
                                                      std::string& refusal);

#endif  // KELP_CONVERTER_COMMAND_LINE_H_
