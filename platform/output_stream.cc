#include "platform/output_stream.h"

#include <charconv>

output_stream& output_stream::write_long(std::string_view text) {
  flush_buffer();
  if (text.size() >= static_cast<size_t>(end_ - begin_)) {
    write_out(text.data(), text.size());
    return *this;
  }
  return *this << text;
}

output_stream& output_stream::write_signed(long long number) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return *this << std::string_view(digits, static_cast<size_t>(end - digits));
}

output_stream& output_stream::write_unsigned(unsigned long long number) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return *this << std::string_view(digits, static_cast<size_t>(end - digits));
}
