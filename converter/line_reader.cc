#include "converter/line_reader.h"

#include <cstring>

namespace {

constexpr size_t block_size = 1 << 16;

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
