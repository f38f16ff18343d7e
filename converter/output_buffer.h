// Collects a writer's output and passes it to the stream in large pieces: one
// stream call per 64 KB instead of one per field keeps a large conversion fast.
#ifndef KELP_CONVERTER_OUTPUT_BUFFER_H_
#define KELP_CONVERTER_OUTPUT_BUFFER_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

// A text to write with a backslash before every backslash and every blank.
struct escaped_text {
  std::string_view text;
};

class output_buffer {
 public:
  explicit output_buffer(std::ostream& out);
  ~output_buffer();
  output_buffer(const output_buffer&) = delete;
  output_buffer& operator=(const output_buffer&) = delete;

  output_buffer& operator<<(std::string_view text);
  output_buffer& operator<<(char c);
  output_buffer& operator<<(std::int32_t number);  // signed decimal
  output_buffer& operator<<(escaped_text value);

  // Hands what was collected to the stream; the stream's state tells of failures.
  void flush();

 private:
  void flush_when_full() {
    if (text_.size() >= capacity) flush();
  }
  static constexpr size_t capacity = 1 << 16;
  std::ostream& out_;
  std::string text_;
};

#endif  // KELP_CONVERTER_OUTPUT_BUFFER_H_
