// Reads a text stream one whole line at a time, in large blocks.
#ifndef KELP_CONVERTER_LINE_READER_H_
#define KELP_CONVERTER_LINE_READER_H_

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

// Where a line's first four '=' are, as offsets into the line: the separators of
// the old format, found in the same pass over the bytes as the line end.
struct line_separators {
  static constexpr int most = 4;
  size_t at[most];
  int count = 0;
};

// Each line comes with its line end as one '\n', CRLF and LF alike, so that every
// platform reads the same text; the last line may lack one. A line is one line
// however long: the buffer grows to hold it.
class line_reader {
 public:
  explicit line_reader(std::istream& in);
  // The next line, valid until the next call; false at the end of the input.
  bool next(std::string_view& line);
  // The same, with the line's separators (found by the one pass either way).
  bool next(std::string_view& line, line_separators& separators);

 private:
  // Reads more input after what is left; false when none came.
  bool fill();
  // The line that ends at the '\n' at `newline`, or at the end of the input.
  std::string_view take_line(size_t newline);

  std::istream& in_;
  std::string buffer_;
  size_t start_ = 0;  // the unread bytes are [start_, end_)
  size_t end_ = 0;
};

#endif  // KELP_CONVERTER_LINE_READER_H_
