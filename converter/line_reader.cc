#include "converter/line_reader.h"

#include <cstring>

namespace {

// The first piece, and the largest the reader grows to while the input fills them.
constexpr size_t first_piece = size_t{1} << 16;
constexpr size_t largest_piece = size_t{1} << 20;

}  // namespace

line_reader::line_reader(std::istream& in)
    : in_(&in),
      buffer_(new char[first_piece + window]),
      capacity_(first_piece),
      data_(buffer_.get()) {}

bool line_reader::rewind() {
  if (ended_ && kept_all_ && !folded_ && mark_ != text_mark::utf16) {
    size_t length;
    mark_at_start(data_, end_, length);
    start_ = length;
    mark_window(start_);  // where the first reading began, after the input was read
    return true;
  }
  if (in_->rdbuf()->pubseekpos(0, std::ios::in) != std::streampos(0)) return false;
  filled_ = full_ = ended_ = folded_ = false;
  kept_all_ = true;
  mark_ = text_mark::none;
  start_ = end_ = base_ = 0;
  newlines_ = equals_ = 0;
  return true;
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
  // A whole piece in one read, and at least the bytes a mark may take where the
  // input holds them.
  while (end_ < longest_mark && read_into_room()) {
  }
  size_t length;
  mark_ = mark_at_start(data_, end_, length);
  if (mark_ == text_mark::utf16) {
    start_ = end_ = 0;
    return false;
  }
  start_ = length;
  return start_ < end_ || fill();
}

bool line_reader::read_into_room() {
  const size_t room = capacity_ - end_;
  const std::streamsize got = in_->rdbuf()->sgetn(data_ + end_, static_cast<std::streamsize>(room));
  full_ = got == static_cast<std::streamsize>(room);
  if (got <= 0) {
    ended_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

bool line_reader::fill() {
  if (!filled_) return first_fill();
  if (mark_ == text_mark::utf16 || ended_) return false;
  // After a read that came short, most likely the end: looked for in the room left,
  // so that a file the buffer holds is kept whole.
  if (!full_ && end_ < capacity_) return read_into_room();
  if (start_ > 0) {
    std::memmove(data_, data_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    kept_all_ = false;
  }
  // Larger pieces while the input fills them; larger still for a line that fills
  // half the buffer.
  if (capacity_ - end_ < capacity_ / 2 || (full_ && capacity_ < largest_piece)) {
    std::unique_ptr<char[]> larger(new char[2 * capacity_ + window]);
    std::memcpy(larger.get(), data_, end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
    data_ = buffer_.get();
  }
  return read_into_room();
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
