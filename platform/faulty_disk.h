// A disk for fault-injection tests: passes every call to another disk, records the
// operations that can fail, and makes the chosen ones fail.
#ifndef KELP_PLATFORM_FAULTY_DISK_H_
#define KELP_PLATFORM_FAULTY_DISK_H_

#include <set>
#include <string>
#include <vector>

#include "disk_interface.h"

struct faulty_disk : disk_interface {
  explicit faulty_disk(disk_interface& inner) : inner_(inner) {}

  // The 1-based numbers of the operations to fail; empty fails none.
  std::set<int> fail_at;
  // Each operation that can fail, in order, as "kind path". The kinds: open_read,
  // read (all the reads of one opening), create_new, open_write, write (all the
  // writes of one opening), flush, close, move_no_replace and replace_file (with
  // both paths, "from to"), remove_file, make_directory, create_symlink (with the
  // link).
  std::vector<std::string> operations;

  bool is_directory(const std::string& path) override { return inner_.is_directory(path); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool entry_exists(const std::string& path) override { return inner_.entry_exists(path); }
  file_kind kind(const std::string& path) override { return inner_.kind(path); }
  bool writable(const std::string& path) override { return inner_.writable(path); }
  std::optional<std::string> resolve_links(const std::string& path) override {
    return inner_.resolve_links(path);
  }
  bool same_entry(const std::string& a, const std::string& b) override {
    return inner_.same_entry(a, b);
  }
  std::optional<std::string> file_identity(const std::string& path) override {
    return inner_.file_identity(path);
  }
  bool remove_file(const std::string& path) override;
  move_result move_no_replace(const std::string& from, const std::string& to) override;
  bool replace_file(const std::string& from, const std::string& to) override;
  bool make_directory(const std::string& path) override;
  bool create_symlink(const std::string& target, const std::string& link, bool directory,
                      std::string& reason) override;
  std::unique_ptr<input_file> open_read(const std::string& path) override;
  std::unique_ptr<output_file> open_write(const std::string& path) override;
  created create_new(const std::string& path, const std::string& like) override;

  // Records an operation; true when it is one to fail.
  bool fails(const std::string& kind, const std::string& path);

 private:
  std::unique_ptr<output_file> wrap(const std::string& path, std::unique_ptr<output_file> inner);
  disk_interface& inner_;
};

#endif  // KELP_PLATFORM_FAULTY_DISK_H_
