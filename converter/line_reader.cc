#include "line_reader.h"

#include <cstring>

namespace {
constexpr size_t block_size = 1 << 16;
}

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

bool line_reader::next(std::string_view& line) {
  size_t searched = start_;
  for (;;) {
    const char* data = buffer_.data();
    const void* found = std::memchr(data + searched, '\n', end_ - searched);
    if (found != nullptr) {
      size_t newline = static_cast<size_t>(static_cast<const char*>(found) - data);
      size_t length = newline + 1 - start_;
      if (newline > start_ && buffer_[newline - 1] == '\r') {
        buffer_[newline - 1] = '\n';  // fold CRLF in place
        --length;
      }
      line = std::string_view(data + start_, length);
      start_ = newline + 1;
      return true;
    }
    const size_t already = end_ - start_;
    if (!fill()) {
      if (start_ == end_) return false;
      line = std::string_view(buffer_.data() + start_, end_ - start_);
      start_ = end_;
      return true;
    }
    searched = start_ + already;
  }
}
