// What is carried from the old configuration to the new one: the values of one
// key, held, and the lists, walked.
#ifndef KELP_CONVERTER_SETTINGS_H_
#define KELP_CONVERTER_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// List entries as the lists hand them out: views valid while the entry is being
// visited; a text that holds no text (as opposed to the empty text) is std::nullopt.
struct command_entry {
  std::string_view name;  // digits spelled out
  std::optional<std::string_view> action;
};

struct bookmark_entry {
  char mark;
  std::string_view directory;
  std::string_view file;
};

struct filetype_entry {
  std::string_view description;
  std::optional<std::string_view> patterns;  // none when the extension list was empty
  std::string_view programs;
  std::string_view viewer;
};

template <class Entry>
struct entry_visitor {
  virtual void visit(const Entry& entry) = 0;

 protected:
  ~entry_visitor() = default;
};

// The three lists, which no one holds whole (they grow with the old files): each
// walk hands every entry of one list to a visitor, in reading order, as often as
// a writer asks. A walk is false when it could not hand out all of the list.
struct settings_lists {
  virtual ~settings_lists() = default;
  virtual bool bookmarks(entry_visitor<bookmark_entry>& visitor) = 0;
  virtual bool commands(entry_visitor<command_entry>& visitor) = 0;
  virtual bool filetypes(entry_visitor<filetype_entry>& visitor) = 0;
};

// Walks a list with `visit(const Entry&)`: `walk` is one of settings_lists' walks.
template <class Entry, class Visit>
bool walk_list(settings_lists& lists, bool (settings_lists::*walk)(entry_visitor<Entry>&),
               Visit&& visit) {
  struct with : entry_visitor<Entry> {
    explicit with(Visit& v) : visit_(v) {}
    void visit(const Entry& entry) override { visit_(entry); }
    Visit& visit_;
  } visitor(visit);
  return (lists.*walk)(visitor);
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
};

// "ZERO" to "NINE": how add_command spells out the digits of a command name.
extern const std::string_view digit_words[10];

// A command name may not grow past this many characters by a digit's word.
constexpr size_t max_command_name_length = 254;

// "a,b" gives "*.a,*.b"; a trailing comma adds nothing; `extensions` is not empty.
// Writes the list at `patterns` unless it is null; returns its length either way.
size_t build_pattern_list(std::string_view extensions, char* patterns);
// "cmd2" gives "cmdTWO": every digit spelled out, but a digit whose word would take
// the name past 254 characters ends the name there. Writes the name at `name`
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
