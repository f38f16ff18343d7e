// Reads the old colorschemes file into the color scheme table.
#ifndef KELP_CONVERTER_COLORS_COLOR_READER_H_
#define KELP_CONVERTER_COLORS_COLOR_READER_H_

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "converter/colors/color_scheme.h"
#include "converter/reading_listener.h"

// A color text as a number in the reader's own order (black 0, red 1, green 2,
// yellow 3, blue 4, magenta 5, cyan 6, white 7); digits as atoi reads them; else -1.
std::int32_t color_from_text(std::string_view text);

// Every line, whatever its length; stops at the ninth scheme.
// `listener`, when given, is told of every line, and of each scheme past the eighth.
// The byte-order mark it began with: after a UTF-8 one the names are UTF-8 text
// (`table.names_in_utf8`); after a UTF-16 one nothing is read.
text_mark read_color_schemes(std::istream& in, color_scheme_table& table,
                             reading_listener* listener = nullptr);
#endif  // KELP_CONVERTER_COLORS_COLOR_READER_H_
