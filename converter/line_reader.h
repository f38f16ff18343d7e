// Reads a text stream one whole line at a time, in large blocks.
#ifndef KELP_CONVERTER_LINE_READER_H_
#define KELP_CONVERTER_LINE_READER_H_

#include <istream>
#include <string>
#include <string_view>

// Each line comes with its line end as one '\n', CRLF and LF alike, so that every
// platform reads the same text; the last line may lack one. A line is one line
// however long: the buffer grows to hold it.
class line_reader {
 public:
  explicit line_reader(std::istream& in);
  // The next line, valid until the next call; false at the end of the input.
  bool next(std::string_view& line);

 private:
  // Reads more input after what is left; false when none came.
  bool fill();

  std::istream& in_;
  std::string buffer_;
  size_t start_ = 0;  // the unread bytes are [start_, end_)
  size_t end_ = 0;
};

#endif  // KELP_CONVERTER_LINE_READER_H_
