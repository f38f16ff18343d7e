// A disk for fault-injection tests: passes every call to another disk, records the
// operations that can fail, and makes one chosen operation fail.
#ifndef KELP_PLATFORM_FAULTY_DISK_H_
#define KELP_PLATFORM_FAULTY_DISK_H_

#include <string>
#include <vector>

#include "disk_interface.h"

struct faulty_disk : disk_interface {
  explicit faulty_disk(disk_interface& inner) : inner_(inner) {}

  // The 1-based number of the operation to fail; 0 fails none.
  int fail_at = 0;
  // Each operation that can fail, in order, as "kind path". The kinds: open_read,
  // open_write, open_append, write (all the writes of one opening), close,
  // remove_file, rename_file, make_directory, create_symlink.
  std::vector<std::string> operations;

  bool is_directory(const std::string& path) override { return inner_.is_directory(path); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool remove_file(const std::string& path) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool make_directory(const std::string& path) override;
  bool create_symlink(const std::string& target, const std::string& link, bool directory) override;
  std::unique_ptr<std::istream> open_read(const std::string& path) override;
  std::unique_ptr<output_file> open_write(const std::string& path, bool append) override;

  // Records an operation; true when it is the one to fail.
  bool fails(const std::string& kind, const std::string& path);

 private:
  disk_interface& inner_;
};

#endif  // KELP_PLATFORM_FAULTY_DISK_H_
