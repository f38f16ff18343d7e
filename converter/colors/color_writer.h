// Writes one highlight file per color scheme into the colors directory.
#ifndef KELP_CONVERTER_COLORS_COLOR_WRITER_H_
#define KELP_CONVERTER_COLORS_COLOR_WRITER_H_

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "converter/colors/color_scheme.h"
#include "platform/output_stream.h"

// The writer's names of 0 to 7, in an order of its own (1 is blue, 4 is red).
extern const std::array<std::string_view, 8> color_names;

std::string color_text(std::int32_t color);
std::string attribute_text(std::int32_t attr);
void write_color_scheme(output_stream& out, const color_scheme& scheme);

#endif  // KELP_CONVERTER_COLORS_COLOR_WRITER_H_
