// What the programs ask of the operating system, behind one small interface so
// that the conversion logic runs unchanged on Windows, on POSIX and in memory.
#ifndef KELP_PLATFORM_DISK_INTERFACE_H_
#define KELP_PLATFORM_DISK_INTERFACE_H_

#include <istream>
#include <memory>
#include <ostream>
#include <string>

// A file opened for writing as text: every '\n' written to stream() becomes one
// line end of the platform's text files.
struct output_file {
  virtual ~output_file() = default;
  virtual std::ostream& stream() = 0;
  // Flushes and closes. False when any write or the close itself failed: buffered
  // streams report a full disk only here.
  virtual bool close() = 0;
};

struct disk_interface {
  virtual ~disk_interface() = default;

  // True when the path names an existing directory.
  virtual bool is_directory(const std::string& path) = 0;
  // True when the path names anything at all.
  virtual bool exists(const std::string& path) = 0;
  virtual bool remove_file(const std::string& path) = 0;
  // Fails, as on Windows, when `to` exists and cannot be replaced.
  virtual bool rename_file(const std::string& from, const std::string& to) = 0;
  // Makes one directory; its parent must exist.
  virtual bool make_directory(const std::string& path) = 0;
  virtual bool create_symlink(const std::string& target, const std::string& link,
                              bool directory) = 0;

  // The file's bytes exactly as stored (readers fold CRLF themselves, the same way
  // on every platform); null when it cannot be opened.
  virtual std::unique_ptr<std::istream> open_read(const std::string& path) = 0;
  // Creates or truncates the file, or appends to it; null when it cannot be opened.
  virtual std::unique_ptr<output_file> open_write(const std::string& path, bool append) = 0;
};

// The operating system itself.
struct real_disk : disk_interface {
  bool is_directory(const std::string& path) override;
  bool exists(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool make_directory(const std::string& path) override;
  bool create_symlink(const std::string& target, const std::string& link, bool directory) override;
  std::unique_ptr<std::istream> open_read(const std::string& path) override;
  std::unique_ptr<output_file> open_write(const std::string& path, bool append) override;
};

#endif  // KELP_PLATFORM_DISK_INTERFACE_H_
