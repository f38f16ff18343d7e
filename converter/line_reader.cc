#include "converter/line_reader.h"

#include <cstring>

namespace {

constexpr size_t block_size = 1 << 16;

}  // namespace

line_reader::line_reader(std::istream& in) : in_(in), buffer_(block_size + window, '\0') {}

bool line_reader::first_fill() {
  filled_ = true;
  // At least the three bytes a mark may take, where the input holds them.
  while (end_ < 3) {
    const std::streamsize got =
        in_.rdbuf()->sgetn(buffer_.data() + end_, static_cast<std::streamsize>(3 - end_));
    if (got <= 0) break;
    end_ += static_cast<size_t>(got);
  }
  const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer_.data());
  if (end_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    mark_ = text_mark::utf8;
    start_ = 3;
  } else if (end_ >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    mark_ = text_mark::utf16;
    start_ = end_ = 0;
    return false;
  }
  return fill() || start_ < end_;
}

bool line_reader::fill() {
  if (!filled_) return first_fill();
  if (mark_ == text_mark::utf16) return false;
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
