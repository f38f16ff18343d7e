// Reads a text stream, or bytes in memory, one whole line at a time.
#ifndef KELP_CONVERTER_LINE_READER_H_
#define KELP_CONVERTER_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "converter/byte_search.h"

// Where a line's first four '=' are, as offsets into the line: the separators of
// the old format, found in the same pass over the bytes as the line end.
struct line_separators {
  static constexpr int most = 4;
  size_t at[most];
  int count = 0;
};

// What the input began with: an editor's byte-order mark, or none.
enum class text_mark {
  none,
  utf8,   // skipped: the first line is read as the user wrote it
  utf16,  // no lines at all: such text is no file of the old format
};

// Each line comes with its line end as one '\n', CRLF and LF alike, so that every
// platform reads the same text; the last line may lack one. A line is one line
// however long: the buffer grows to hold it. A UTF-8 byte-order mark at the start
// is skipped; after a UTF-16 one no line is read.
class line_reader {
 public:
  explicit line_reader(std::istream& in);
  // The lines of the `size` bytes at `data`, read in place (a CRLF is folded there),
  // from within the input (no mark is looked for): the `window` bytes after them must
  // be readable too, whatever they hold.
  line_reader(char* data, size_t size);
  // The bytes searched at once.
  static constexpr size_t window = 64;
  // The mark that the input's first `size` bytes begin with (at least longest_mark
  // where the input holds them), and in `length` how many bytes it takes.
  static constexpr size_t longest_mark = 3;
  static text_mark mark_at_start(const char* data, size_t size, size_t& length);
  // Known once the first line was asked for.
  text_mark mark() const { return mark_; }
  // The next line, valid until the next call; false at the end of the input.
  bool next(std::string_view& line);
  // The same, with the line's separators (found by the one pass either way).
  // Inline, as is all but the refill: a line costs a few dozen instructions.
  bool next(std::string_view& line, line_separators& separators) {
    separators.count = 0;
    if (newlines_ == 0 && !mark_next_line(separators)) return take_last_line(line);
    take_marked_line(line, separators);
    return true;
  }

 private:
  // Reads more input after what is left; false when none came.
  bool fill();
  // Marks the line ends and separators of the window at `base`.
  void mark_window(size_t base) {
    // The bytes past the input are whatever the buffer held: their bits are dropped.
    const char* p = data_ + base;
    const std::uint64_t inside =
        end_ - base >= window ? ~std::uint64_t{0} : (std::uint64_t{1} << (end_ - base)) - 1;
    base_ = base;
    newlines_ = byte_mask64(p, '\n') & inside;
    equals_ = byte_mask64(p, '=') & inside;
  }
  // Takes the separators of windows that hold no line end, until one does (true)
  // or the input ends (false).
  bool mark_next_line(line_separators& separators) {
    for (;;) {
      take_separators(equals_, base_ - start_, separators);
      size_t next = base_ + window;
      if (next >= end_) {  // the window reached the end of what was read
        const size_t offset = end_ - start_;
        if (!fill()) {
          newlines_ = equals_ = 0;
          return false;
        }
        next = start_ + offset;  // the same byte, after fill() moved the line to the front
      }
      mark_window(next);
      if (newlines_ != 0) return true;
    }
  }
  // Hands the separators marked in `marks` to the line, up to the four it keeps;
  // `base` is where bit 0 is in the line.
  static void take_separators(std::uint64_t marks, size_t base, line_separators& separators) {
    int count = separators.count;
    for (; marks != 0 && count < line_separators::most; marks &= marks - 1)
      separators.at[count++] = base + static_cast<size_t>(lowest_bit(marks));
    separators.count = count;
  }
  // The line up to the first line end marked, and its separators. (The members
  // are read into locals first: as far as the compiler knows, a store of an
  // offset might change them.)
  void take_marked_line(std::string_view& line, line_separators& separators) {
    const std::uint64_t newlines = newlines_, equals = equals_;
    const size_t start = start_, newline = base_ + static_cast<size_t>(lowest_bit(newlines));
    char* const data = data_;
    const std::uint64_t before = (std::uint64_t{1} << (newline - base_)) - 1;
    newlines_ = newlines & (newlines - 1);
    equals_ = equals & ~before;
    start_ = newline + 1;
    size_t length = newline + 1 - start;
    if (newline > start && data[newline - 1] == '\r') {
      data[newline - 1] = '\n';  // fold CRLF in place
      --length;
    }
    line = std::string_view(data + start, length);
    take_separators(equals & before, base_ - start, separators);
  }
  // The rest of the input, a last line without a line end; false when there is none.
  bool take_last_line(std::string_view& line);

  // Looks at the first bytes of the input for a byte-order mark.
  bool first_fill();

  std::istream* in_;  // null for bytes in memory
  bool filled_ = false;
  text_mark mark_ = text_mark::none;
  std::string buffer_;  // past the input, room for a whole window
  char* data_;          // the buffer's, or the bytes in memory
  size_t start_ = 0;    // the unread bytes are [start_, end_)
  size_t end_ = 0;
  // One bit a byte of the window at base_ that is a '\n' or a '=' not yet taken:
  // a window is searched once for all the lines it holds.
  size_t base_ = 0;
  std::uint64_t newlines_ = 0;
  std::uint64_t equals_ = 0;
};

#endif  // KELP_CONVERTER_LINE_READER_H_
