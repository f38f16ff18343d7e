// Writes one highlight file per color scheme into the colors directory.
#ifndef KELP_CONVERTER_COLORS_COLOR_WRITER_H_
#define KELP_CONVERTER_COLORS_COLOR_WRITER_H_

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "color_scheme.h"
#include "disk_interface.h"

// The writer's names of 0 to 7, in an order of its own (1 is blue, 4 is red).
extern const std::array<std::string_view, 8> color_names;

std::string color_text(std::int32_t color);
std::string attribute_text(std::int32_t attr);
void write_color_scheme(std::ostream& out, const color_scheme& scheme);

enum class color_phase_result {
  ok,                   // every scheme written, or skipped because its file cannot be created
  no_colors_directory,  // the directory could not be made: nothing written
  scheme_lost,          // a scheme file opened but its writing failed
};

// Which scheme files a run writes.
enum class scheme_files {
  all,           // every scheme, over the file an earlier run left
  missing_only,  // a converted configuration: a file that is there may have been edited
};

// Each file appears whole or not at all, and a failed write leaves the earlier file
// of that scheme as it was. Messages go to `err`.
color_phase_result write_color_schemes(disk_interface& disk, const std::string& colors_dir,
                                       const color_scheme_table& table, scheme_files which,
                                       std::ostream& err);

#endif  // KELP_CONVERTER_COLORS_COLOR_WRITER_H_
