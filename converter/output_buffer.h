// Collects a writer's output and passes it to the stream in large pieces: one
// stream call per 64 KB instead of one per field keeps a large conversion fast.
#ifndef KELP_CONVERTER_OUTPUT_BUFFER_H_
#define KELP_CONVERTER_OUTPUT_BUFFER_H_

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <string_view>

// A text to write escaped as escape_value escapes it.
struct escaped_text {
  std::string_view text;
};

class output_buffer {
 public:
  explicit output_buffer(std::ostream& out);
  // Hands over the rest, unless an exception is on its way out: then the file is
  // abandoned anyway. The stream may throw (an allocation failure in its buffer),
  // which must reach the caller, hence noexcept(false).
  ~output_buffer() noexcept(false) {
    if (std::uncaught_exceptions() == exceptions_at_start_) flush();
  }
  output_buffer(const output_buffer&) = delete;
  output_buffer& operator=(const output_buffer&) = delete;

  output_buffer& operator<<(std::string_view text) {
    if (text.size() > capacity - used_) return append_long(text);
    if (text.empty()) return *this;  // an empty view may hold no pointer at all
    std::memcpy(data_.get() + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  output_buffer& operator<<(char c) {
    if (used_ == capacity) flush();
    data_[used_++] = c;
    return *this;
  }
  output_buffer& operator<<(std::int32_t number);  // signed decimal
  output_buffer& operator<<(escaped_text value);

  // Hands what was collected to the stream; the stream's state tells of failures.
  void flush();

  // How much is collected before it goes to the stream.
  static constexpr size_t capacity = 1 << 16;

 private:
  output_buffer& append_long(std::string_view text);

  std::ostream& out_;
  std::unique_ptr<char[]> data_;
  size_t used_ = 0;
  int exceptions_at_start_ = std::uncaught_exceptions();
};

#endif  // KELP_CONVERTER_OUTPUT_BUFFER_H_
