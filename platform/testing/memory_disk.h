// An in-memory disk for tests: files, directories, links and devices in a map, no
// OS involved.
#ifndef KELP_PLATFORM_MEMORY_DISK_H_
#define KELP_PLATFORM_MEMORY_DISK_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/disk_interface.h"
#include "platform/link_maker.h"
#include "platform/native_path.h"

struct memory_disk : disk_interface, link_maker {
  // Spells paths as the platform it stands in for: this one's unless told.
  explicit memory_disk(path_rules rules = native_path_rules())
      : entries(path_order{rules == path_rules::windows}), rules_(rules) {}

  enum class entry_type { file, directory, link, device };
  struct entry {
    entry_type type = entry_type::file;
    std::string content;  // a file's bytes; a link's target
    unsigned mode = 0644;
    bool read_only = false;
    bool foreign = false;  // another user's: not the run's own
    unsigned long id = 0;  // set when the entry is made; a move keeps it
    // A file's modification time: a tick of the process's clock at its last write.
    std::int64_t modified = 0;
  };

  // Orders paths as the platform it stands in for names files: on Windows "/" and
  // "\\" are one separator and case does not count, so "colors/Default" and
  // "colors\\default" are one entry, as they are one file there.
  struct path_order {
    bool windows;
    bool operator()(const std::string& a, const std::string& b) const;
  };
  // Keyed by the path as first spelled; the parent of a path is the part before
  // its last separator.
  std::map<std::string, entry, path_order> entries;
  // Every call, in order, as "operation path": lets tests check what was touched.
  std::vector<std::string> log;
  // What was written to devices, which keep nothing.
  std::string device_output;
  // Directories whose lock is held, by this disk's locks or by "another process".
  std::set<std::string> locked;
  // False for a file system that keeps no locks.
  bool keeps_locks = true;
  // Who holds a held lock, as an owner file would tell.
  std::string lock_holder;

  void add_file(const std::string& path, const std::string& content);
  void add_directory(const std::string& path);
  void add_link(const std::string& path, const std::string& target);
  void add_device(const std::string& path);
  bool is_file(const std::string& path) const;
  // The content of a file; empty when there is none.
  std::string content(const std::string& path) const;

  file_status stat(const std::string& path, bool follow) override;
  bool writable(const std::string& path) override;
  std::optional<std::string> resolve_links(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool remove_directory(const std::string& path) override;
  std::optional<std::vector<std::string>> list_directory(const std::string& path) override;
  lock_attempt try_lock_directory(const std::string& path) override;
  bool flush_directory(const std::string& path) override {
    log.push_back("flush_directory " + path);
    return true;
  }
  move_result move_no_replace(const std::string& from, const std::string& to) override;
  bool replace_file(const std::string& from, const std::string& to) override;
  bool make_directory(const std::string& path) override;
  bool create_symlink(const std::string& target, const std::string& link, bool directory,
                      std::string& reason) override;
  std::unique_ptr<input_file> open_read(const std::string& path) override;
  std::unique_ptr<output_file> open_write(const std::string& path) override;
  created create_new(const std::string& path, const std::string& like) override;
  created create_private(const std::string& path) override;

 private:
  // True when the directory of `path` is there and names may be made in it.
  bool parent_is_directory(const std::string& path) const;
  // Where the chain of links at `path` ends; none for a loop.
  std::optional<std::string> last_target(const std::string& path) const;
  // The entry at the end of the links at `path`; null when there is none.
  const entry* followed(const std::string& path) const;
  // What stat tells, and in `writable` whether this user may write it.
  file_status look_at(const std::string& path, bool follow, bool& writable) const;
  std::unique_ptr<output_file> writer_for(const std::string& path);
  entry& make(const std::string& path, entry e);
  bool is_absolute(const std::string& path) const;
  path_rules rules_;
};

#endif  // KELP_PLATFORM_MEMORY_DISK_H_
