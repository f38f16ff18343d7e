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

// The decimal digits of `number`, in `digits`: 20 at the most, but 32 bytes of room.
// copy_bytes hands a piece of 32 bytes or more to memcpy, and the optimizer cannot
// see that 20 digits never take that way: below 32 bytes of room it warns that the
// copy may read past the buffer (-Warray-bounds, an error in every build here).
// No cost: the buffer is on the stack.
template <class Number>
std::string_view decimal(char (&digits)[32], Number number) {
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return std::string_view(digits, static_cast<size_t>(end - digits));
}

}  // namespace

output_stream& output_stream::write_signed(long long number) {
  char digits[32];
  return *this << decimal(digits, number);
}

output_stream& output_stream::write_unsigned(unsigned long long number) {
  char digits[32];
  return *this << decimal(digits, number);
}
