/*
 * Turns one color scheme into the text of a highlight file: a fixed header of comments, then one
 * line for each group with its style and its two colors. The two text functions turn the stored
 * numbers into words, and the scheme function joins them on the stream it is given. It opens no
 * file and does not write the scheme's name.
 */
#include "converter/colors/color_writer.h"

const std::array<std::string_view, 8> color_names = {"black", "blue",    "green",  "cyan",
                                                     "red",   "magenta", "yellow", "white"};

// The range check guards the index into the eight names. Other numbers are written as digits,
// negative ones too: 8 gives "8" and -2 gives "-2".
std::string color_text(std::int32_t color) {
  if (color == -1) return "none";
  if (color >= 0 && color <= 7) return std::string(color_names[color]);
  return std::to_string(color);
}

std::string attribute_text(std::int32_t attr) {
  if (attr == 0) return "none";
  // Each word brings its own comma and the last comma is cut at the end: bold with reverse builds
  // "bold,reverse,standout," and returns it without the final comma.
  std::string text;
  if (attr & attr_bold) text += "bold,";
  if (attr & attr_underline) text += "underline,";
  if (attr & attr_reverse) text += "reverse,";
  // Standout shares its bits with bold and reverse, so both must be set; a plain non-zero test
  // would be true for bold alone.
  if ((attr & attr_standout) == attr_standout) text += "standout,";
  // A word without any of the three bits cannot come from the defaults; it has no
  // attribute to name.
  if (text.empty()) return "none";
  text.pop_back();
  return text;
}

void write_color_scheme(output_stream& out, const color_scheme& scheme) {
  out << "\" vim: filetype=kelp :\n"
         "\" You can edit this file by hand.\n"
         "\" The \" character at the beginning of a line comments out the line.\n"
         "\" Blank lines are ignored.\n\n"
         "\" The Default color scheme is used for any directory that does not have\n"
         "\" a specified scheme and for parts of user interface like menus. A\n"
         "\" color scheme set for a base directory will also\n"
         "\" be used for the sub directories.\n\n"
         "\" The standard ncurses colors are:\n"
         "\" Default = -1 = None, can be used for transparency or default color\n"
         "\" Black = 0\n"
         "\" Red = 1\n"
         "\" Green = 2\n"
         "\" Yellow = 3\n"
         "\" Blue = 4\n"
         "\" Magenta = 5\n"
         "\" Cyan = 6\n"
         "\" White = 7\n\n"
         "\" Available style values (some of them can be combined):\n"
         "\" bold\n"
         "\" underline\n"
         "\" reverse or inverse\n"
         "\" standout\n"
         "\" none\n\n"
         "\" Kelp supports 256 colors you can use color numbers 0-255\n"
         "\" (requires properly set up terminal: set your TERM environment variable\n"
         "\" (directly or using resources) to some color terminal name (e.g.\n"
         "\" xterm-256color) from /usr/lib/terminfo/; you can check current number\n"
         "\" of colors in your terminal with tput colors command)\n\n"
         "\" highlight group cterm=style ctermfg=foreground_color ctermbg=background_color\n\n";
  // Stops at the group count, as the names array has no entry for the two spare slots.
  for (int i = 0; i < highlight_group_count; ++i) {
    const color_entry& entry = scheme.colors[i];
    out << "highlight " << highlight_group_names[i] << " cterm=" << attribute_text(entry.attr)
        << " ctermfg=" << color_text(entry.fg) << " ctermbg=" << color_text(entry.bg) << "\n";
  }
}
