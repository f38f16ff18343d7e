/*
 * Refills the buffer that the inline search runs over and handles both ends of the input. When a
 * search runs out of bytes it calls fill(), which for a stream first settles the byte-order mark
 * through first_fill(), then moves the unread bytes to the front and reads more. Once fill()
 * fails, take_last_line() hands out what is left.
 */
#include "converter/line_reader.h"

#include <cstring>

namespace {

constexpr size_t block_size = 1 << 16;

}  // namespace

line_reader::line_reader(std::istream& in)
    : in_(&in), buffer_(block_size + window, '\0'), data_(buffer_.data()) {}

line_reader::line_reader(char* data, size_t size)
    : in_(nullptr), filled_(true), data_(data), end_(size) {
  // The search goes on from base_ + window, so the first 64 bytes must be marked here or their
  // line ends would be missed.
  if (size > 0) mark_window(0);
}

text_mark line_reader::mark_at_start(const char* data, size_t size, size_t& length) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(data);
  length = 0;
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    length = 3;
    return text_mark::utf8;
  }
  if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    length = 2;
    return text_mark::utf16;
  }
  return text_mark::none;
}

bool line_reader::first_fill() {
  filled_ = true;
  // At least the bytes a mark may take, where the input holds them.
  while (end_ < longest_mark) {
    const std::streamsize got =
        in_->rdbuf()->sgetn(data_ + end_, static_cast<std::streamsize>(longest_mark - end_));
    if (got <= 0) break;
    end_ += static_cast<size_t>(got);
  }
  size_t length;
  mark_ = mark_at_start(data_, end_, length);
  if (mark_ == text_mark::utf16) {
    start_ = end_ = 0;
    return false;
  }
  start_ = length;
  // A short input such as "ab" was read whole for the mark: fill() gets nothing more, yet those
  // bytes still need searching.
  return fill() || start_ < end_;
}

bool line_reader::fill() {
  if (!filled_) return first_fill();
  if (mark_ == text_mark::utf16 || in_ == nullptr) return false;
  if (start_ > 0) {
    std::memmove(data_, data_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  // With 40000 bytes kept, 65600 - 64 - 40000 = 25536 is below 32768, so the buffer doubles. The
  // last 64 bytes stay unfilled for a window that starts near end_.
  if (buffer_.size() - window - end_ < block_size / 2) {
    buffer_.resize(buffer_.size() * 2);
    data_ = buffer_.data();
  }
  std::streamsize got = in_->rdbuf()->sgetn(
      data_ + end_, static_cast<std::streamsize>(buffer_.size() - window - end_));
  if (got <= 0) return false;
  end_ += static_cast<size_t>(got);
  return true;
}

bool line_reader::take_last_line(std::string_view& line) {
  if (start_ == end_) return false;
  line = std::string_view(data_ + start_, end_ - start_);
  start_ = end_;
  return true;
}

bool line_reader::next(std::string_view& line) {
  line_separators unused;
  return next(line, unused);
}
