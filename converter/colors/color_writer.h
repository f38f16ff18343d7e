// Writes one highlight file per color scheme into the colors directory.
#ifndef KELP_CONVERTER_COLORS_COLOR_WRITER_H_
#define KELP_CONVERTER_COLORS_COLOR_WRITER_H_

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "converter/colors/color_scheme.h"
#include "converter/run/conversion.h"
#include "platform/disk_interface.h"

// The writer's names of 0 to 7, in an order of its own (1 is blue, 4 is red).
extern const std::array<std::string_view, 8> color_names;

std::string color_text(std::int32_t color);
std::string attribute_text(std::int32_t attr);
void write_color_scheme(output_stream& out, const color_scheme& scheme);

// Which scheme files a run writes.
enum class scheme_files {
  all,           // every scheme, over the file an earlier run left
  missing_only,  // a converted configuration: a file that is there may have been edited
};

// Makes the colors directory when it is missing and writes each scheme's file whole
// under its temporary name, as part of `run`, which names them when it commits. A
// scheme whose file cannot be created for a reason of its name or place is reported
// and skipped. False, after the message, when the run must fail: no directory, or
// a scheme file that could not be written.
// A new scheme file takes the permissions of the one it replaces, else those of
// `colorschemes_path`, the old file it comes from.
bool stage_color_schemes(conversion& run, disk_interface& disk, const std::string& colors_dir,
                         const color_scheme_table& table, scheme_files which,
                         const std::string& colorschemes_path, run_messages& messages);

#endif  // KELP_CONVERTER_COLORS_COLOR_WRITER_H_
