// What every writer writes to: one buffer that a writer fills inline, as a file's
// bytes pass through nothing else on their way to the system. A piece that does
// not fit goes to the implementation: a large one straight on, without a copy.
#ifndef KELP_PLATFORM_OUTPUT_STREAM_H_
#define KELP_PLATFORM_OUTPUT_STREAM_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/copy_bytes.h"

// The pieces output_stream::write takes: the bytes a piece is, and writing it at
// `at`, where there is room, returning where it ends. Another kind of piece has
// these two beside its own type, where the write finds them.
inline size_t output_piece_size(std::string_view text) { return text.size(); }
inline size_t output_piece_size(char) { return 1; }
// A string literal: its size is known where it is written.
template <size_t Size>
size_t output_piece_size(const char (&)[Size]) {
  return Size - 1;
}
// Inlined always, as copy_bytes is: in the writer of the file types gcc called it.
[[gnu::always_inline]] inline char* put_output_piece(char* at, std::string_view text) {
  copy_bytes(at, text.data(), text.size());
  return at + text.size();
}
inline char* put_output_piece(char* at, char c) {
  *at = c;
  return at + 1;
}
template <size_t Size>
char* put_output_piece(char* at, const char (&text)[Size]) {
  std::memcpy(at, text, Size - 1);
  return at + Size - 1;
}

class output_stream {
 public:
  output_stream(const output_stream&) = delete;
  output_stream& operator=(const output_stream&) = delete;

  output_stream& operator<<(std::string_view text) {
    if (text.size() > static_cast<size_t>(end_ - next_)) return write_long(text);
    copy_bytes(next_, text.data(), text.size());
    next_ += text.size();
    return *this;
  }
  output_stream& operator<<(char c) {
    if (next_ == end_) return write_long(std::string_view(&c, 1));
    *next_++ = c;
    return *this;
  }
  // Decimal, as the system's own text: any integer but a char or a bool.
  template <class Number,
            std::enable_if_t<std::is_integral_v<Number> && !std::is_same_v<Number, char> &&
                                 !std::is_same_v<Number, bool>,
                             int> = 0>
  output_stream& operator<<(Number number) {
    return std::is_signed_v<Number> ? write_signed(static_cast<long long>(number))
                                    : write_unsigned(static_cast<unsigned long long>(number));
  }

  // Pieces (texts, characters and the like) end to end, as one: room for them all
  // is looked for once, not before each. A line of a long list is written so.
  template <class... Pieces>
  output_stream& write(const Pieces&... pieces) {
    const size_t size = (output_piece_size(pieces) + ...);
    if (size > static_cast<size_t>(end_ - next_)) return (*this << ... << pieces);
    char* at = next_;
    ((at = put_output_piece(at, pieces)), ...);
    next_ = at;
    return *this;
  }

  // Hands what is buffered to the implementation.
  void flush_buffer() {
    if (next_ == begin_) return;
    const size_t size = static_cast<size_t>(next_ - begin_);
    next_ = begin_;
    write_out(begin_, size);
  }

 protected:
  output_stream() = default;
  virtual ~output_stream() = default;
  // The buffer a writer fills; none at all writes each piece straight through.
  void set_buffer(char* begin, size_t size) {
    begin_ = next_ = begin;
    end_ = begin + size;
  }
  // Takes `size` bytes: the buffered ones, or a piece longer than the buffer. A
  // failure is the implementation's to keep and tell (a file tells at its close).
  virtual void write_out(const char* data, size_t size) = 0;

 private:
  output_stream& write_long(std::string_view text);
  output_stream& write_signed(long long number);
  output_stream& write_unsigned(unsigned long long number);

  char* begin_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// Collects everything written in a string, as the in-memory files and the tests
// need.
class string_output : public output_stream {
 public:
  string_output() = default;
  const std::string& str() const { return text_; }
  // What was collected, leaving none.
  std::string take() {
    std::string text;
    text.swap(text_);
    return text;
  }

 private:
  void write_out(const char* data, size_t size) override { text_.append(data, size); }
  std::string text_;
};

#endif  // KELP_PLATFORM_OUTPUT_STREAM_H_
