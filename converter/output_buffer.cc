/*
 * Gathers text, numbers and escaped values in one fixed block that goes to the stream when the
 * next piece may not fit, and before any text too long for it, so that the order holds.
 */
#include "output_buffer.h"

#include <charconv>

#include "text_util.h"

output_buffer::output_buffer(std::ostream& out) : out_(out), data_(new char[capacity]) {}

output_buffer& output_buffer::append_long(std::string_view text) {
  flush();
  if (text.size() >= capacity) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return *this;
  }
  // The buffer is now empty and the text shorter than it, so this call copies and cannot come back
  // here.
  return *this << text;
}

output_buffer& output_buffer::operator<<(std::int32_t number) {
  constexpr size_t longest = 11;  // "-2147483648"
  if (capacity - used_ < longest) flush();
  char* start = data_.get() + used_;
  used_ += static_cast<size_t>(std::to_chars(start, start + longest, number).ptr - start);
  return *this;
}

output_buffer& output_buffer::operator<<(escaped_text value) {
  std::string_view text = value.text;
  while (!text.empty()) {
    // Each character takes at most two bytes: escape a piece that surely fits.
    size_t piece = std::min(text.size(), (capacity - used_) / 2);
    // With one byte free, 1 / 2 gives 0; after the flush a piece can be 32768 characters, so the
    // loop moves on.
    if (piece == 0) {
      flush();
      continue;
    }
    char* out = data_.get() + used_;
    for (char c : text.substr(0, piece)) {
      if (needs_backslash(c)) *out++ = '\\';
      *out++ = c;
    }
    used_ = static_cast<size_t>(out - data_.get());
    text.remove_prefix(piece);
  }
  return *this;
}

void output_buffer::flush() {
  if (used_ == 0) return;
  out_.write(data_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}
