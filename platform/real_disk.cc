// The stream half of real_disk, the same on every platform: buffered streams over
// an open file of the system. Unlike the library's file streams they report a read
// error instead of throwing it, create files exclusively and flush them to disk.
#include <algorithm>
#include <cstring>
#include <streambuf>

#include "disk_interface.h"
#include "system_file.h"

namespace {

constexpr size_t buffer_size = 1 << 16;

class system_input : public input_file, private std::streambuf {
 public:
  explicit system_input(system_handle file)
      : file_(file), buffer_(new char[buffer_size]), stream_(this) {}
  ~system_input() override { close_system_file(file_); }
  std::istream& stream() override { return stream_; }
  bool failed() const override { return failed_; }

 private:
  // Reads until `size` bytes came or the file ended; a short count means the end.
  std::streamsize read_fully(char* data, std::streamsize size) {
    std::streamsize done = 0;
    while (done < size && !failed_ && !at_end_) {
      std::ptrdiff_t got = read_system_file(file_, data + done, static_cast<size_t>(size - done));
      if (got < 0) failed_ = true;
      if (got == 0) at_end_ = true;
      if (got > 0) done += got;
    }
    return done;
  }

  int_type underflow() override {
    if (gptr() == egptr()) {
      std::streamsize got = read_fully(buffer_.get(), buffer_size);
      setg(buffer_.get(), buffer_.get(), buffer_.get() + got);
      if (got == 0) return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
  }

  // Large reads go straight into the caller's memory.
  std::streamsize xsgetn(char* data, std::streamsize size) override {
    std::streamsize buffered = std::min<std::streamsize>(size, egptr() - gptr());
    if (buffered > 0) {
      std::memcpy(data, gptr(), static_cast<size_t>(buffered));
      gbump(static_cast<int>(buffered));
    }
    return buffered + read_fully(data + buffered, size - buffered);
  }

  system_handle file_;
  std::unique_ptr<char[]> buffer_;
  std::istream stream_;
  bool failed_ = false;
  bool at_end_ = false;
};

class system_output : public output_file, private std::streambuf {
 public:
  explicit system_output(system_handle file)
      : file_(file), buffer_(new char[buffer_size]), stream_(this) {}
  ~system_output() override {
    if (!closed_) close_system_file(file_);
  }
  std::ostream& stream() override { return stream_; }

  bool flush_to_disk() override {
    if (!drain() || !flush_system_file(file_)) failed_ = true;
    return !failed_;
  }

  bool close() override {
    drain();
    closed_ = true;
    if (!close_system_file(file_)) failed_ = true;
    return !failed_;
  }

 private:
  // Hands the buffered bytes to the system; after a failure, takes none any more.
  bool drain() {
    if (used_ > 0 && !failed_ && !write_system_file(file_, buffer_.get(), used_)) failed_ = true;
    used_ = 0;
    return !failed_;
  }

  bool append_plain(const char* data, size_t size) {
    if (used_ == 0 && size >= buffer_size) {
      if (!failed_ && !write_system_file(file_, data, size)) failed_ = true;
      return !failed_;
    }
    while (size > 0) {
      if (used_ == buffer_size && !drain()) return false;
      size_t piece = std::min(size, buffer_size - used_);
      std::memcpy(buffer_.get() + used_, data, piece);
      used_ += piece;
      data += piece;
      size -= piece;
    }
    return !failed_;
  }

  // Each '\n' becomes the platform's line end.
  bool append(const char* data, size_t size) {
    if (!text_line_end_is_crlf) return append_plain(data, size);
    while (size > 0) {
      const void* found = std::memchr(data, '\n', size);
      size_t line = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
      if (!append_plain(data, line)) return false;
      if (!found) break;
      if (!append_plain("\r\n", 2)) return false;
      data += line + 1;
      size -= line + 1;
    }
    return !failed_;
  }

  // A failed write is kept until the flush or the close, which report it: the
  // stream itself stays good, and takes the rest without effect.
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    append(data, static_cast<size_t>(size));
    return size;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char byte = traits_type::to_char_type(c);
    append(&byte, 1);
    return c;
  }
  int sync() override {
    drain();
    return 0;
  }

  system_handle file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  std::ostream stream_;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace

bool real_disk::writes_crlf() const { return text_line_end_is_crlf; }

std::unique_ptr<input_file> make_system_input(system_handle file) {
  return std::make_unique<system_input>(file);
}

std::unique_ptr<output_file> make_system_output(system_handle file) {
  return std::make_unique<system_output>(file);
}
