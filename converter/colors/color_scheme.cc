/*
 * Keeps two parallel tables, the group names and the default colors, and copies the defaults into
 * a scheme. A group is known only by its index: the color writer pairs highlight_group_names[i]
 * with colors[i], so an entry added or moved in one table has to be added or moved in the other
 * too.
 */
#include "converter/colors/color_scheme.h"

const std::array<std::string_view, highlight_group_count> highlight_group_names = {
    "Win",        "Directory",  "Link",     "BrokenLink", "Socket",  "Device",
    "Fifo",       "Executable", "Selected", "CurrLine",   "TopLine", "TopLineSel",
    "StatusLine", "WildMenu",   "CmdLine",  "ErrorMsg",   "Border",
};

// In the writer's numbering: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 yellow, 7 white.
const std::array<color_entry, highlight_group_count> default_colors = {{
    {7, 0, 0},                              // Win
    {3, -1, attr_bold},                     // Directory
    {6, -1, attr_bold},                     // Link
    {4, -1, attr_bold},                     // BrokenLink
    {5, -1, attr_bold},                     // Socket
    {4, -1, attr_bold},                     // Device
    {3, -1, attr_bold},                     // Fifo
    {2, -1, attr_bold},                     // Executable
    {5, -1, attr_bold},                     // Selected
    {-1, 1, attr_bold},                     // CurrLine
    {0, 7, 0},                              // TopLine
    {0, -1, attr_bold},                     // TopLineSel
    {0, 7, attr_bold},                      // StatusLine
    {7, 0, attr_underline | attr_reverse},  // WildMenu
    {7, 0, 0},                              // CmdLine
    {4, 0, 0},                              // ErrorMsg
    {0, 7, 0},                              // Border
}};

// Hands back its argument, so that a caller can reset a slot of a table and name it in one
// expression.
color_scheme& init_color_scheme(color_scheme& scheme) {
  scheme.directory = "/";
  scheme.flag = 0;
  // Stops at the 17 groups, so slots 17 and 18 keep whatever they held.
  for (int i = 0; i < highlight_group_count; ++i) scheme.colors[i] = default_colors[i];
  return scheme;
}
