// A disk for fault-injection tests: passes every call to another disk, records the
// operations that can fail, and makes the chosen ones fail.
#ifndef KELP_PLATFORM_FAULTY_DISK_H_
#define KELP_PLATFORM_FAULTY_DISK_H_

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk_interface.h"

struct faulty_disk : disk_interface {
  explicit faulty_disk(disk_interface& inner) : inner_(inner) {}

  // The 1-based numbers of the operations to fail; empty fails none.
  std::set<int> fail_at;
  // Fails the first operation whose text (see `operations`) begins with this.
  std::string fail_first_starting;
  // Each operation that can fail, in order, as "kind path". The kinds: open_read,
  // read (all the reads of one opening), create_new, open_write, write (all the
  // writes of one opening), flush, close, move_no_replace and replace_file (with
  // both paths, "from<TAB>to": a path may hold blanks), remove_file, remove_directory,
  // make_directory and flush_directory. A failing create_new fails as a full disk does.
  std::vector<std::string> operations;
  // Every write fails, as on a full disk: files are still made, and their flush or
  // close reports it.
  bool full = false;
  // Files whose reading fails with an I/O error.
  std::set<std::string> unreadable;
  // Called before each operation that can fail, with its 1-based number: a test
  // may copy the disk there and throw, as a kill would stop the run.
  std::function<void(size_t)> before_operation;

  // Names the system gives no answer for (EIO, EACCES): looked at, missing and unknown.
  std::set<std::string> unanswered;
  // The 1-based numbers of the looks (stat calls) that get no answer, and of those
  // that tell a file's kind but not its identity.
  std::set<size_t> unanswered_looks, unidentified_looks;
  // Names whose kind the system tells but not their identity (on Windows, a file
  // another program holds without sharing it).
  std::set<std::string> unidentified;
  // Every name looked at, in order.
  std::vector<std::string> looked_at;

  file_status stat(const std::string& path, bool follow) override {
    looked_at.push_back(path);
    if (unanswered.count(path) != 0 || unanswered_looks.count(looked_at.size()) != 0) {
      file_status status;
      status.unknown = true;
      return status;
    }
    file_status status = inner_.stat(path, follow);
    if (unidentified.count(path) != 0 || unidentified_looks.count(looked_at.size()) != 0)
      status.identified = false;
    return status;
  }
  // Part of the answer to the look before it, as the run asks it: a name that gets
  // no answer is no name this user may write.
  bool writable(const std::string& path) override {
    return unanswered.count(path) == 0 && inner_.writable(path);
  }
  std::optional<std::string> resolve_links(const std::string& path) override {
    return inner_.resolve_links(path);
  }
  bool remove_file(const std::string& path) override;
  bool remove_directory(const std::string& path) override;
  std::optional<std::vector<std::string>> list_directory(const std::string& path) override {
    return inner_.list_directory(path);
  }
  lock_attempt try_lock_directory(const std::string& path) override {
    return inner_.try_lock_directory(path);
  }
  lock_attempt look_lock_directory(const std::string& path) override {
    return inner_.look_lock_directory(path);
  }
  move_result move_no_replace(const std::string& from, const std::string& to) override;
  bool replace_file(const std::string& from, const std::string& to) override;
  bool make_directory(const std::string& path) override;
  std::unique_ptr<input_file> open_read(const std::string& path) override;
  std::unique_ptr<output_file> open_write(const std::string& path) override;
  created create_new(const std::string& path, const std::string& like) override;
  // Recorded and failed as create_new and open_read are.
  created create_private(const std::string& path) override;
  own_file open_own_file(const std::string& path) override;
  bool writes_crlf() const override { return inner_.writes_crlf(); }
  bool flush_directory(const std::string& path) override {
    return !fails("flush_directory", path) && inner_.flush_directory(path);
  }

  // Records an operation; true when it is one to fail.
  bool fails(const std::string& kind, const std::string& path);

 private:
  std::unique_ptr<output_file> wrap(const std::string& path, std::unique_ptr<output_file> inner);
  disk_interface& inner_;
  bool failed_first_ = false;
};

#endif  // KELP_PLATFORM_FAULTY_DISK_H_
