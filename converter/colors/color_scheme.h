// The color scheme table: up to eight schemes of 17 highlight groups each.
#ifndef KELP_CONVERTER_COLORS_COLOR_SCHEME_H_
#define KELP_CONVERTER_COLORS_COLOR_SCHEME_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::int32_t attr_bold = 0x00800000;
constexpr std::int32_t attr_underline = 0x00100000;
constexpr std::int32_t attr_reverse = 0x00200000;
constexpr std::int32_t attr_standout = attr_bold | attr_reverse;  // no bit of its own

constexpr int highlight_group_count = 17;
// Room for two more slots than groups; the two are never set or read.
constexpr int color_slot_count = 19;
constexpr int max_color_schemes = 8;
// Scheme names and directories keep at most this many characters.
constexpr size_t max_scheme_text_length = 259;

struct color_entry {
  std::int32_t fg;  // -1 for none, 0 to 7 the basic colors, else an extended number
  std::int32_t bg;
  std::int32_t attr;
};

struct color_scheme {
  std::string name;
  std::string directory;
  std::int32_t flag = 0;
  std::array<color_entry, color_slot_count> colors{};
};

struct color_scheme_table {
  std::array<color_scheme, max_color_schemes> color_schemes;
  std::int32_t color_scheme_count = 0;
  // The names are UTF-8 text (the file began with its mark), not the system's legacy
  // 8-bit text.
  bool names_in_utf8 = false;
};

// Group names as the written files spell them, in group order.
extern const std::array<std::string_view, highlight_group_count> highlight_group_names;
extern const std::array<color_entry, highlight_group_count> default_colors;

// Resets directory, flag and the 17 groups to the defaults; keeps the name.
color_scheme& init_color_scheme(color_scheme& scheme);

#endif  // KELP_CONVERTER_COLORS_COLOR_SCHEME_H_
