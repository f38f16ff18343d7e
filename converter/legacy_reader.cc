#include "legacy_reader.h"

#include <cctype>

#include "line_reader.h"
#include "old_file.h"
#include "text_util.h"

namespace {

// Keys of one value. A NUL byte is an ordinary byte here: a key or value holding
// one matches and stores exactly as its bytes say.
struct copy_key {
  std::string_view key;
  std::string converter_settings::*field;
};
constexpr copy_key copy_keys[] = {
    {"VI_COMMAND", &converter_settings::vi_command},
    {"COLOR_SCHEME", &converter_settings::color_scheme_name},
    {"TIME_STAMP_FORMAT", &converter_settings::time_stamp_format},
    {"FUSE_HOME", &converter_settings::fuse_home},
};

struct optional_copy_key {
  std::string_view key;
  std::optional<std::string> converter_settings::*field;
};
constexpr optional_copy_key optional_copy_keys[] = {
    {"LWIN_FILTER", &converter_settings::lwin_filter},
    {"RWIN_FILTER", &converter_settings::rwin_filter},
    {"LWIN_PATH", &converter_settings::lwin_path},
    {"RWIN_PATH", &converter_settings::rwin_path},
};

struct number_key {
  std::string_view key;
  std::int32_t converter_settings::*field;
};
constexpr number_key number_keys[] = {
    {"USE_TRASH", &converter_settings::use_trash},
    {"UNDO_LEVELS", &converter_settings::undo_levels},
    {"USE_SCREEN", &converter_settings::use_screen},
    {"HISTORY_LENGTH", &converter_settings::history_length},
    {"FAST_RUN", &converter_settings::fast_run},
    {"SORT_NUMBERS", &converter_settings::sort_numbers},
    {"LEFT_WINDOW_SORT_TYPE", &converter_settings::left_window_sort_type},
    {"RIGHT_WINDOW_SORT_TYPE", &converter_settings::right_window_sort_type},
    {"LWIN_INVERT", &converter_settings::lwin_invert},
    {"RWIN_INVERT", &converter_settings::rwin_invert},
    {"USE_VIM_HELP", &converter_settings::use_vim_help},
    {"FOLLOW_LINKS", &converter_settings::follow_links},
    {"RUN_EXECUTABLE", &converter_settings::run_executable},
    {"USE_IEC_PREFIXES", &converter_settings::use_iec_prefixes},
};

constexpr std::int32_t save_location_bits = kelpinfo_dhistory | kelpinfo_savedirs;

// True when the key is one the reader stores.
bool store_single_value(std::string_view key, std::string_view value,
                        converter_settings& settings) {
  for (const copy_key& k : copy_keys) {
    if (key == k.key) {
      (settings.*k.field).assign(value);
      return true;
    }
  }
  for (const optional_copy_key& k : optional_copy_keys) {
    if (key == k.key) {
      (settings.*k.field).emplace(value);
      return true;
    }
  }
  for (const number_key& k : number_keys) {
    if (key == k.key) {
      settings.*k.field = read_number(value);
      return true;
    }
  }
  if (key == "USE_ONE_WINDOW") {
    settings.window_count = read_number(value) == 0 ? 2 : 1;
    return true;
  }
  if (key == "SAVE_LOCATION") {
    if (read_number(value) != 0)
      settings.kelpinfo_flags |= save_location_bits;
    else
      settings.kelpinfo_flags &= ~save_location_bits;
    return true;
  }
  return false;
}

// Splits `text` at its first "=": false when there is none.
bool split_at_equals(std::string_view text, std::string_view& before, std::string_view& after) {
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  before = text.substr(0, equals);
  after = text.substr(equals + 1);
  return true;
}

}  // namespace

namespace {

bool is_single_value_key(std::string_view key) {
  for (const copy_key& k : copy_keys)
    if (key == k.key) return true;
  for (const optional_copy_key& k : optional_copy_keys)
    if (key == k.key) return true;
  for (const number_key& k : number_keys)
    if (key == k.key) return true;
  return key == "USE_ONE_WINDOW" || key == "SAVE_LOCATION";
}

// Stores what the line holds; null when it stored, else why it did not ("" for an
// empty line or a comment, which are no loss).
const char* store_line(std::string_view line, converter_settings& settings, std::string_view& key) {
  if (!line.empty() && line.front() == '#') return "";
  std::string_view rest;
  if (!split_at_equals(line, key, rest)) {
    chomp(line);
    return line.empty() ? "" : "no key=value";
  }
  chomp(rest);

  std::string_view first, second;
  if (!split_at_equals(rest, first, second)) {
    if (key != "COMMAND") return store_single_value(key, rest, settings) ? nullptr : "unknown key";
    add_command(settings, rest, std::nullopt);
    return nullptr;
  }
  if (key == "COMMAND") {
    add_command(settings, first, second);  // the action keeps any further "="
    return nullptr;
  }
  const bool list_key = key == "BOOKMARKS" || key == "FILETYPE";
  if (!list_key) return is_single_value_key(key) ? "too many fields" : "unknown key";

  std::string_view third;
  if (!split_at_equals(second, second, third)) return "wrong number of fields";
  std::string_view fourth;
  if (!split_at_equals(third, third, fourth)) {
    if (key == "FILETYPE") {
      add_filetype(settings, first, second, "", third);
      return nullptr;
    }
    if (first.empty() || !std::isalnum(static_cast<unsigned char>(first.front())))
      return "the mark is no letter or digit";
    add_bookmark(settings, first.front(), second, third);
    return nullptr;
  }
  if (key != "FILETYPE") return "wrong number of fields";
  add_filetype(settings, first, second, third, fourth);
  return nullptr;
}

}  // namespace

bool read_legacy_line(std::string_view line, converter_settings& settings) {
  std::string_view key;
  return store_line(line, settings, key) == nullptr;
}

void read_legacy_config(std::istream& in, converter_settings& settings,
                        reading_listener* listener) {
  line_reader lines(in);
  size_t number = 0;
  for (std::string_view line; lines.next(line);) {
    std::string_view key;
    const char* why = store_line(line, settings, key);
    ++number;
    if (listener == nullptr) continue;
    tell_listener(*listener, number, line, key, why);
  }
}

bool read_legacy_config(disk_interface& disk, const std::string& path, converter_settings& settings,
                        reading_listener* listener) {
  old_file old = open_old_file(disk, path);
  if (old.is != old_file::state::opened) return old.is == old_file::state::missing;
  read_legacy_config(old.file->stream(), settings, listener);
  return !old.file->failed();
}
