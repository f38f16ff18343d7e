/*
 * Turns the words of the command line into a mode, options and paths, or into one sentence that
 * says why they are refused, and holds the program's fixed texts. The parser walks the leading
 * words that begin with "--", checks combinations that depend on the whole walk, then takes the
 * mode and its paths by position. Whether JSON is wanted is answered by a separate walk that
 * refuses nothing, so the answer is there even when parsing fails. Both walks share one rule for
 * which options take a value and must keep doing so.
 */
#include "converter/command_line.h"

// KELP_VERSION has to expand to a string literal, since it initializes an array of char.
const char program_version[] = KELP_VERSION;

// This text and the pointer below end without a line end, while the help text has one; whoever
// prints them has to allow for that.
const char usage_text[] =
    "Usage: kelprc-converter 0|1|2 [kelprc_file kelpinfo_file]\n\n"
    "1 means comment commands in kelprc and put more things to kelpinfo\n"
    "2 means convert colorscheme file only";

const char help_pointer[] = "Run \"kelprc-converter --help\" for the options.";

// Kept by hand: a new or changed option has to be entered here as well as in the parser and in
// is_option, and limits given in words have to follow the code.
const char help_text[] =
    "Converts one user's old kelp configuration (kelprc, kelpinfo, colorschemes) to\n"
    "the new format: a kelprc that ends with the startup file, a kelpinfo and a\n"
    "colors directory with one file per scheme. The old kelprc and kelpinfo are first\n"
    "moved to kelprc.bak and kelpinfo.bak (or the lowest free .bak.N); colorschemes\n"
    "is only read. Silent on success. A converted configuration is not converted\n"
    "again: a re-run only writes the scheme files that are missing.\n"
    "\n"
    "Modes:\n"
    "  0  live commands in kelprc; kelpinfo keeps the bookmarks, and the window\n"
    "     histories when the old files say SAVE_LOCATION=1\n"
    "  1  commands as comments in kelprc; kelpinfo keeps the options, file types,\n"
    "     commands, bookmarks and the rest of the state\n"
    "  2  the color schemes only: nothing else is read, moved or written\n"
    "\n"
    "kelprc_file kelpinfo_file: where the new files go, both or neither; the old\n"
    "files are read from the configuration directory, and moved to their backups\n"
    "there, either way.\n"
    "\n"
    "Configuration directory: APPDATA/Kelp when APPDATA is set and that directory\n"
    "exists; else HOME/.kelp; else APPDATA/Kelp. An empty variable counts as unset.\n"
    "\n"
    "Options, before the mode (after it every word is a path):\n"
    "  --dry-run  show what the run would do, then a diff of each file it would\n"
    "             write; change nothing\n"
    "  --check    change nothing; status 0 when the run would change no file, 2 when\n"
    "             it would, 1 when it would fail (with --verbose, what it would do)\n"
    "  --verbose  tell what the run did, and what the old files held that the new\n"
    "             configuration does not carry\n"
    "  --restore  in place of the mode: put back the configuration as it was\n"
    "             before the last conversion; what that conversion wrote is set\n"
    "             aside as NAME.converted (schemes in colors.bak/), never removed\n"
    "  --config-dir DIR  convert DIR as named, in place of the directory above\n"
    "             (HOME and APPDATA are then not read); given again, each in turn.\n"
    "             A missing DIR under an existing parent is absent: nothing to do\n"
    "  --config-dirs-from FILE  the same for each directory listed in FILE, one a\n"
    "             line (-: the standard input)\n"
    "  --null     with --config-dirs-from: each name ends with NUL, not a line end\n"
    "  --json     the standard output holds one JSON object: each directory's\n"
    "             result, actions, report and failure (see the manual)\n"
    "  --detailed-exitcode  a run, a restore or --dry-run ends 2 when it changed\n"
    "             (would change) something\n"
    "  --lock-timeout SECONDS  how long to wait for another run (default 30)\n"
    "  --help     this text\n"
    "  --version  the program's name and version\n"
    "\n"
    "Exit status: 0 done, or nothing to do (a scheme file that cannot be created is\n"
    "reported and skipped); 1 a failure, with its message (a failed conversion is\n"
    "undone, or its journal left for the next run to finish); 2 with --check, a run\n"
    "would change a file, and with --detailed-exitcode, something changed; 3 busy:\n"
    "another run held the lock past the wait, nothing was done. Over many\n"
    "directories: 1 if any failed, else 3 if any was busy, else 2 or 0.\n"
    "\n"
    "The report of --verbose, after the actions, one line for each line not carried\n"
    "over as it stands (FILE is kelprc, kelpinfo or colorschemes, N a line number):\n"
    "  FILE:N: ignored \"LINE\": WHY\n"
    "  FILE:N: KEY again: replaces the value of line M (or of kelprc:M)\n"
    "  FILE:N: KEY is not written in mode M\n"
    "  colorschemes:N: DIRECTORY=DIR is not carried over: the new scheme files have\n"
    "    no directory\n"
    "  colorschemes:N: \"TEXT\" is no colour: written as none\n"
    "  colorschemes:N: \"TEXT\" is written as NAME, another colour (the new files'\n"
    "    names of red, blue, yellow and cyan differ)\n"
    "  FILE:N: command NAME is written as NEW (its digits spelled out)\n"
    "  FILE: N comment lines stay only in the backup\n"
    "  FILE: a byte-order mark at the start was skipped\n"
    "\n"
    "A refused command line prints the usage text (with --json, a JSON result),\n"
    "and on standard error one line that says why: no mode given, \"3\" is no mode,\n"
    "an option after the mode, two options that cannot go together or one given\n"
    "twice, an unknown option, an option without its value, a kelprc path without\n"
    "a kelpinfo path, output paths with --config-dir, too many arguments.\n"
    "\n"
    "See kelprc-converter(1), and its section WHEN THINGS GO WRONG.\n";

namespace {

// The options that take the next word as their value.
bool takes_value(const std::string& word) {
  // Both walks over the arguments skip the next word for these. In the parser the last of its
  // three branches takes whatever is not one of the two directory options, so a new name here
  // needs a branch of its own or it would be read as a lock timeout.
  return word == "--config-dir" || word == "--config-dirs-from" || word == "--lock-timeout";
}

// Serves only the wording of a refusal, when an option turns up after the mode.
bool is_option(const std::string& word) {
  for (const char* option : {"--dry-run", "--check", "--verbose", "--restore", "--json",
                             "--detailed-exitcode", "--null"})
    if (word == option) return true;
  return takes_value(word);
}

}  // namespace

// Follows the parser's walk: it stops at the first word without "--", so "0 --json" does not ask
// for JSON. The value of an option is skipped, so in "--config-dir --json" the second word is a
// directory name.
bool asks_for_json(const std::vector<std::string>& args) {
  for (size_t at = 0; at < args.size() && args[at].rfind("--", 0) == 0; ++at) {
    if (args[at] == "--json") return true;
    // May step past the end when the value is missing; the loop's size check comes first and ends
    // the walk.
    if (takes_value(args[at])) ++at;
  }
  return false;
}

// On failure the result is empty and the refusal holds the reason; on success the refusal is left
// as it was. The first problem found ends the parsing, so only one is reported.
std::optional<parsed_command_line> parse_command_line(const std::vector<std::string>& args,
                                                      std::string& refusal) {
  parsed_command_line command;
  run_options& o = command.options;
  bool lock_timeout_given = false;
  size_t at = 0;
  // After the loop, the index stands on the mode, or at the end if there is none. A single "-"
  // ends the options, while a bare "--" is refused as an unknown one.
  for (; at < args.size() && args[at].rfind("--", 0) == 0; ++at) {
    const std::string& word = args[at];
    if (takes_value(word)) {
      if (at + 1 == args.size()) {
        refusal = word + " needs a value after it";
        return std::nullopt;
      }
      // The next word is the value whatever it looks like, even if it begins with "--". The
      // reference to the option's own word stays valid, as it is bound to the element and not to
      // the index.
      const std::string& value = args[++at];
      if (word == "--config-dir") {
        if (value.empty()) {
          refusal = "--config-dir needs a directory";
          return std::nullopt;
        }
        // The one option that may be repeated: directories are kept in the order given.
        command.config_dirs.push_back(value);
      } else if (word == "--config-dirs-from") {
        if (command.config_dirs_from) {
          refusal = word + " given twice";
          return std::nullopt;
        }
        command.config_dirs_from = value;
      } else {
        // A flag of its own is needed because the stored number cannot tell a given value from the
        // default.
        if (lock_timeout_given) {
          refusal = word + " given twice";
          return std::nullopt;
        }
        lock_timeout_given = true;
        // Whole seconds, at most a day: a wait past that is a run stuck.
        const bool digits = !value.empty() && value.size() <= 5 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        // The limit of five characters comes before the conversion, so stoi sees at most 99999 and
        // cannot overflow. 86400 passes and 86401 is refused; "00005" counts as 5, but a sixth
        // character is refused even if it is a zero.
        if (!digits || std::stoi(value) > 86400) {
          refusal = "--lock-timeout takes whole seconds from 0 to 86400, not \"" + value + "\"";
          return std::nullopt;
        }
        o.lock_timeout_seconds = std::stoi(value);
      }
      continue;
    }
    // Points at the flag that the word stands for, so the checks for an unknown or repeated option
    // are written once for all of them.
    bool* option = word == "--dry-run"             ? &o.dry_run
                   : word == "--check"             ? &o.check
                   : word == "--verbose"           ? &o.verbose
                   : word == "--restore"           ? &o.restore
                   : word == "--json"              ? &o.json
                   : word == "--detailed-exitcode" ? &o.detailed_exitcode
                   : word == "--null"              ? &command.null_separated
                                                   : nullptr;
    // Refused here even as the only word, so a caller that wants to answer them has to look for
    // them before parsing.
    if (word == "--help" || word == "--version") {
      refusal = word + " goes alone";
      return std::nullopt;
    }
    if (option == nullptr) {
      refusal = "unknown option \"" + word + "\"";
      return std::nullopt;
    }
    if (*option) {
      refusal = word + " given twice";
      return std::nullopt;
    }
    *option = true;
    // Checked after each flag is set, so the pair is caught in either order.
    if (o.dry_run && o.check) {
      refusal = "--dry-run and --check cannot go together";
      return std::nullopt;
    }
  }
  // Has to wait for the end of the options, since --null may come before the option it belongs to.
  if (command.null_separated && !command.config_dirs_from) {
    refusal = "--null goes with --config-dirs-from";
    return std::nullopt;
  }
  // A restore takes back what the last conversion did, whatever its mode and paths.
  if (o.restore) {
    // Returns without setting a mode, so callers must look at the restore flag first.
    if (at == args.size()) return command;
    refusal = "--restore takes no mode or path";
    return std::nullopt;
  }
  if (at == args.size()) {
    refusal = "no mode given";
    return std::nullopt;
  }
  const std::string& mode = args[at];
  // The length is tested first, so an empty word is refused before its first character is read,
  // and "01" is no mode either.
  if (mode.size() != 1 || mode[0] < '0' || mode[0] > '2') {
    refusal = "\"" + mode + "\" is no mode: use 0, 1 or 2";
    return std::nullopt;
  }
  command.mode = mode[0] - '0';
  // Counts the mode itself: 1 is the mode alone, 3 is the mode with both paths.
  const size_t rest = args.size() - at;
  if (rest != 1 && rest != 3) {
    // Looks for a misplaced option before blaming the paths: "0 --check" is told that options come
    // first, not that a path is missing. With exactly two words after the mode this is not
    // reached, and both are taken as paths.
    for (size_t i = at + 1; i < args.size(); ++i) {
      if (is_option(args[i])) {
        refusal = args[i] + " after the mode is a path; options come before the mode";
        return std::nullopt;
      }
    }
    refusal = rest == 2 ? "a kelprc path needs a kelpinfo path after it" : "too many arguments";
    return std::nullopt;
  }
  // Each named directory gets its own new files: one path for all of them would be
  // written over by each.
  if (rest == 3 && command.names_directories()) {
    refusal = "output paths cannot go with --config-dir or --config-dirs-from";
    return std::nullopt;
  }
  // Mode 2 reads and writes neither path.
  if (rest == 3 && command.mode != 2) {
    command.given_kelprc = args[at + 1];
    command.given_kelpinfo = args[at + 2];
  }
  return command;
}
