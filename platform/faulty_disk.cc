/*
 * Puts chosen failures between a program and another disk. An operation goes first through fails,
 * which records it and tells whether its turn to fail has come; only if not does the call reach
 * the inner disk. A file opened for writing is wrapped, so that its writes and its close are
 * numbered in the same list as the disk's own operations.
 */
#include "faulty_disk.h"

#include <streambuf>

namespace {

// Takes no byte, as a full disk does.
struct full_buffer : std::streambuf {
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// All writes of one opening count once, when the stream is first asked for. Opening, writing and
// closing "a" records "open_write a", "write a", "close a": if the second fails, the stream takes
// nothing and close, still recorded as the third, returns false. The disk must outlive this file.
struct faulty_output_file : output_file {
  faulty_output_file(faulty_disk& disk, std::string path, std::unique_ptr<output_file> inner)
      : disk_(disk), path_(std::move(path)), inner_(std::move(inner)), full_stream_(&full_) {}

  std::ostream& stream() override {
    if (!write_counted_) {
      write_counted_ = true;
      write_fails_ = disk_.fails("write", path_);
    }
    return write_fails_ ? full_stream_ : inner_->stream();
  }

  bool close() override {
    // Closed before the fault is looked up, so even a close made to fail has ended the inner file.
    bool closed = inner_->close();
    if (disk_.fails("close", path_)) return false;
    return closed && !write_fails_;
  }

 private:
  faulty_disk& disk_;
  std::string path_;
  std::unique_ptr<output_file> inner_;
  // Declared before full_stream_, which points at it and must be destroyed first.
  full_buffer full_;
  std::ostream full_stream_;
  bool write_counted_ = false;
  bool write_fails_ = false;
};

}  // namespace

bool faulty_disk::fails(const std::string& kind, const std::string& path) {
  // Recorded before the comparison, so the list's size is this operation's own 1-based number.
  operations.push_back(kind + " " + path);
  return static_cast<int>(operations.size()) == fail_at;
}

bool faulty_disk::remove_file(const std::string& path) {
  return !fails("remove_file", path) && inner_.remove_file(path);
}

bool faulty_disk::rename_file(const std::string& from, const std::string& to) {
  return !fails("rename_file", from) && inner_.rename_file(from, to);
}

bool faulty_disk::make_directory(const std::string& path) {
  return !fails("make_directory", path) && inner_.make_directory(path);
}

bool faulty_disk::create_symlink(const std::string& target, const std::string& link,
                                 bool directory) {
  return !fails("create_symlink", link) && inner_.create_symlink(target, link, directory);
}

std::unique_ptr<std::istream> faulty_disk::open_read(const std::string& path) {
  if (fails("open_read", path)) return nullptr;
  return inner_.open_read(path);
}

std::unique_ptr<output_file> faulty_disk::open_write(const std::string& path, bool append) {
  if (fails(append ? "open_append" : "open_write", path)) return nullptr;
  auto inner = inner_.open_write(path, append);
  // A refusal by the inner disk leaves the opening recorded, but no write or close follows it.
  if (!inner) return nullptr;
  return std::make_unique<faulty_output_file>(*this, path, std::move(inner));
}
