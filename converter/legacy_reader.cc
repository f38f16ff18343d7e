#include "converter/legacy_reader.h"

#include <cctype>
#include <iterator>

#include "converter/line_reader.h"
#include "converter/parallel_reader.h"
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

// One bit for each field a key of one value stores, so that a piece of a file read
// on its own can say which fields it set: copy keys first, then the optional ones,
// the numbers, USE_ONE_WINDOW and SAVE_LOCATION.
constexpr size_t optional_copy_bits = std::size(copy_keys);
constexpr size_t number_bits = optional_copy_bits + std::size(optional_copy_keys);
constexpr size_t one_window_bit = number_bits + std::size(number_keys);
constexpr size_t save_location_bit = one_window_bit + 1;
static_assert(save_location_bit < 32, "one bit a field");

std::uint32_t field_bit(size_t n) { return std::uint32_t{1} << n; }

// The bit of the field it stored; 0 when the key is none the reader stores.
std::uint32_t store_single_value(std::string_view key, std::string_view value,
                                 converter_settings& settings) {
  const single_value_key found = find_single_value_key(key);
  switch (found.in) {
    case single_value_key::table::none:
      return 0;
    case single_value_key::table::copy:
      (settings.*copy_keys[found.row].field).assign(value);
      return field_bit(found.row);
    case single_value_key::table::optional_copy:
      (settings.*optional_copy_keys[found.row].field).emplace(value);
      return field_bit(optional_copy_bits + found.row);
    case single_value_key::table::number:
      settings.*number_keys[found.row].field = read_number(value);
      return field_bit(number_bits + found.row);
    case single_value_key::table::one_window:
      settings.window_count = read_number(value) == 0 ? 2 : 1;
      return field_bit(one_window_bit);
    case single_value_key::table::save_location:
      if (read_number(value) != 0)
        settings.kelpinfo_flags |= save_location_bits;
      else
        settings.kelpinfo_flags &= ~save_location_bits;
      return field_bit(save_location_bit);
  }
  return 0;
}

// Each field whose bit is in `fields`, from `from` to `into`. Every key of one value
// replaces what an earlier line stored (SAVE_LOCATION sets or clears the same bits
// whatever they were), so a later piece's fields simply win.
void copy_single_values(const converter_settings& from, std::uint32_t fields,
                        converter_settings& into) {
  for (size_t i = 0; i < std::size(copy_keys); ++i)
    if (fields & field_bit(i)) into.*copy_keys[i].field = from.*copy_keys[i].field;
  for (size_t i = 0; i < std::size(optional_copy_keys); ++i)
    if (fields & field_bit(optional_copy_bits + i))
      into.*optional_copy_keys[i].field = from.*optional_copy_keys[i].field;
  for (size_t i = 0; i < std::size(number_keys); ++i)
    if (fields & field_bit(number_bits + i))
      into.*number_keys[i].field = from.*number_keys[i].field;
  if (fields & field_bit(one_window_bit)) into.window_count = from.window_count;
  if (fields & field_bit(save_location_bit))
    into.kelpinfo_flags =
        (into.kelpinfo_flags & ~save_location_bits) | (from.kelpinfo_flags & save_location_bits);
}

}  // namespace

namespace {

bool is_single_value_key(std::string_view key) {
  return find_single_value_key(key).in != single_value_key::table::none;
}

// Stores what the line holds; null when it stored, else why it did not ("" for an
// empty line or a comment, which are no loss). The fields lie between the
// separators; the last one runs to the line end, further "=" and all. Inlined
// always (an attribute both compilers take): in the reading loop the line and its
// separators stay in registers, which cut a large conversion's instructions by a
// twentieth.
[[gnu::always_inline]] inline const char* store_line(std::string_view line,
                                                     const line_separators& separators,
                                                     converter_settings& settings,
                                                     std::string_view& key,
                                                     std::uint32_t& single_values) {
  if (!line.empty() && line.front() == '#') return "";
  const int count = separators.count;
  if (count == 0) {
    chomp(line);
    return line.empty() ? "" : "no key=value";
  }
  chomp(line);
  const size_t* at = separators.at;
  const char* data = line.data();
  // The field after separator n, up to the next one or the line end. (Views made
  // directly: the separators lie within the line.)
  const auto field = [&](int n) {
    const size_t start = at[n] + 1;
    const size_t end = n + 1 < count ? at[n + 1] : line.size();
    return std::string_view(data + start, end - start);
  };
  const auto rest_after = [&](int n) {
    return std::string_view(data + at[n] + 1, line.size() - at[n] - 1);
  };
  key = std::string_view(data, at[0]);

  if (count == 1) {
    if (key != "COMMAND") {
      const std::uint32_t stored = store_single_value(key, rest_after(0), settings);
      single_values |= stored;
      return stored ? nullptr : "unknown key";
    }
    add_command(settings, rest_after(0), std::nullopt);
    return nullptr;
  }
  if (key == "COMMAND") {
    add_command(settings, field(0), rest_after(1));  // the action keeps any further "="
    return nullptr;
  }
  const bool list_key = key == "BOOKMARKS" || key == "FILETYPE";
  if (!list_key) return is_single_value_key(key) ? "too many fields" : "unknown key";
  if (count == 2) return "wrong number of fields";
  const std::string_view first = field(0), second = field(1);
  if (count == 3) {
    const std::string_view third = rest_after(2);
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
  add_filetype(settings, first, second, field(2), rest_after(3));
  return nullptr;
}

}  // namespace

bool read_legacy_line(std::string_view line, const line_separators& separators,
                      converter_settings& settings) {
  std::string_view key;
  std::uint32_t single_values = 0;
  return store_line(line, separators, settings, key, single_values) == nullptr;
}

namespace {

// A command whose name the new files spell otherwise (its digits as words).
void tell_if_renamed(reading_listener& listener, size_t number, std::string_view line) {
  std::string_view rest = line.substr(std::string_view("COMMAND=").size());
  chomp(rest);
  const std::string_view name = rest.substr(0, rest.find('='));
  std::string spelled(spell_out_digits(name, nullptr), '\0');
  spell_out_digits(name, spelled.data());
  if (spelled != name)
    listener.rewritten(number, "command_renamed",
                       "command " + std::string(name) + " is written as " + spelled);
}

// Each line `lines` hands out, stored; `single_values` gains the bit of each field of
// one value a line set.
void read_lines(line_reader& lines, converter_settings& settings, reading_listener* listener,
                std::uint32_t& single_values) {
  line_separators separators;
  size_t number = 0;
  for (std::string_view line; lines.next(line, separators);) {
    std::string_view key;
    const char* why = store_line(line, separators, settings, key, single_values);
    ++number;
    if (listener == nullptr) continue;
    tell_listener(*listener, number, line, key, why);
    if (why == nullptr && key == "COMMAND") tell_if_renamed(*listener, number, line);
  }
}

}  // namespace

text_mark read_legacy_config(std::istream& in, converter_settings& settings,
                             reading_listener* listener) {
  // Told of each line in order, a listener hears one reading from the start; else the
  // file is read in pieces, a large one on several threads.
  if (listener == nullptr) return read_legacy_config_in_pieces(in, settings);
  line_reader lines(in);
  std::uint32_t single_values = 0;
  read_lines(lines, settings, listener, single_values);
  if (lines.mark() != text_mark::none) listener->marked(lines.mark());
  return lines.mark();
}

void read_legacy_piece(char* data, size_t size, legacy_piece& piece) {
  // A piece's lists are appended whole to the file's, their last blocks' unused room
  // with them: room no byte of which is touched, so memory it does not cost. Blocks
  // of 96 KiB, where blocks doubling to 1 MiB, each of them mapped from the system
  // on its own by the allocator, made the threads wait on each other: on the 100 MB
  // bench input 4 times the context switches and a tenth more time.
  constexpr size_t block_size = size_t{96} << 10;
  piece.settings.bookmarks.use_blocks_of(block_size);
  piece.settings.commands.use_blocks_of(block_size);
  piece.settings.filetypes.use_blocks_of(block_size);
  line_reader lines(data, size);
  read_lines(lines, piece.settings, nullptr, piece.single_values);
}

void merge_legacy_piece(legacy_piece& piece, converter_settings& settings) {
  settings.bookmarks.append_all(std::move(piece.settings.bookmarks));
  settings.commands.append_all(std::move(piece.settings.commands));
  settings.filetypes.append_all(std::move(piece.settings.filetypes));
  copy_single_values(piece.settings, piece.single_values, settings);
}
