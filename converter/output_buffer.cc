#include "output_buffer.h"

#include <charconv>

#include "text_util.h"

output_buffer::output_buffer(std::ostream& out) : out_(out) { text_.reserve(capacity * 2); }

output_buffer::~output_buffer() { flush(); }

output_buffer& output_buffer::operator<<(std::string_view text) {
  text_.append(text);
  flush_when_full();
  return *this;
}

output_buffer& output_buffer::operator<<(char c) {
  text_.push_back(c);
  flush_when_full();
  return *this;
}

output_buffer& output_buffer::operator<<(std::int32_t number) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  text_.append(digits, result.ptr);
  flush_when_full();
  return *this;
}

output_buffer& output_buffer::operator<<(escaped_text value) {
  append_escaped(text_, value.text);
  flush_when_full();
  return *this;
}

void output_buffer::flush() {
  if (text_.empty()) return;
  out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  text_.clear();
}
