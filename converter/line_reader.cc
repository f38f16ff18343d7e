#include "converter/line_reader.h"

#include <cstring>

#include "converter/byte_search.h"

namespace {

constexpr size_t block_size = 1 << 16;

}  // namespace

line_reader::line_reader(std::istream& in) : in_(in), buffer_(block_size, '\0') {}

bool line_reader::fill() {
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (buffer_.size() - end_ < block_size / 2) buffer_.resize(buffer_.size() * 2);
  std::streamsize got = in_.rdbuf()->sgetn(buffer_.data() + end_,
                                           static_cast<std::streamsize>(buffer_.size() - end_));
  if (got <= 0) return false;
  end_ += static_cast<size_t>(got);
  return true;
}

std::string_view line_reader::take_line(size_t newline) {
  const char* data = buffer_.data();
  if (newline == end_) {  // the last line, without a line end
    std::string_view line(data + start_, end_ - start_);
    start_ = end_;
    return line;
  }
  size_t length = newline + 1 - start_;
  if (newline > start_ && buffer_[newline - 1] == '\r') {
    buffer_[newline - 1] = '\n';  // fold CRLF in place
    --length;
  }
  std::string_view line(data + start_, length);
  start_ = newline + 1;
  return line;
}

bool line_reader::next(std::string_view& line) {
  line_separators unused;
  return next(line, unused);
}

bool line_reader::next(std::string_view& line, line_separators& separators) {
  int count = 0;
  size_t at = start_;
  for (;;) {
    const char* data = buffer_.data();
    const char* end = data + end_;
    const char* p = data + at;
    // Sixteen bytes at a time, each line end or separator in them one bit.
    for (; count < line_separators::most && end - p >= 16; p += 16) {
      for (unsigned marks = either_mask(p, '\n', '='); marks != 0; marks &= marks - 1) {
        const char* hit = p + lowest_bit(marks);
        if (*hit == '\n') {
          separators.count = count;
          line = take_line(static_cast<size_t>(hit - data));
          return true;
        }
        if (count < line_separators::most)
          separators.at[count++] = static_cast<size_t>(hit - data) - start_;
      }
    }
    for (; count < line_separators::most && p != end; ++p) {
      if (*p == '\n') {
        separators.count = count;
        line = take_line(static_cast<size_t>(p - data));
        return true;
      }
      if (*p == '=') separators.at[count++] = static_cast<size_t>(p - data) - start_;
    }
    // Past the last separator only the line end is wanted, which memchr finds fastest.
    if (const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
      separators.count = count;
      line = take_line(static_cast<size_t>(static_cast<const char*>(found) - data));
      return true;
    }
    at = end_ - start_;  // the same bytes, after fill() moved them to the front
    if (!fill()) {
      separators.count = count;
      if (start_ == end_) return false;
      line = take_line(end_);
      return true;
    }
  }
}
