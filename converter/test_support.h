// What several converter tests share: golden files and a readable summary of the
// settings that differ from the defaults.
#ifndef KELP_CONVERTER_TEST_SUPPORT_H_
#define KELP_CONVERTER_TEST_SUPPORT_H_

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "converter/legacy_reader.h"
#include "converter/settings.h"
#include "platform/testing/memory_disk.h"
#include "tests/support/promise_checks.h"

// Each field that differs from its default as "field=value", and each entry of the
// lists, when given, as "command name|action" and the like, one per line in
// reading order. A value that holds no text shows as "(none)".
std::string describe_changes(const converter_settings& settings, settings_lists* lists = nullptr);

// An old kelprc's text read as a run reads one: the values of one key into
// `settings` (which begins with the flag word `flags`), the lists walked from the
// text again each time.
struct old_config_text {
  explicit old_config_text(const std::string& text, std::int32_t flags = kelpinfo_all);
  std::string describe() { return describe_changes(settings, &lists); }
  std::istringstream in;
  converter_settings settings;
  legacy_lists lists;
};

// A rich record: every option changed and a few entries in each list, with the
// blanks, backslashes and missing texts that the writers treat specially.
old_config_text rich_old_config(std::int32_t flags = kelpinfo_all);

// An old configuration in memory under HOME=/home/u: the rich kelprc, a kelpinfo,
// an older kelprc.bak, a startup file, two schemes; /out/rc an earlier output; and,
// with `colors_exist`, colors/Dark an earlier scheme file.
void lay_out_old_config(memory_disk& disk, bool colors_exist);

// One run of the converter on `disk` with HOME=/home/u: its status, and what it
// printed on both streams.
std::pair<int, std::string> run_at_home(disk_interface& disk, const std::vector<std::string>& args);

// A run's layout for the tests that go through every mode: its command line, and
// whether colors/Dark is an earlier scheme file (see lay_out_old_config).
struct run_layout {
  std::vector<std::string> args;
  bool colors_exist;
};
// Mode 1; mode 0 with given outputs over an earlier scheme file; mode 2 on it.
extern const run_layout every_mode[3];

// The disk as `run` left it when killed after its operation `k` (a copy of the
// entries taken there: what the run does after the kill, an undo that swallows it,
// does not count), with the operations `fail_at` failing; `finished` when the run
// ended first, and the entries it left.
using disk_entries = decltype(memory_disk::entries);
disk_entries killed_after_operation(const disk_entries& start, size_t k,
                                    const std::function<void(disk_interface&)>& run, bool& finished,
                                    std::set<int> fail_at = {});

// Where in a log of operations the first, or the last, beginning with `start`
// stands. With none, the first is the log's size, after a test failure.
size_t first_starting(const std::vector<std::string>& log, const std::string& start);
size_t last_starting(const std::vector<std::string>& log, const std::string& start);

#endif  // KELP_CONVERTER_TEST_SUPPORT_H_
