// The stream half of real_disk, the same on every platform: buffered streams over
// an open file of the system. Unlike the library's file streams they report a read
// error instead of throwing it, create files exclusively and flush them to disk.
#include "platform/real_disk.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <streambuf>

#include "platform/internal/system_file.h"
#include "platform/output_stream.h"

namespace {

constexpr size_t buffer_size = system_stream_buffer;
constexpr size_t first_buffer_size = system_stream_first_buffer;

class system_input : public input_file, private std::streambuf {
 public:
  explicit system_input(system_handle file)
      : file_(file),
        buffer_(new char[first_buffer_size]),
        capacity_(first_buffer_size),
        stream_(this) {}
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
    position_ += done;
    return done;
  }

  // What the stream's in_avail() tells beyond the buffer: the bytes the file holds
  // after those read, so that a reader can plan for its size; 0 where that is not
  // known.
  std::streamsize showmanyc() override {
    if (size_ == unknown_size) size_ = system_file_size(file_);
    return size_ > position_ ? static_cast<std::streamsize>(size_ - position_) : 0;
  }

  int_type underflow() override {
    if (gptr() == egptr()) {
      // Larger after each reading that filled it, where there is memory for it: the
      // buffer is only a speed.
      if (filled_ && capacity_ < buffer_size) {
        if (char* larger = new (std::nothrow) char[2 * capacity_]) {
          buffer_.reset(larger);
          capacity_ *= 2;
        }
      }
      std::streamsize got = read_fully(buffer_.get(), static_cast<std::streamsize>(capacity_));
      filled_ = got == static_cast<std::streamsize>(capacity_);
      setg(buffer_.get(), buffer_.get(), buffer_.get() + got);
      if (got == 0) return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
  }

  // Only back to the start (a reader that looked at the first lines reads the file
  // again through the same open): what the converter needs, and all it is given.
  pos_type seekpos(pos_type position, std::ios_base::openmode) override {
    if (position != pos_type(0) || failed_ || !rewind_system_file(file_))
      return pos_type(off_type(-1));
    setg(buffer_.get(), buffer_.get(), buffer_.get());
    at_end_ = false;
    position_ = 0;
    return position;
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
  size_t capacity_ = 0;
  bool filled_ = false;  // the last reading into the buffer filled it
  std::istream stream_;
  bool failed_ = false;
  bool at_end_ = false;
  static constexpr std::int64_t unknown_size = -2;  // not asked for yet
  std::int64_t size_ = unknown_size;                // -1: the system does not tell it
  std::int64_t position_ = 0;                       // the bytes read from the file
};

// The one buffer between a writer and the file. Where lines end in CRLF, each
// '\n' becomes "\r\n" in place as the buffer is handed over, in the room the
// buffer keeps behind the part that writers fill.
class system_output : public output_file, private output_stream {
 public:
  explicit system_output(system_handle file) : file_(file) { make_buffer(first_buffer_size); }
  ~system_output() override {
    if (!closed_) close_system_file(file_);
  }
  output_stream& stream() override { return *this; }

  bool flush_to_disk() override {
    flush_buffer();
    if (failed_ || !flush_system_file(file_)) failed_ = true;
    return !failed_;
  }

  bool close() override {
    flush_buffer();
    closed_ = true;
    if (!close_system_file(file_)) failed_ = true;
    return !failed_;
  }

 private:
  // Each '\n' of the first `size` buffered bytes becomes "\r\n", from the back;
  // the new size.
  size_t widen_line_ends(size_t size) {
    char* data = buffer_.get();
    const size_t newlines = static_cast<size_t>(std::count(data, data + size, '\n'));
    for (size_t from = size, to = size + newlines; from != to;) {
      data[--to] = data[--from];
      if (data[to] == '\n') data[--to] = '\r';
    }
    return size + newlines;
  }

  // Room for `size` bytes a writer fills, and where lines end in CRLF as many again.
  // Where `grow`ing finds no memory, the buffer stays as it was: it is only a speed,
  // and a write never fails for it.
  void make_buffer(size_t size, bool grow = false) {
    const size_t bytes = text_line_end_is_crlf ? 2 * size : size;
    char* room = grow ? new (std::nothrow) char[bytes] : new char[bytes];
    if (room == nullptr) return;
    buffer_.reset(room);
    capacity_ = size;
    set_buffer(buffer_.get(), size);
  }

  // A failed write is kept until the flush or the close, which report it; after
  // one, the rest is taken without effect.
  void write_out(const char* data, size_t size) override {
    write_through(data, size);
    // A writer that filled the buffer is given a larger one; what it held is written.
    if (size >= capacity_ && capacity_ < buffer_size) make_buffer(2 * capacity_, true);
  }

  void write_through(const char* data, size_t size) {
    if (failed_) return;
    // Every 8 MiB the system starts writing back, so that the flush finds little left.
    written_since_hint_ += size;
    if (written_since_hint_ >= write_back_every) {
      start_write_back(file_);
      written_since_hint_ = 0;
    }
    if (!text_line_end_is_crlf) {
      failed_ = !write_system_file(file_, data, size);
      return;
    }
    // A long piece comes in the buffer's share at a time.
    while (size > 0 && !failed_) {
      const size_t piece = std::min(size, capacity_);
      if (data != buffer_.get()) std::memcpy(buffer_.get(), data, piece);
      failed_ = !write_system_file(file_, buffer_.get(), widen_line_ends(piece));
      data += piece;
      size -= piece;
    }
  }

  static constexpr size_t write_back_every = 8 << 20;

  system_handle file_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;  // of the part writers fill
  size_t written_since_hint_ = 0;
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
