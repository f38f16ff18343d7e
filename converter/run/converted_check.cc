/*
 * Decides from a stream's content whether a file is already in the new format. The two checks for
 * files at the old names go through line_reader, which folds CRLF, and tolerate a byte-order mark;
 * the check of a given output compares raw bytes and handles both line ends itself. When the
 * kelprc header is missing, the old format's reader serves as a counter-test.
 */
#include "converter/run/converted_check.h"

#include <string_view>

#include "converter/config_writer.h"
#include "converter/info_writer.h"
#include "converter/legacy_reader.h"
#include "converter/line_reader.h"

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string_view without_mark(std::string_view line) {
  if (line.substr(0, byte_order_mark.size()) == byte_order_mark)
    line.remove_prefix(byte_order_mark.size());
  return line;
}

// The line (its CRLF already folded) is `expected` with its line end.
bool is_line(std::string_view line, std::string_view expected) {
  // A last line without its newline fails the size test. That test also keeps back() off an empty
  // line.
  return line.size() == expected.size() + 1 && line.substr(0, expected.size()) == expected &&
         line.back() == '\n';
}

}  // namespace

bool reads_as_new_kelprc(std::istream& in) {
  line_reader lines(in);
  std::string_view line;
  line_separators separators;
  if (!lines.next(line, separators)) return false;
  if (line.substr(0, byte_order_mark.size()) == byte_order_mark) {
    line.remove_prefix(byte_order_mark.size());
    // Separator positions count from the line's start, so they move with it: one at byte 7 of a
    // marked line is at 4 once the three mark bytes are gone.
    for (int i = 0; i < separators.count; ++i) separators.at[i] -= byte_order_mark.size();
  }
  if (is_line(line, config_first_line)) return true;
  // Else: nothing the old reader takes, and a '"' comment first.
  converter_settings scratch;
  bool first_seen = false;
  do {
    std::string_view text = line;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!first_seen && !text.empty()) {
      if (text.front() != '"') return false;
      first_seen = true;
    }
    // Blank lines and lines after the comment are tested too; one line the old reader takes
    // settles it. What it stores in `scratch` is dropped.
    if (read_legacy_line(line, separators, scratch)) return false;
  } while (lines.next(line, separators));
  // Still false when the file held nothing but empty lines.
  return first_seen;
}

bool reads_as_new_kelpinfo(std::istream& in) {
  line_reader lines(in);
  std::string_view line;
  return lines.next(line) && is_line(without_mark(line), info_first_line);
}

bool begins_as_new_kelprc(std::istream& in) {
  const std::string_view line = config_first_line;
  // Must hold the header plus two bytes for the line end, so the header may have at most 30
  // characters.
  char start[32];
  const std::streamsize got =
      in.rdbuf()->sgetn(start, static_cast<std::streamsize>(line.size() + 2));
  const std::string_view begun(start, static_cast<size_t>(got));
  if (begun.substr(0, line.size()) != line) return false;
  const std::string_view end = begun.substr(line.size());
  // After LF a further byte may follow, but CR counts only with its LF. A file that ends right
  // after the header gives an empty `end` and false.
  return end.substr(0, 1) == "\n" || end == "\r\n";
}
