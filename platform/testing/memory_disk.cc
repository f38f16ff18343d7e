/*
 * Keeps a whole disk in one ordered map from path to entry, with no tree: what a directory holds
 * is found by scanning the names that begin with its path and a separator. Calls that follow links
 * go through last_target, and those that make or remove names mostly ask parent_is_directory
 * first. Readers get a copy of a file's bytes, while writers point into the entry itself, so an
 * entry must stay in the map as long as its writer is in use. Entries keep their address and id
 * when moved. The clock and the id counter are shared by all the disks of the process.
 */
#include "platform/testing/memory_disk.h"

#include <algorithm>
#include <atomic>
#include <sstream>

#include "platform/native_path.h"

namespace {

struct memory_input_file : input_file {
  // Owns a copy, so writes made after the opening do not show up in this reader.
  explicit memory_input_file(std::string content) : stream_(std::move(content)) {}
  std::istream& stream() override { return stream_; }
  bool failed() const override { return false; }

 private:
  std::istringstream stream_;
};

// A clock that moves on at every write, so that a file written later has a later
// time, as on a real disk.
std::int64_t next_tick() {
  // The first tick is 1, so a file put in by add_file, whose time stays 0 until it is opened for
  // writing, is older than any written one.
  static std::atomic<std::int64_t> clock{1};
  return clock++;
}

// Collects the bytes and hands them over at the flush or the close.
struct memory_output_file : output_file {
  // Both pointers lead into the disk and are not owned; modified is null for a device, which keeps
  // no time.
  memory_output_file(std::string* target, std::int64_t* modified)
      : target_(target), modified_(modified) {}
  output_stream& stream() override { return written_; }
  bool flush_to_disk() override {
    // close() comes through here again after a flush, so take() has to leave the stream empty, or
    // the same bytes would be appended twice. With nothing new to hand over, the time stays as it
    // was.
    std::string bytes = written_.take();
    if (!bytes.empty() && modified_) *modified_ = next_tick();
    target_->append(bytes);
    return true;
  }
  bool close() override { return flush_to_disk(); }

 private:
  std::string* target_;
  std::int64_t* modified_;
  string_output written_;
};

// Maps a byte to the value it is compared by. Under Windows rules "C\\A" and "c/a" both become
// "c/a"; only the ASCII letters are folded. The result is unsigned so that bytes above 127 sort
// after ASCII whether or not char is signed.
unsigned char fold(char c, bool windows) {
  if (!windows) return static_cast<unsigned char>(c);
  if (c == '\\') return '/';
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  return static_cast<unsigned char>(c);
}

}  // namespace

bool memory_disk::is_absolute(const std::string& path) const {
  if (rules_ == path_rules::posix) return !path.empty() && path[0] == '/';
  return !path.empty() &&
         (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// Replaces whatever was at the path and overwrites any id in e. The reference stays good while
// other entries come and go.
memory_disk::entry& memory_disk::make(const std::string& path, entry e) {
  // Unique across every disk of the process: tests copy one disk's entries into
  // another, and a new file must never take the identity of a copied one, as on a
  // real disk a file that is still there keeps its inode number.
  static std::atomic<unsigned long> next_id{1};
  e.id = next_id++;
  return entries[path] = e;
}

bool memory_disk::path_order::operator()(const std::string& a, const std::string& b) const {
  // Compares from the left, byte by byte, so names with the same prefix stand next to each other.
  // The scans in move_no_replace, remove_directory and list_directory depend on that.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    return fold(x, windows) < fold(y, windows);
  });
}

// The add functions set a scene directly: they log nothing, ask for no parent and replace an entry
// that is already there.
void memory_disk::add_file(const std::string& path, const std::string& content) {
  make(path, entry{entry_type::file, content});
}

void memory_disk::add_directory(const std::string& path) {
  make(path, entry{entry_type::directory, ""});
}

void memory_disk::add_link(const std::string& path, const std::string& target) {
  make(path, entry{entry_type::link, target});
}

void memory_disk::add_device(const std::string& path) { make(path, entry{entry_type::device, ""}); }

// Looks at the entry itself, so a link to a file is not a file here.
bool memory_disk::is_file(const std::string& path) const {
  auto it = entries.find(path);
  return it != entries.end() && it->second.type == entry_type::file;
}

// Does not follow links either: for a link this is the text of its target.
std::string memory_disk::content(const std::string& path) const {
  auto it = entries.find(path);
  return it == entries.end() ? std::string() : it->second.content;
}

bool memory_disk::parent_is_directory(const std::string& path) const {
  size_t length = directory_part_length(path, rules_);
  // The length counts the separator: "/d/a" gives 3 and the parent "/d". A bare name or a name
  // right under the root needs no entry for its parent.
  if (length <= 1) return true;
  const entry* parent = followed(path.substr(0, length - 1));
  // A read-only directory stands in for one this user may not write: no name is
  // made or removed in it.
  return parent != nullptr && parent->type == entry_type::directory && !parent->read_only;
}

std::optional<std::string> memory_disk::last_target(const std::string& path) const {
  std::string current = path;
  // Up to 39 links in a row are followed; a chain of 40 is given up as a loop. A missing name ends
  // the chain and is returned, so a dangling link yields the path it points to.
  for (int hops = 0; hops < 40; ++hops) {
    auto it = entries.find(current);
    if (it == entries.end() || it->second.type != entry_type::link) return current;
    const std::string& target = it->second.content;
    // A relative target is joined to the directory of the link, not of the path first asked for:
    // "s/f" in the link "/c/l" becomes "/c/s/f".
    current = is_absolute(target)
                  ? target
                  : current.substr(0, directory_part_length(current, rules_)) + target;
  }
  return std::nullopt;
}

const memory_disk::entry* memory_disk::followed(const std::string& path) const {
  std::optional<std::string> target = last_target(path);
  if (!target) return nullptr;
  auto it = entries.find(*target);
  return it == entries.end() ? nullptr : &it->second;
}

// The work is done in look_at, which logs nothing, so stat and writable each leave a single line
// of their own.
file_status memory_disk::stat(const std::string& path, bool follow) {
  log.push_back("stat " + path);
  bool writable;
  return look_at(path, follow, writable);
}

bool memory_disk::writable(const std::string& path) {
  log.push_back("writable " + path);
  bool writable;
  look_at(path, true, writable);
  return writable;
}

file_status memory_disk::look_at(const std::string& path, bool follow, bool& writable) const {
  file_status status;
  writable = false;
  // A directory part as the helpers form it ("/d/", "/d/./", "."): the directory itself.
  std::string name = path;
  const auto separator = [&](char c) {
    return c == '/' || (rules_ == path_rules::windows && c == '\\');
  };
  // Taking off one ending can uncover the other, hence the loop: "/d/./" becomes "/d/." and then
  // "/d". The size checks keep "/" from becoming empty.
  for (;;) {
    if (name.size() > 1 && separator(name.back()))
      name.pop_back();
    else if (name.size() > 2 && name.back() == '.' && separator(name[name.size() - 2]))
      name.resize(name.size() - 2);
    else
      break;
  }
  // These two are there without an entry. Their ids begin with 0 where those of entries begin with
  // 2, so they never equal an entry's.
  if (name == "." || name == "/") {
    status.kind = file_kind::directory;
    status.id = {0, name == "/" ? 0u : 1u};
    writable = true;
    return status;
  }
  const entry* e = nullptr;
  if (follow) {
    e = followed(name);
  } else {
    auto it = entries.find(name);
    if (it != entries.end()) e = &it->second;
  }
  // A missing name, and when following also a dangling link or a loop, gets the untouched status
  // and is not writable.
  if (e == nullptr) return status;
  switch (e->type) {
    case entry_type::file:
      status.kind = file_kind::regular;
      break;
    case entry_type::directory:
      status.kind = file_kind::directory;
      break;
    case entry_type::link:
      status.kind = file_kind::link;
      break;
    case entry_type::device:
      status.kind = file_kind::other;
      break;
  }
  // The same pair that create_new returns, so a caller can tell whether a name still stands for
  // the file it made.
  status.id = {2, e->id};
  if (e->type == entry_type::file) {
    status.size = e->content.size();
    status.modified = status.changed = e->modified;
  }
  writable = e->type != entry_type::link && !e->read_only;
  status.owned = !e->foreign;
  return status;
}

// Logs nothing, so open_write can use it and still leave one line.
std::optional<std::string> memory_disk::resolve_links(const std::string& path) {
  return last_target(path);
}

bool memory_disk::remove_file(const std::string& path) {
  log.push_back("remove_file " + path);
  auto it = entries.find(path);
  // A link is removed itself, whatever it points to.
  if (it == entries.end() || it->second.type == entry_type::directory || !parent_is_directory(path))
    return false;
  entries.erase(it);
  return true;
}

// Both moves are all or nothing, as a rename is: every new key is made before any
// entry is touched, and entries are moved as nodes, which allocates nothing.
move_result memory_disk::move_no_replace(const std::string& from, const std::string& to) {
  log.push_back("move_no_replace " + from + " " + to);
  auto it = entries.find(from);
  if (it == entries.end()) return move_result::missing;
  if (!parent_is_directory(to) || !parent_is_directory(from)) return move_result::failed;
  if (entries.count(to) != 0) return move_result::name_taken;
  // A directory takes what is inside it along.
  std::vector<std::pair<decltype(it), std::string>> moves = {{it, to}};
  const std::string prefix = from + "/";
  // Starts at the first name not before "/d/" and stops at the first without that prefix. Neither
  // side being less means equal under the path rules, so on Windows case and the kind of separator
  // do not matter. Moving "/d" to "/e" turns "/d/a" into "/e" plus "/a".
  for (auto child = entries.lower_bound(prefix); child != entries.end(); ++child) {
    const std::string& name = child->first;
    if (name.size() < prefix.size() || entries.key_comp()(name.substr(0, prefix.size()), prefix) ||
        entries.key_comp()(prefix, name.substr(0, prefix.size())))
      break;
    moves.emplace_back(child, to + name.substr(from.size()));
  }
  std::vector<decltype(entries)::node_type> nodes;
  // The room is made before the first extract: a push_back that had to grow could throw while
  // entries are out of the map.
  nodes.reserve(moves.size());
  for (auto& [entry_at, key] : moves) {
    nodes.push_back(entries.extract(entry_at));
    nodes.back().key() = std::move(key);
  }
  for (auto& node : nodes) entries.insert(std::move(node));
  return move_result::moved;
}

bool memory_disk::replace_file(const std::string& from, const std::string& to) {
  log.push_back("replace_file " + from + " " + to);
  auto it = entries.find(from);
  if (it == entries.end() || it->second.type == entry_type::directory || !parent_is_directory(to) ||
      !parent_is_directory(from))
    return false;
  auto there = entries.find(to);
  if (there != entries.end() && there->second.type == entry_type::directory) return false;
  // Copied before anything is erased, since the copy may throw.
  std::string key = to;
  // Inserting a node does not overwrite an equal key, so the old entry has to go first.
  if (there != entries.end()) entries.erase(there);
  auto node = entries.extract(it);
  node.key() = std::move(key);
  entries.insert(std::move(node));
  return true;
}

bool memory_disk::remove_directory(const std::string& path) {
  log.push_back("remove_directory " + path);
  auto it = entries.find(path);
  if (it == entries.end() || it->second.type != entry_type::directory) return false;
  const std::string prefix = path + "/";
  // Names with one prefix stand together, so the first name not before "/d/" tells whether
  // something is inside.
  auto child = entries.lower_bound(prefix);
  if (child != entries.end() && child->first.size() > prefix.size()) {
    const std::string start = child->first.substr(0, prefix.size());
    if (!entries.key_comp()(start, prefix) && !entries.key_comp()(prefix, start))
      return false;  // not empty
  }
  entries.erase(it);
  return true;
}

std::optional<std::vector<std::string>> memory_disk::list_directory(const std::string& path) {
  log.push_back("list_directory " + path);
  const entry* dir = followed(path);
  // No list at all for a missing name or a file; an empty directory gives an empty list.
  if (dir == nullptr || dir->type != entry_type::directory) return std::nullopt;
  std::vector<std::string> names;
  const std::string prefix = path + "/";
  for (auto it = entries.lower_bound(prefix); it != entries.end(); ++it) {
    if (it->first.size() <= prefix.size()) break;
    const std::string start = it->first.substr(0, prefix.size());
    if (entries.key_comp()(start, prefix) || entries.key_comp()(prefix, start)) break;
    const std::string rest = it->first.substr(prefix.size());
    // Keeps direct children only: in "/c", "s" has no directory part and is listed, while "s/f"
    // lies deeper and is skipped.
    if (directory_part_length(rest, rules_) == 0) names.push_back(rest);
  }
  return names;
}

namespace {

// Holding the lock means having the path in the disk's set; the destructor takes it out again, so
// the disk must outlive the lock.
struct memory_lock : directory_lock {
  memory_lock(std::set<std::string>& locked, std::string path)
      : locked_(locked), path_(std::move(path)) {}
  ~memory_lock() override { locked_.erase(path_); }
  std::set<std::string>& locked_;
  std::string path_;
};

}  // namespace

disk_interface::lock_attempt memory_disk::try_lock_directory(const std::string& path) {
  log.push_back("try_lock_directory " + path);
  lock_attempt attempt;
  const entry* dir = followed(path);
  if (dir == nullptr || dir->type != entry_type::directory) {
    attempt.status = lock_status::no_directory;
  } else if (!keeps_locks) {
    attempt.status = lock_status::unsupported;
  } else if (locked.count(path) != 0) {
    attempt.status = lock_status::held;
    attempt.holder = lock_holder;
  } else {
    // The lock object is made before the path is entered: if making it threw after the insert, the
    // directory would stay locked with no one to release it.
    attempt.lock = std::make_unique<memory_lock>(locked, path);
    locked.insert(path);
    attempt.status = lock_status::locked;
  }
  return attempt;
}

bool memory_disk::make_directory(const std::string& path) {
  log.push_back("make_directory " + path);
  if (entries.count(path) != 0 || !parent_is_directory(path)) return false;
  add_directory(path);
  return true;
}

// The target is not checked, so a dangling link can be made. The directory flag shows only in the
// log.
bool memory_disk::create_symlink(const std::string& target, const std::string& link, bool directory,
                                 std::string& reason) {
  log.push_back("create_symlink " + target + " " + link + (directory ? " directory" : " file"));
  if (entries.count(link) != 0 || !parent_is_directory(link)) {
    reason = "File exists or no such directory";
    return false;
  }
  add_link(link, target);
  return true;
}

std::unique_ptr<input_file> memory_disk::open_read(const std::string& path) {
  log.push_back("open_read " + path);
  const entry* e = followed(path);
  if (e == nullptr || e->type == entry_type::directory) return nullptr;
  return std::make_unique<memory_input_file>(e->content);
}

// Leaves the old content in place: open_write has cleared it by now, and create_new comes with a
// fresh entry. The checks on the path are also the callers' part.
std::unique_ptr<output_file> memory_disk::writer_for(const std::string& path) {
  auto it = entries.find(path);
  entry& e = it != entries.end() ? it->second : make(path, entry{});
  if (e.type == entry_type::device) {
    // Holds the output of the latest opening only.
    device_output.clear();
    return std::make_unique<memory_output_file>(&device_output, nullptr);
  }
  e.modified = next_tick();  // opened to be written: truncated or made, now
  return std::make_unique<memory_output_file>(&e.content, &e.modified);
}

std::unique_ptr<output_file> memory_disk::open_write(const std::string& path) {
  log.push_back("open_write " + path);
  const std::string target = resolve_links(path).value_or(path);
  auto it = entries.find(target);
  // An existing file is judged by its own read_only and a new one by its directory, so a file in a
  // read-only directory can be rewritten but not made there.
  if (it != entries.end() ? it->second.type == entry_type::directory || it->second.read_only
                          : !parent_is_directory(target))
    return nullptr;
  if (it != entries.end()) it->second.content.clear();
  return writer_for(target);
}

disk_interface::created memory_disk::create_new(const std::string& path, const std::string& like) {
  log.push_back("create_new " + path);
  created result;
  // Links are not followed, so even a dangling link takes the name.
  if (entries.count(path) != 0) {
    result.failure = create_failure::name_taken;
    return result;
  }
  if (!parent_is_directory(path)) {
    result.failure = create_failure::refused;
    return result;
  }
  // Only a regular file, reached through links if need be, passes on its mode; otherwise the
  // default of 0644 holds.
  const entry* model = like.empty() ? nullptr : followed(like);
  const bool regular = model != nullptr && model->type == entry_type::file;
  const unsigned mode = regular ? model->mode : entry{}.mode;
  entry& e = make(path, entry{});
  e.mode = mode;
  result.id = {2, e.id};
  try {
    result.file = writer_for(path);
  } catch (...) {
    entries.erase(path);  // as the real disks do: no file without its stream
    throw;
  }
  return result;
}

disk_interface::created memory_disk::create_private(const std::string& path) {
  created result = create_new(path, "");
  // Without the check, indexing would make an entry for a name that was refused, or change the
  // mode of the file that already had it.
  if (result.file) entries[path].mode = 0600;
  return result;
}
