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

namespace {

// The decimal digits of `number`, in `digits`.
template <class Number>
std::string_view decimal(char (&digits)[32], Number number) {
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return std::string_view(digits, static_cast<size_t>(end - digits));
}

}  // namespace

output_stream& output_stream::write_signed(long long number) {
  char digits[32];  // not 24: the compiler sees every copy copy_bytes may make stay inside
  return *this << decimal(digits, number);
}

output_stream& output_stream::write_unsigned(unsigned long long number) {
  char digits[32];  // not 24: the compiler sees every copy copy_bytes may make stay inside
  return *this << decimal(digits, number);
}
