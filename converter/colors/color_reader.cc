#include "converter/colors/color_reader.h"

#include <cctype>

#include "converter/colors/color_writer.h"
#include "converter/line_reader.h"
#include "converter/text_util.h"

namespace {

struct group_key {
  std::string_view key;
  int group;
};
// No key reaches group 11, TopLineSel: it always keeps its default colors.
constexpr group_key group_keys[] = {
    {"WIN", 0},      {"DIRECTORY", 1},   {"LINK", 2},       {"BROKEN_LINK", 3},
    {"SOCKET", 4},   {"DEVICE", 5},      {"FIFO", 6},       {"EXECUTABLE", 7},
    {"SELECTED", 8}, {"CURR_LINE", 9},   {"TOP_LINE", 10},  {"STATUS_LINE", 12},
    {"MENU", 13},    {"STATUS_BAR", 14}, {"ERROR_MSG", 15}, {"BORDER", 16},
};

// A name's place here is its number, so the order must stay.
constexpr std::string_view reader_color_names[] = {"black", "red",     "green", "yellow",
                                                   "blue",  "magenta", "cyan",  "white"};

// The casts are needed: std::tolower is undefined for a negative char, which a byte above 127 can
// be.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Makes a copy, because the text is a view into the line being read. Shorter text is kept whole.
std::string cut_scheme_text(std::string_view text) {
  return std::string(text.substr(0, max_scheme_text_length));
}

// Reads one line into the table; null when it took something (`key` then names
// it), else why not ("" for an empty line or a comment).
const char* read_color_line(std::string_view line, color_scheme_table& table,
                            std::string_view& key) {
  if (!line.empty() && line.front() == '#') return "";
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    // Without this a line holding only its line end would be reported as lacking a key.
    chomp(line);
    return line.empty() ? "" : "no key=value";
  }
  key = line.substr(0, equals);
  std::string_view rest = line.substr(equals + 1);
  chomp(rest);

  // The number of "=" left decides the shape: none for COLORSCHEME and DIRECTORY, at least two for
  // COLOR.
  size_t second = rest.find('=');
  if (second == std::string_view::npos) {
    if (key == "COLORSCHEME") {
      if (table.color_scheme_count == max_color_schemes) return "more than eight schemes";
      // The count goes up as the slot is taken, so the new scheme is at once the one that later
      // lines change. Resetting the slot keeps its name, hence the assignment that follows.
      color_scheme& scheme = init_color_scheme(table.color_schemes[table.color_scheme_count++]);
      scheme.name = cut_scheme_text(rest);
      return nullptr;
    }
    if (key != "DIRECTORY") return key == "COLOR" ? "wrong number of fields" : "unknown key";
    // Before the first scheme there is no record to change.
    if (table.color_scheme_count == 0) return "before the first scheme";
    table.color_schemes[table.color_scheme_count - 1].directory = cut_scheme_text(rest);
    return nullptr;
  }

  if (key != "COLOR")
    return key == "COLORSCHEME" || key == "DIRECTORY" ? "too many fields" : "unknown key";
  std::string_view group_text = rest.substr(0, second);
  rest.remove_prefix(second + 1);
  size_t third = rest.find('=');
  if (third == std::string_view::npos) return "wrong number of fields";
  if (table.color_scheme_count == 0) return "before the first scheme";
  // Only the first "=" separates the colours. In "COLOR=WIN=red=black=x" the background is
  // "black=x", which is no colour and gives -1.
  std::int32_t fg = color_from_text(rest.substr(0, third));
  std::int32_t bg = color_from_text(rest.substr(third + 1));
  for (const group_key& g : group_keys) {
    // Group keys match exactly, case included, unlike colour names. Only the two colours are
    // replaced, the entry's attributes stay, and a later line for the same group wins.
    if (g.key == group_text) {
      color_entry& entry = table.color_schemes[table.color_scheme_count - 1].colors[g.group];
      entry.fg = fg;
      entry.bg = bg;
      return nullptr;
    }
  }
  return "unknown highlight group";
}

}  // namespace

std::int32_t color_from_text(std::string_view text) {
  // A leading digit is enough: "7x" gives 7. A sign is not a digit, so "-5" and "+3" end at -1.
  if (!text.empty() && text.front() >= '0' && text.front() <= '9') return read_number(text);
  for (std::int32_t i = 0; i < 8; ++i)
    if (equal_ignoring_case(text, reader_color_names[i])) return i;
  return -1;
}

namespace {

// A colour text the new files write as it means: a name, a number, or one of the
// old format's own spellings of no colour.
bool is_colour_text(std::string_view text) {
  // These give -1 on purpose; a misspelt name such as "whte" gives -1 too, and this function tells
  // the two apart for the notes.
  if (text.empty() || text == "-1" || equal_ignoring_case(text, "none") ||
      equal_ignoring_case(text, "default"))
    return true;
  if (text.front() >= '0' && text.front() <= '9') return true;
  for (std::string_view name : reader_color_names)
    if (equal_ignoring_case(text, name)) return true;
  return false;
}

// What a stored line of colorschemes holds that its scheme file will not say.
void note_stored_line(reading_listener& listener, size_t number, std::string_view line,
                      std::string_view key) {
  std::string_view rest = line.substr(key.size() + 1);
  chomp(rest);
  if (key == "DIRECTORY") {
    listener.noted(number, "DIRECTORY=" + std::string(rest) +
                               " is not carried over: the new scheme files have no directory");
    return;
  }
  if (key != "COLOR") return;
  rest.remove_prefix(rest.find('=') + 1);
  const size_t third = rest.find('=');
  for (std::string_view colour : {rest.substr(0, third), rest.substr(third + 1)}) {
    if (!is_colour_text(colour)) {
      listener.noted(number, "\"" + std::string(colour) + "\" is no colour: written as none");
      continue;
    }
    // The two tables of colour names differ: red, blue, yellow and cyan (and the
    // digits 1, 3, 4 and 6 the old header named so) come out as another colour.
    const std::int32_t stored = color_from_text(colour);
    if (stored < 1 || stored > 7 || reader_color_names[stored] == color_names[stored]) continue;
    listener.rewritten(number, "colour_swapped",
                       "\"" + std::string(colour) + "\" is written as " +
                           std::string(color_names[stored]) + ", another colour");
  }
}

void read_scheme_lines(line_reader& lines, color_scheme_table& table, reading_listener* listener) {
  size_t number = 0;
  for (std::string_view line; lines.next(line);) {
    ++number;
    std::string_view key;
    // Past the eighth scheme nothing more is read: only a listener hears of the rest.
    const bool full = table.color_scheme_count == max_color_schemes &&
                      line.substr(0, 12) == "COLORSCHEME=" &&
                      line.find('=', 12) == std::string_view::npos;
    // `full` has to be worked out before this call. Storing the eighth scheme raises the count to
    // eight, and a later test would take that same line for the ninth.
    const char* why = read_color_line(line, table, key);
    if (listener == nullptr) {
      if (full) return;
      continue;
    }
    tell_listener(*listener, number, line, key, why);
    if (why == nullptr) note_stored_line(*listener, number, line, key);
    if (full) {
      // Every later scheme is one more past the eighth; the rest is not read.
      for (std::string_view more; lines.next(more);) {
        ++number;
        if (more.substr(0, 12) == "COLORSCHEME=" && more.find('=', 12) == std::string_view::npos) {
          chomp(more);
          listener->ignored(number, more, "more than eight schemes");
        }
      }
      return;
    }
  }
}

}  // namespace

text_mark read_color_schemes(std::istream& in, color_scheme_table& table,
                             reading_listener* listener) {
  line_reader lines(in);
  // Schemes are added after those already in the table, whose count is not reset here, so a caller
  // wanting just this file passes a fresh table.
  read_scheme_lines(lines, table, listener);
  table.names_in_utf8 = lines.mark() == text_mark::utf8;
  if (listener && lines.mark() != text_mark::none) listener->marked(lines.mark());
  return lines.mark();
}
