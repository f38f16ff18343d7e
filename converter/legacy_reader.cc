#include "converter/legacy_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "converter/line_reader.h"
#include "converter/text_util.h"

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

// Where a key of one value goes: its table and its row there, found by the one walk
// over the tables; `none` for a key of no single value.
struct single_value_key {
  enum class table { none, copy, optional_copy, number, one_window, save_location };
  table in = table::none;
  size_t row = 0;
};

single_value_key find_single_value_key(std::string_view key) {
  using table = single_value_key::table;
  for (size_t i = 0; i < std::size(copy_keys); ++i)
    if (key == copy_keys[i].key) return {table::copy, i};
  for (size_t i = 0; i < std::size(optional_copy_keys); ++i)
    if (key == optional_copy_keys[i].key) return {table::optional_copy, i};
  for (size_t i = 0; i < std::size(number_keys); ++i)
    if (key == number_keys[i].key) return {table::number, i};
  if (key == "USE_ONE_WINDOW") return {table::one_window, 0};
  if (key == "SAVE_LOCATION") return {table::save_location, 0};
  return {};
}

// False when the key is none the reader stores.
bool store_single_value(std::string_view key, std::string_view value,
                        converter_settings& settings) {
  const single_value_key found = find_single_value_key(key);
  switch (found.in) {
    case single_value_key::table::none:
      return false;
    case single_value_key::table::copy:
      (settings.*copy_keys[found.row].field).assign(value);
      return true;
    case single_value_key::table::optional_copy: {
      // Assigned where it holds a text: a history of thousands of paths then reuses
      // one allocation.
      std::optional<std::string>& field = settings.*optional_copy_keys[found.row].field;
      if (field)
        field->assign(value);
      else
        field.emplace(value);
      return true;
    }
    case single_value_key::table::number:
      settings.*number_keys[found.row].field = read_number(value);
      return true;
    case single_value_key::table::one_window:
      settings.window_count = read_number(value) == 0 ? 2 : 1;
      return true;
    case single_value_key::table::save_location:
      if (read_number(value) != 0)
        settings.kelpinfo_flags |= save_location_bits;
      else
        settings.kelpinfo_flags &= ~save_location_bits;
      return true;
  }
  return false;
}

}  // namespace

namespace {

bool is_single_value_key(std::string_view key) {
  return find_single_value_key(key).in != single_value_key::table::none;
}

// The field after separator n, up to the next one or the line end (`line` without
// its line end), and the rest of the line after separator n, further "=" and all.
std::string_view field(std::string_view line, const line_separators& s, int n) {
  const size_t start = s.at[n] + 1;
  const size_t end = n + 1 < s.count ? s.at[n + 1] : line.size();
  return line.substr(start, end - start);
}
std::string_view rest_after(std::string_view line, const line_separators& s, int n) {
  return line.substr(s.at[n] + 1);
}

// The fields of a list line, as its key splits them; null when they make an entry,
// else why not. (A list line always has a separator: its key ends at one.)
struct command_fields {
  std::string_view name_source;
  std::optional<std::string_view> action;
};
command_fields command_of(std::string_view line, const line_separators& s) {
  if (s.count == 1) return {rest_after(line, s, 0), std::nullopt};
  return {field(line, s, 0), rest_after(line, s, 1)};  // the action keeps any further "="
}

struct bookmark_fields {
  char mark;
  std::string_view directory, file;
};
const char* bookmark_of(std::string_view line, const line_separators& s, bookmark_fields& b) {
  if (s.count == 1) return "unknown key";
  if (s.count != 3) return "wrong number of fields";
  const std::string_view mark = field(line, s, 0);
  if (mark.empty() || !std::isalnum(static_cast<unsigned char>(mark.front())))
    return "the mark is no letter or digit";
  b = {mark.front(), field(line, s, 1), rest_after(line, s, 2)};
  return nullptr;
}

struct filetype_fields {
  std::string_view description, extensions, viewer, programs;
};
const char* filetype_of(std::string_view line, const line_separators& s, filetype_fields& f) {
  if (s.count == 1) return "unknown key";
  if (s.count == 2) return "wrong number of fields";
  f.description = field(line, s, 0);
  f.extensions = field(line, s, 1);
  if (s.count == 3) {
    f.viewer = {};
    f.programs = rest_after(line, s, 2);
  } else {
    f.viewer = field(line, s, 2);
    f.programs = rest_after(line, s, 3);
  }
  return nullptr;
}

// The list keys, and each with its '=': how a line of the list begins.
constexpr std::string_view command_start = "COMMAND=", bookmark_start = "BOOKMARKS=",
                           filetype_start = "FILETYPE=";
constexpr std::string_view command_key = command_start.substr(0, command_start.size() - 1),
                           bookmark_key = bookmark_start.substr(0, bookmark_start.size() - 1),
                           filetype_key = filetype_start.substr(0, filetype_start.size() - 1);

// Stores a field of one value the line holds; null when it stored or holds a list
// entry (the walks of the lists take those), else why not ("" for an empty line or
// a comment, which are no loss). The fields lie between the separators; the last
// one runs to the line end, further "=" and all.
// Whether a list line makes an entry is looked at only when `telling` a listener.
const char* store_line(std::string_view line, const line_separators& separators,
                       converter_settings& settings, std::string_view& key, bool telling) {
  if (!line.empty() && line.front() == '#') return "";
  chomp(line);
  if (separators.count == 0) return line.empty() ? "" : "no key=value";
  key = line.substr(0, separators.at[0]);
  if (key == command_key || (!telling && (key == bookmark_key || key == filetype_key)))
    return nullptr;
  if (key == bookmark_key) {
    bookmark_fields b;
    return bookmark_of(line, separators, b);
  }
  if (key == filetype_key) {
    filetype_fields f;
    return filetype_of(line, separators, f);
  }
  if (separators.count > 1) return is_single_value_key(key) ? "too many fields" : "unknown key";
  return store_single_value(key, rest_after(line, separators, 0), settings) ? nullptr
                                                                            : "unknown key";
}

}  // namespace

bool read_legacy_line(std::string_view line, const line_separators& separators,
                      converter_settings& settings) {
  std::string_view key;
  return store_line(line, separators, settings, key, true) == nullptr;
}

namespace {

// A command whose name the new files spell otherwise (its digits as words).
void tell_if_renamed(reading_listener& listener, size_t number, std::string_view line,
                     const line_separators& separators) {
  chomp(line);
  const std::string_view name = command_of(line, separators).name_source;
  std::string spelled(spell_out_digits(name, nullptr), '\0');
  spell_out_digits(name, spelled.data());
  if (spelled != name)
    listener.rewritten(number, "command_renamed",
                       "command " + std::string(name) + " is written as " + spelled);
}

// A key and its '=' at the start of a line, most of them told apart by their first
// eight bytes, compared as one word.
class line_start {
 public:
  explicit line_start(std::string_view prefix) : prefix_(prefix) {
    head_ = std::min<size_t>(prefix.size(), 8);
    std::memcpy(&word_, prefix.data(), head_);
    if (head_ < 8) mask_ = (std::uint64_t{1} << (8 * head_)) - 1;
  }
  // As line_reader::for_each_line_where asks.
  bool of(const char* at, size_t length) const {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if ((word & mask_) != word_ || length < prefix_.size()) return false;
    for (size_t i = head_; i < prefix_.size(); ++i)
      if (at[i] != prefix_[i]) return false;
    return true;
  }

 private:
  std::string_view prefix_;
  size_t head_;
  std::uint64_t word_ = 0, mask_ = ~std::uint64_t{0};
};

}  // namespace

text_mark read_legacy_config(std::istream& in, converter_settings& settings,
                             reading_listener* listener, list_lines* found) {
  line_reader lines(in);
  list_lines seen = {false, false, false};
  if (listener == nullptr) {
    // Nothing to tell: the list lines, which the walks take, are passed over.
    const line_start commands(command_start), bookmarks(bookmark_start), filetypes(filetype_start);
    lines.for_each_line_where(
        [&](const char* at, size_t length) {
          bool* const list = commands.of(at, length)    ? &seen.commands
                             : bookmarks.of(at, length) ? &seen.bookmarks
                             : filetypes.of(at, length) ? &seen.filetypes
                                                        : nullptr;
          if (list) *list = true;
          return list == nullptr;
        },
        [&](std::string_view line, const line_separators& separators) {
          std::string_view key;
          store_line(line, separators, settings, key, false);
        });
    if (found) *found = seen;
    return lines.mark();
  }
  line_separators separators;
  size_t number = 0;
  for (std::string_view line; lines.next(line, separators);) {
    std::string_view key;
    const char* why = store_line(line, separators, settings, key, true);
    if (separators.count > 0) {
      seen.commands = seen.commands || key == command_key;
      seen.bookmarks = seen.bookmarks || key == bookmark_key;
      seen.filetypes = seen.filetypes || key == filetype_key;
    }
    ++number;
    tell_listener(*listener, number, line, key, why);
    if (why == nullptr && key == command_key) tell_if_renamed(*listener, number, line, separators);
  }
  if (lines.mark() != text_mark::none) listener->marked(lines.mark());
  if (found) *found = seen;
  return lines.mark();
}

legacy_lists::legacy_lists(const std::vector<file>& files) {
  for (const file& f : files) {
    readers_.emplace_back(*f.in);
    found_.push_back(f.found);
  }
}

template <class Take>
bool legacy_lists::walk(std::string_view prefix, bool list_lines::*list, Take&& take) {
  const line_start key(prefix);
  for (size_t i = 0; i < readers_.size(); ++i) {
    if (!(found_[i].*list)) continue;
    line_reader& lines = readers_[i];
    if (!lines.rewind()) return false;
    lines.for_each_line_where([&](const char* at, size_t length) { return key.of(at, length); },
                              [&](std::string_view line, const line_separators& separators) {
                                chomp(line);
                                take(line, separators);
                              });
  }
  return true;
}

char* legacy_lists::scratch(size_t size) {
  if (scratch_.size() < size) scratch_.resize(std::max(size, 2 * scratch_.size()));
  return scratch_.data();
}

bool legacy_lists::commands(entry_visitor<command_entry>& visitor) {
  return walk(command_start, &list_lines::commands,
              [&](std::string_view line, const line_separators& separators) {
                const command_fields c = command_of(line, separators);
                command_entry entry{c.name_source, c.action};
                // A name without digits is its own spelling; else it is spelled out in one pass
                // into room for the longest spelling (five characters for each digit, at most
                // 254 more in all).
                const std::string_view source = c.name_source;
                if (std::any_of(source.begin(), source.end(),
                                [](char d) { return d >= '0' && d <= '9'; })) {
                  char* const name =
                      scratch(std::min(5 * source.size(), source.size() + max_command_name_length));
                  entry.name = std::string_view(name, spell_out_digits(source, name));
                }
                visitor.visit(entry);
              });
}

bool legacy_lists::bookmarks(entry_visitor<bookmark_entry>& visitor) {
  return walk(bookmark_start, &list_lines::bookmarks,
              [&](std::string_view line, const line_separators& separators) {
                bookmark_fields b;
                if (bookmark_of(line, separators, b) == nullptr)
                  visitor.visit(bookmark_entry{b.mark, b.directory, b.file});
              });
}

bool legacy_lists::filetypes(entry_visitor<filetype_entry>& visitor) {
  return walk(filetype_start, &list_lines::filetypes,
              [&](std::string_view line, const line_separators& separators) {
                filetype_fields f;
                if (filetype_of(line, separators, f) != nullptr) return;
                filetype_entry entry{f.description, std::nullopt, f.programs, f.viewer};
                // An empty extension list gives no list at all.
                if (!f.extensions.empty()) {
                  char* const patterns = scratch(2 + 3 * f.extensions.size());
                  entry.patterns =
                      std::string_view(patterns, build_pattern_list(f.extensions, patterns));
                }
                visitor.visit(entry);
              });
}
