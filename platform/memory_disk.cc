/*
 * Plays a file system on a map from path to entry. The overridden operations log themselves first,
 * so refused calls show in the log too, while the add and look-up helpers leave no trace there.
 * Opening a file for writing creates or empties its entry at once, but the text written gathers in
 * a buffer and reaches the entry only at close.
 */
#include "memory_disk.h"

#include <sstream>

namespace {

// Points at the content inside the map's entry. Map nodes stay in place when others come and go,
// but this entry must not be removed or renamed before close.
struct memory_output_file : output_file {
  // The buffer starts with the old content; without the app flag, writes would begin at position 0
  // and overwrite it.
  memory_output_file(std::string* target, std::string initial, bool full)
      : target_(target), full_(full), buffer_(std::move(initial), std::ios::out | std::ios::app) {}
  std::ostream& stream() override { return buffer_; }
  bool close() override {
    // A full disk keeps what was there before the writes that did not fit.
    if (full_) return false;
    *target_ = buffer_.str();
    return !buffer_.fail();
  }

 private:
  std::string* target_;
  bool full_;
  std::ostringstream buffer_;
};

}  // namespace

// Replaces whatever the path held and asks for no parent, so a test can set up entries in any
// order.
void memory_disk::add_file(const std::string& path, const std::string& content) {
  entries[path] = entry{false, content};
}

void memory_disk::add_directory(const std::string& path) { entries[path] = entry{true, ""}; }

bool memory_disk::is_file(const std::string& path) const {
  auto it = entries.find(path);
  return it != entries.end() && !it->second.directory;
}

std::string memory_disk::content(const std::string& path) const {
  auto it = entries.find(path);
  return it == entries.end() ? std::string() : it->second.content;
}

// A bare name or one directly under the root needs no entry for its parent. Otherwise the parent
// must have been added: "/a/b" looks up "/a", and "C:\\x" looks up "C:".
bool memory_disk::parent_is_directory(const std::string& path) const {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos || slash == 0) return true;
  auto it = entries.find(path.substr(0, slash));
  return it != entries.end() && it->second.directory;
}

bool memory_disk::is_directory(const std::string& path) {
  log.push_back("is_directory " + path);
  auto it = entries.find(path);
  return it != entries.end() && it->second.directory;
}

bool memory_disk::exists(const std::string& path) {
  log.push_back("exists " + path);
  return entries.count(path) != 0;
}

bool memory_disk::remove_file(const std::string& path) {
  log.push_back("remove_file " + path);
  if (!is_file(path)) return false;
  entries.erase(path);
  return true;
}

bool memory_disk::rename_file(const std::string& from, const std::string& to) {
  log.push_back("rename_file " + from + " " + to);
  auto it = entries.find(from);
  // Never replaces: a taken target fails, and so does a rename of a path to itself.
  if (it == entries.end() || entries.count(to) != 0 || !parent_is_directory(to)) return false;
  // Copied out first, because the erase destroys the entry the iterator points at.
  entry moved = it->second;
  entries.erase(it);
  entries[to] = moved;
  return true;
}

bool memory_disk::make_directory(const std::string& path) {
  log.push_back("make_directory " + path);
  // Makes one level only, and an existing path of either kind is a failure.
  if (entries.count(path) != 0 || !parent_is_directory(path)) return false;
  add_directory(path);
  return true;
}

// No links here: the request is logged and refused.
bool memory_disk::create_symlink(const std::string& target, const std::string& link, bool) {
  log.push_back("create_symlink " + target + " " + link);
  return false;
}

std::unique_ptr<std::istream> memory_disk::open_read(const std::string& path) {
  log.push_back("open_read " + path);
  if (!is_file(path)) return nullptr;
  // The stream holds its own copy, so later writes to the file do not change a reading under way.
  return std::make_unique<std::istringstream>(entries[path].content);
}

std::unique_ptr<output_file> memory_disk::open_write(const std::string& path, bool append) {
  log.push_back(std::string(append ? "open_append " : "open_write ") + path);
  auto it = entries.find(path);
  // An existing path must be a file; a new one needs its parent directory.
  if (it != entries.end() ? it->second.directory : !parent_is_directory(path)) return nullptr;
  entry& file = entries[path];
  // Happens at the open, so a full file holding "abc" ends empty after a plain open and keeps
  // "abc" after an append.
  if (!append) file.content.clear();
  return std::make_unique<memory_output_file>(&file.content, file.content, full.count(path) != 0);
}
