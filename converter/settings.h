// The one record of everything carried from the old configuration to the new one.
#ifndef KELP_CONVERTER_SETTINGS_H_
#define KELP_CONVERTER_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/packed_list.h"

// The bits of kelpinfo_flags, one per kind of state kept in the new kelpinfo.
enum kelpinfo_bit : std::int32_t {
  kelpinfo_options = 1 << 0,
  kelpinfo_filetypes = 1 << 1,
  kelpinfo_commands = 1 << 2,
  kelpinfo_bookmarks = 1 << 3,
  kelpinfo_tui = 1 << 4,
  kelpinfo_dhistory = 1 << 5,
  kelpinfo_state = 1 << 6,
  kelpinfo_cs = 1 << 7,
  kelpinfo_savedirs = 1 << 8,
  kelpinfo_all = 511,
};

// List entries as their lists hand them out: views into the list's own memory; a
// text that holds no text (as opposed to the empty text) is std::nullopt.
struct command_entry {
  std::string_view name;  // digits spelled out
  std::optional<std::string_view> action;
  static command_entry unpack(const char*& at);
};

struct bookmark_entry {
  char mark;
  std::string_view directory;
  std::string_view file;
  static bookmark_entry unpack(const char*& at);
};

struct filetype_entry {
  std::string_view description;
  std::optional<std::string_view> patterns;  // none when the extension list was empty
  std::string_view programs;
  std::string_view viewer;
  static filetype_entry unpack(const char*& at);
};

// Inline: the writers read every entry back, some lists more than once.
inline command_entry command_entry::unpack(const char*& at) {
  command_entry entry;
  entry.name = packing::take_text(at);
  entry.action = packing::take(at);
  return entry;
}

inline bookmark_entry bookmark_entry::unpack(const char*& at) {
  bookmark_entry entry;
  entry.mark = *at++;
  entry.directory = packing::take_text(at);
  entry.file = packing::take_text(at);
  return entry;
}

inline filetype_entry filetype_entry::unpack(const char*& at) {
  filetype_entry entry;
  entry.description = packing::take_text(at);
  entry.patterns = packing::take(at);
  entry.programs = packing::take_text(at);
  entry.viewer = packing::take_text(at);
  return entry;
}

struct converter_settings {
  std::int32_t kelpinfo_flags = kelpinfo_all;
  std::string vi_command = "vim";
  std::int32_t use_trash = 1;
  std::int32_t history_length = 15;
  std::int32_t follow_links = 1;
  std::int32_t fast_run = 0;
  std::int32_t sort_numbers = 0;
  std::int32_t undo_levels = 100;
  std::int32_t use_vim_help = 0;
  std::int32_t run_executable = 0;
  std::int32_t use_iec_prefixes = 0;
  std::string fuse_home = "/tmp/kelp_FUSE";
  std::string time_stamp_format = " %m/%d %H:%M";
  std::int32_t window_count = 2;
  std::int32_t left_window_sort_type = 2;
  std::int32_t right_window_sort_type = 2;
  std::optional<std::string> lwin_filter;
  std::int32_t lwin_invert = 1;
  std::optional<std::string> rwin_filter;
  std::int32_t rwin_invert = 1;
  std::int32_t use_screen = 0;
  std::string color_scheme_name = "Default";
  std::optional<std::string> lwin_path;
  std::optional<std::string> rwin_path;

  // In reading order; nothing is ever merged or removed.
  packed_list<bookmark_entry> bookmarks;
  packed_list<command_entry> commands;
  packed_list<filetype_entry> filetypes;
};

// "ZERO" to "NINE": how add_command spells out the digits of a command name.
extern const std::string_view digit_words[10];

// A command name may not grow past this many characters by a digit's word.
constexpr size_t max_command_name_length = 254;

// Appends a command whose name is `name_source` with every digit spelled out. A
// digit whose word would take the name past 254 characters ends the name there.
void add_command(converter_settings& settings, std::string_view name_source,
                 std::optional<std::string_view> action);
void add_bookmark(converter_settings& settings, char mark, std::string_view directory,
                  std::string_view file);
// Appends a file type whose patterns are built from the comma-separated `extensions`.
void add_filetype(converter_settings& settings, std::string_view description,
                  std::string_view extensions, std::string_view viewer, std::string_view programs);

// "a,b" gives "*.a,*.b"; a trailing comma adds nothing; `extensions` is not empty.
// Writes the list at `patterns` unless it is null; returns its length either way.
size_t build_pattern_list(std::string_view extensions, char* patterns);
// "cmd2" gives "cmdTWO", within the 254-character rule. Writes the name at `name`
// unless it is null; returns its length either way.
size_t spell_out_digits(std::string_view name_source, char* name);

// The text of a field that may hold no text, which is written as the empty text.
inline std::string_view text_or_empty(const std::optional<std::string_view>& text) {
  return text ? *text : std::string_view();
}
inline std::string_view text_or_empty(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

#endif  // KELP_CONVERTER_SETTINGS_H_
