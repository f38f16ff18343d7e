// An in-memory disk for tests: files and directories in a map, no OS involved.
#ifndef KELP_PLATFORM_MEMORY_DISK_H_
#define KELP_PLATFORM_MEMORY_DISK_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "disk_interface.h"

struct memory_disk : disk_interface {
  struct entry {
    bool directory = false;
    std::string content;
  };

  // Paths are plain keys; either "/" or "\\" separates a parent from its child.
  std::map<std::string, entry> entries;
  // Every call, in order, as "operation path": lets tests check what was touched.
  std::vector<std::string> log;
  // Files whose writing fails, as on a full disk: they open, and close reports it.
  std::set<std::string> full;

  void add_file(const std::string& path, const std::string& content);
  void add_directory(const std::string& path);
  bool is_file(const std::string& path) const;
  // The content of a file; empty when there is none.
  std::string content(const std::string& path) const;

  bool is_directory(const std::string& path) override;
  bool exists(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool rename_file(const std::string& from, const std::string& to) override;
  bool make_directory(const std::string& path) override;
  bool create_symlink(const std::string& target, const std::string& link, bool directory) override;
  std::unique_ptr<std::istream> open_read(const std::string& path) override;
  std::unique_ptr<output_file> open_write(const std::string& path, bool append) override;

 private:
  bool parent_is_directory(const std::string& path) const;
};

#endif  // KELP_PLATFORM_MEMORY_DISK_H_
