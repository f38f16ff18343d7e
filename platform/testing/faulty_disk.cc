/*
 * Gives each operation that can fail a number and a record, so that a test can choose one by
 * number or by text. The choice is made in fails(); the disk's methods ask it and then either call
 * the inner disk or report a failure. Output files are wrapped, and their write, flush and close
 * come back to the same fails(), so one sequence of numbers covers the disk and its open files.
 */
#include "platform/testing/faulty_disk.h"

#include <sstream>

namespace {

// Keeps no byte, as a full disk does; like the real files, it says so only at the
// flush or the close.
struct full_stream : output_stream {
  void write_out(const char*, size_t) override {}
};

// Reads nothing and reports an I/O error, as a failing disk does.
struct failing_input_file : input_file {
  std::istream& stream() override { return stream_; }
  bool failed() const override { return true; }

 private:
  std::istringstream stream_;
};

// Holds a reference to the disk, which must outlive the file.
struct faulty_output_file : output_file {
  faulty_output_file(faulty_disk& disk, std::string path, std::unique_ptr<output_file> inner)
      : disk_(disk), path_(std::move(path)), inner_(std::move(inner)) {}

  // The first call settles the whole opening: it records one write and picks the stream that later
  // calls return too. A file whose stream is never asked for records no write.
  output_stream& stream() override {
    if (!write_counted_) {
      write_counted_ = true;
      // fails() stands first so that the write takes its number on a full disk too.
      write_fails_ = disk_.fails("write", path_) || disk_.full;
    }
    return write_fails_ ? full_stream_ : inner_->stream();
  }

  bool flush_to_disk() override {
    // The inner flush comes before the choice, so it has been done even when the answer is false
    // or before_operation throws at this step.
    bool flushed = inner_->flush_to_disk();
    if (disk_.fails("flush", path_)) return false;
    return flushed && !write_fails_;
  }

  bool close() override {
    bool closed = inner_->close();
    if (disk_.fails("close", path_)) return false;
    return closed && !write_fails_;
  }

 private:
  faulty_disk& disk_;
  std::string path_;
  std::unique_ptr<output_file> inner_;
  full_stream full_stream_;
  bool write_counted_ = false;
  bool write_fails_ = false;
};

}  // namespace

bool faulty_disk::fails(const std::string& kind, const std::string& path) {
  if (before_operation) before_operation(operations.size() + 1);
  operations.push_back(kind + " " + path);
  // A prefix test that can succeed only once: "flush" also matches "flush_directory /d", while
  // "flush " with its blank does not. An empty text would match everything, hence the guard.
  if (!failed_first_ && !fail_first_starting.empty() &&
      operations.back().rfind(fail_first_starting, 0) == 0)
    return failed_first_ = true;
  // The operation is already recorded, so size() is its own number: after two earlier ones it is
  // 3, as before_operation was told.
  return fail_at.count(static_cast<int>(operations.size())) != 0;
}

bool faulty_disk::remove_file(const std::string& path) {
  return !fails("remove_file", path) && inner_.remove_file(path);
}

move_result faulty_disk::move_no_replace(const std::string& from, const std::string& to) {
  if (fails("move_no_replace", from + "\t" + to)) return move_result::failed;
  return inner_.move_no_replace(from, to);
}

bool faulty_disk::replace_file(const std::string& from, const std::string& to) {
  return !fails("replace_file", from + "\t" + to) && inner_.replace_file(from, to);
}

bool faulty_disk::remove_directory(const std::string& path) {
  return !fails("remove_directory", path) && inner_.remove_directory(path);
}

bool faulty_disk::make_directory(const std::string& path) {
  return !fails("make_directory", path) && inner_.make_directory(path);
}

std::unique_ptr<input_file> faulty_disk::open_read(const std::string& path) {
  if (fails("open_read", path)) return nullptr;
  auto inner = inner_.open_read(path);
  if (!inner) return nullptr;
  // A successful opening takes two numbers, open_read and then read; a missing file takes only the
  // first.
  if (fails("read", path) || unreadable.count(path) != 0)
    return std::make_unique<failing_input_file>();
  return inner;
}

std::unique_ptr<output_file> faulty_disk::wrap(const std::string& path,
                                               std::unique_ptr<output_file> inner) {
  if (!inner) return nullptr;
  return std::make_unique<faulty_output_file>(*this, path, std::move(inner));
}

std::unique_ptr<output_file> faulty_disk::open_write(const std::string& path) {
  if (fails("open_write", path)) return nullptr;
  return wrap(path, inner_.open_write(path));
}

disk_interface::created faulty_disk::create_new(const std::string& path, const std::string& like) {
  if (fails("create_new", path)) return {nullptr, create_failure::disk_failure, {}};
  created result = inner_.create_new(path, like);
  result.file = wrap(path, std::move(result.file));
  return result;
}

disk_interface::created faulty_disk::create_private(const std::string& path) {
  if (fails("create_new", path)) return {nullptr, create_failure::disk_failure, {}};
  created result = inner_.create_private(path);
  result.file = wrap(path, std::move(result.file));
  return result;
}

disk_interface::own_file faulty_disk::open_own_file(const std::string& path) {
  // The inner disk answers first here: a file it does not open takes no number.
  own_file own = inner_.open_own_file(path);
  if (own.status != own_file_status::opened) return own;
  if (fails("open_read", path)) return {nullptr, own_file_status::refused};
  if (fails("read", path) || unreadable.count(path) != 0)
    own.file = std::make_unique<failing_input_file>();
  return own;
}
