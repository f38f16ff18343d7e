// A disk that reads through to another and keeps every change in memory: a run on
// it does everything it would do, and the disk below stays as it was. A preview of
// a run is that run on an overlay, so it can never differ from the run itself.
#ifndef KELP_PLATFORM_OVERLAY_DISK_H_
#define KELP_PLATFORM_OVERLAY_DISK_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/content_digest.h"
#include "platform/disk_interface.h"

// A file the run wrote on the overlay: its bytes as the disk below would hold them
// while they are at most the overlay's kept size; past it only their count and
// digest, so that a preview of a large run costs no more memory than the run.
struct written_text {
  std::string bytes;  // whole, while `whole`
  bool whole = true;
  std::uint64_t size = 0;
  content_digest digest;  // of every byte, once not whole
};

class overlay_disk : public disk_interface {
 public:
  // Files written past `kept_whole` bytes are kept as written_text says.
  explicit overlay_disk(disk_interface& below, size_t kept_whole = SIZE_MAX)
      : below_(below), kept_whole_(kept_whole) {}

  file_status stat(const std::string& path, bool follow) override;
  bool writable(const std::string& path) override;
  std::optional<std::string> resolve_links(const std::string& path) override {
    return below_.resolve_links(path);
  }
  bool remove_file(const std::string& path) override;
  bool remove_directory(const std::string& path) override;
  std::optional<std::vector<std::string>> list_directory(const std::string& path) override;
  lock_attempt try_lock_directory(const std::string& path) override {
    return below_.try_lock_directory(path);
  }
  lock_attempt look_lock_directory(const std::string& path) override {
    return below_.look_lock_directory(path);
  }
  move_result move_no_replace(const std::string& from, const std::string& to) override;
  bool replace_file(const std::string& from, const std::string& to) override;
  bool make_directory(const std::string& path) override;
  std::unique_ptr<input_file> open_read(const std::string& path) override;
  std::unique_ptr<output_file> open_write(const std::string& path) override;
  created create_new(const std::string& path, const std::string& like) override;
  bool writes_crlf() const override { return below_.writes_crlf(); }

  // The real file an old name held that the run moved away, so that a new file at
  // that name replaces nothing of what was there.
  bool moved_away(const std::string& path) const { return moved_away_.count(path) != 0; }
  // What the run wrote at `path`; none when the file there is not the run's. A file
  // not kept whole cannot be opened for reading.
  const written_text* written(const std::string& path) const;

 private:
  struct entry {
    enum class kind { file, directory, removed, real } is = kind::file;
    std::shared_ptr<written_text> content;  // a file the run wrote
    std::string source;                     // a real file the run moved here: its old path
    file_id id;
  };
  // The overlay's own entry for `path`, if it has one.
  const entry* find(const std::string& path) const;
  // What `path` holds now, as an entry to move elsewhere; none when nothing.
  std::optional<entry> take(const std::string& path);
  bool is_directory_now(const std::string& dir);
  // True when names may be made and removed in `dir`, as the disk below would allow.
  bool may_change(const std::string& dir);

  // Paths in the order of their spelling, where on Windows "/" and "\\" are one
  // separator: the run names a scheme file "...\\colors/Name", the undo of its
  // directory "...\\colors", and both must meet the same entries.
  struct spelling_order {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  disk_interface& below_;
  size_t kept_whole_;
  std::map<std::string, entry, spelling_order> entries_;
  std::set<std::string, spelling_order> moved_away_;
  std::uint64_t next_id_ = 1;
};

#endif  // KELP_PLATFORM_OVERLAY_DISK_H_
