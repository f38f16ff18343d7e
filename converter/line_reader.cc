#include "converter/line_reader.h"

#include <cstring>

#include "converter/byte_search.h"

namespace {

constexpr size_t block_size = 1 << 16;
constexpr size_t window = 64;

}  // namespace

line_reader::line_reader(std::istream& in) : in_(in), buffer_(block_size + window, '\0') {}

bool line_reader::fill() {
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (buffer_.size() - window - end_ < block_size / 2) buffer_.resize(buffer_.size() * 2);
  std::streamsize got = in_.rdbuf()->sgetn(
      buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - window - end_));
  if (got <= 0) return false;
  end_ += static_cast<size_t>(got);
  return true;
}

inline void line_reader::mark_window(size_t base) {
  // The bytes past the input are whatever the buffer held: their bits are dropped.
  const char* p = buffer_.data() + base;
  const std::uint64_t inside =
      end_ - base >= window ? ~std::uint64_t{0} : (std::uint64_t{1} << (end_ - base)) - 1;
  base_ = base;
  newlines_ = byte_mask64(p, '\n') & inside;
  equals_ = byte_mask64(p, '=') & inside;
}

bool line_reader::take_last_line(std::string_view& line) {
  if (start_ == end_) return false;
  line = std::string_view(buffer_.data() + start_, end_ - start_);
  start_ = end_;
  return true;
}

bool line_reader::next(std::string_view& line) {
  line_separators unused;
  return next(line, unused);
}

bool line_reader::mark_next_line(line_separators& separators) {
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
