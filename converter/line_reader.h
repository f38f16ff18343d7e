// Reads a text stream one whole line at a time, in large pieces.
#ifndef KELP_CONVERTER_LINE_READER_H_
#define KELP_CONVERTER_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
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
// is skipped; after a UTF-16 one no line is read. The input is read in pieces that
// grow to 1 MiB while it fills them, so that a small file costs little memory and
// a large one few reads.
class line_reader {
 public:
  explicit line_reader(std::istream& in);
  // Back to the start of the input, for another reading of it; false when the
  // stream cannot go back there. An input the buffer holds whole, as it was read,
  // is read again from the buffer: a small file costs one reading however often
  // it is walked.
  bool rewind();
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
  // Calls `visit(line, separators)` for each line of the rest of the input that
  // `wanted(const char* start, size_t length)` is true for: `length` bytes from
  // `start` are the line's, without its line end, and 8 more may be read whatever
  // they hold. The other lines are passed over at the cost of finding their ends
  // alone: a reading for one key. `visit` does not call the reader.
  template <class Wanted, class Visit>
  void for_each_line_where(Wanted&& wanted, Visit&& visit) {
    line_separators separators;
    for (;;) {
      // The line ends of the window, each the end of the line at `start`. (Locals:
      // as far as the compiler knows, the buffer's bytes could be the members.)
      std::uint64_t newlines = newlines_;
      size_t start = start_;
      char* const data = data_;
      const size_t base = base_;
      while (newlines != 0) {
        const size_t newline = base + static_cast<size_t>(lowest_bit(newlines));
        newlines &= newlines - 1;
        const size_t begin = start;
        start = newline + 1;
        if (!wanted(static_cast<const char*>(data + begin), newline - begin)) continue;
        size_t length = newline + 1 - begin;
        if (newline > begin && data[newline - 1] == '\r') {  // fold CRLF in place
          data[newline - 1] = '\n';
          --length;
          folded_ = true;
        }
        const std::string_view line(data + begin, length);
        take_line_separators(line, separators);
        visit(line, separators);
      }
      newlines_ = 0;
      start_ = start;
      size_t next;
      if (!next_window(next)) {
        std::string_view line;
        if (start_ < end_ && wanted(static_cast<const char*>(data_ + start_), end_ - start_) &&
            take_last_line(line)) {
          take_line_separators(line, separators);
          visit(line, separators);
        }
        start_ = end_;
        return;
      }
      base_ = next;
      const std::uint64_t inside =
          end_ - next >= window ? ~std::uint64_t{0} : (std::uint64_t{1} << (end_ - next)) - 1;
      newlines_ = byte_mask64(data_ + next, '\n') & inside;
    }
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
  // Where the window after the one at base_ begins, the input read further when it
  // reached the end of what was read; false when the input ended.
  bool next_window(size_t& next) {
    next = base_ + window;
    if (next < end_) return true;
    const size_t offset = end_ - start_;
    if (!fill()) {
      newlines_ = equals_ = 0;
      return false;
    }
    next = start_ + offset;  // the same byte, after fill() moved the line to the front
    return true;
  }
  // Takes the separators of windows that hold no line end, until one does (true)
  // or the input ends (false).
  bool mark_next_line(line_separators& separators) {
    for (;;) {
      take_separators(equals_, base_ - start_, separators);
      size_t next;
      if (!next_window(next)) return false;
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
      folded_ = true;
    }
    line = std::string_view(data + start, length);
    take_separators(equals & before, base_ - start, separators);
  }
  // The separators of a line found without them, sixteen bytes at a time: the buffer
  // holds a window past the input, so that the last ones may be read whatever they
  // hold.
  static void take_line_separators(std::string_view line, line_separators& separators) {
    const size_t text = line.size() - (line.back() == '\n' ? 1 : 0);
    int count = 0;  // a local, not the member: a store of an offset might change it
    for (size_t at = 0; at < text; at += 16) {
      unsigned marks = byte_mask(line.data() + at, '=');
      if (text - at < 16) marks &= (1u << (text - at)) - 1;
      for (; marks != 0; marks &= marks - 1) {
        separators.at[count++] = at + static_cast<size_t>(lowest_bit(marks));
        if (count == line_separators::most) {
          separators.count = count;
          return;
        }
      }
    }
    separators.count = count;
  }
  // The rest of the input, a last line without a line end; false when there is none.
  bool take_last_line(std::string_view& line);

  // Looks at the first bytes of the input for a byte-order mark.
  bool first_fill();
  // Reads into the room after the bytes held; false when the input gave none.
  bool read_into_room();

  std::istream* in_;
  bool filled_ = false;
  bool full_ = false;   // the last read filled the room it was given
  bool ended_ = false;  // the input gave no more
  // The buffer holds the input from its first byte, as it was read: none dropped
  // to make room, no CRLF folded in place.
  bool kept_all_ = true;
  bool folded_ = false;
  text_mark mark_ = text_mark::none;
  // Room for `capacity_` bytes and, past them, a whole window.
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  char* data_;        // the buffer's
  size_t start_ = 0;  // the unread bytes are [start_, end_)
  size_t end_ = 0;
  // One bit a byte of the window at base_ that is a '\n' or a '=' not yet taken:
  // a window is searched once for all the lines it holds.
  size_t base_ = 0;
  std::uint64_t newlines_ = 0;
  std::uint64_t equals_ = 0;
};

#endif  // KELP_CONVERTER_LINE_READER_H_
