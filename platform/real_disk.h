// The operating system itself, behind the converter's disk and symlink-tool's links.
#ifndef KELP_PLATFORM_REAL_DISK_H_
#define KELP_PLATFORM_REAL_DISK_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk_interface.h"
#include "platform/link_maker.h"

// The call a real disk creates symbolic links with on Windows, in the shape of
// CreateSymbolicLinkW: a test passes a recording one (wine's own creates nothing).
// Never called elsewhere.
using symlink_call = unsigned char (*)(const wchar_t* link, const wchar_t* target,
                                       unsigned long flags);

// The operating system itself.
struct real_disk : disk_interface, link_maker {
  real_disk() = default;
  explicit real_disk(symlink_call create_link) : create_link_(create_link) {}
  file_status stat(const std::string& path, bool follow) override;
  bool writable(const std::string& path) override;
  std::optional<std::string> resolve_links(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool remove_directory(const std::string& path) override;
  std::optional<std::vector<std::string>> list_directory(const std::string& path) override;
  lock_attempt try_lock_directory(const std::string& path) override;
  lock_attempt look_lock_directory(const std::string& path) override;
  move_result move_no_replace(const std::string& from, const std::string& to) override;
  bool replace_file(const std::string& from, const std::string& to) override;
  bool make_directory(const std::string& path) override;
  bool create_symlink(const std::string& target, const std::string& link, bool directory,
                      std::string& reason) override;
  std::unique_ptr<input_file> open_read(const std::string& path) override;
  std::unique_ptr<output_file> open_write(const std::string& path) override;
  created create_new(const std::string& path, const std::string& like) override;
  created create_private(const std::string& path) override;
  own_file open_own_file(const std::string& path) override;
  bool writes_crlf() const override;
  bool flush_directory(const std::string& path) override;

 private:
  symlink_call create_link_ = nullptr;  // none: the system's own
};

#endif  // KELP_PLATFORM_REAL_DISK_H_
