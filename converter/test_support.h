// What several converter tests share: golden files and a readable summary of the
// settings that differ from the defaults.
#ifndef KELP_CONVERTER_TEST_SUPPORT_H_
#define KELP_CONVERTER_TEST_SUPPORT_H_

#include <string>
#include <utility>
#include <vector>

#include "memory_disk.h"
#include "promise_checks.h"
#include "settings.h"

// Each field that differs from its default as "field=value", and each list entry
// as "command name|action" and the like, one per line in record order. A value that
// holds no text shows as "(none)".
std::string describe_changes(const converter_settings& settings);

// A rich record: every option changed and a few entries in each list, with the
// blanks, backslashes and missing texts that the writers treat specially.
void fill_rich_settings(converter_settings& settings);

// An old configuration in memory under HOME=/home/u: the rich kelprc, a kelpinfo,
// an older kelprc.bak, a startup file, two schemes; /out/rc an earlier output; and,
// with `colors_exist`, colors/Dark an earlier scheme file.
void lay_out_old_config(memory_disk& disk, bool colors_exist);

// One run of the converter on `disk` with HOME=/home/u: its status, and what it
// printed on both streams.
std::pair<int, std::string> run_at_home(disk_interface& disk, const std::vector<std::string>& args);

#endif  // KELP_CONVERTER_TEST_SUPPORT_H_
