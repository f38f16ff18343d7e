/*
 * Keeps a run's changes as a map from path to entry and asks the disk below about a path the map
 * lacks. An entry says that the run wrote a file, made a directory, removed a name or moved
 * something real there. The calls that change names look first through stat and may_change, which
 * see the run's earlier changes, and only then set entries. Bytes go from the stream of create_new
 * into a written_text shared with the entry, where stat and open_read find them.
 */
#include "platform/overlay_disk.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "platform/native_path.h"

namespace {

// The preview's own device number: no real file has it.
constexpr std::uint64_t overlay_device = ~std::uint64_t{0};

struct string_input : input_file {
  explicit string_input(std::string text) : stream_(std::move(text)) {}
  std::istream& stream() override { return stream_; }
  bool failed() const override { return false; }
  std::istringstream stream_;
};

// Collects what a run writes, as the disk below would hold it; a device written in
// place keeps nothing.
class overlay_stream : public output_stream {
 public:
  // Nothing flushes the buffer on destruction: bytes still in it are lost unless flush_buffer runs
  // first, as overlay_output does in close.
  overlay_stream(std::shared_ptr<written_text> target, bool crlf, size_t kept_whole)
      : target_(std::move(target)), crlf_(crlf), kept_whole_(kept_whole) {
    set_buffer(buffer_, sizeof buffer_);
  }

 private:
  // As the disk below does: each '\n' one line end of the platform's text files.
  void write_out(const char* data, size_t size) override {
    if (!target_) return;
    if (!crlf_) return keep(data, size);
    // "a\nb" is kept as "a", a line end and "b": 3 bytes become 4. A '\r' already before the '\n'
    // stays, giving "\r\r\n".
    for (const char* end = data + size; data != end;) {
      const char* line_end = std::find(data, end, '\n');
      keep(data, static_cast<size_t>(line_end - data));
      if (line_end == end) break;
      keep("\r\n", 2);
      data = line_end + 1;
    }
  }
  void keep(const char* data, size_t size) {
    written_text& t = *target_;
    t.size += size;
    // Exactly kept_whole_ bytes still stay whole. With a limit of 10 and 8 bytes held, a piece of
    // 5 would make 13 and goes to the digest instead.
    if (t.whole && t.bytes.size() + size <= kept_whole_) {
      t.bytes.append(data, size);
      return;
    }
    if (t.whole) {
      // The digest must cover the file from its first byte, so the held bytes go in before the new
      // piece. This happens once, as later pieces find `whole` false. The swap gives the memory
      // back, which clear need not do.
      t.digest.add(t.bytes.data(), t.bytes.size());
      std::string().swap(t.bytes);
      t.whole = false;
    }
    t.digest.add(data, size);
  }

  std::shared_ptr<written_text> target_;
  bool crlf_;
  size_t kept_whole_;
  char buffer_[1 << 16];
};

struct overlay_output : output_file {
  overlay_output(std::shared_ptr<written_text> target, bool crlf, size_t kept_whole)
      : stream_(std::move(target), crlf, kept_whole) {}
  output_stream& stream() override { return stream_; }
  bool flush_to_disk() override {
    stream_.flush_buffer();
    return true;
  }
  bool close() override { return flush_to_disk(); }
  overlay_stream stream_;
};

// A file too large to have been kept: it reads as a failure, never as a text.
struct unkept_input : input_file {
  std::istream& stream() override { return stream_; }
  // The stream is empty, so without this answer a reader would take the file for one of no bytes.
  bool failed() const override { return true; }
  std::istringstream stream_;
};

}  // namespace

namespace {

char separator_as_one(char c) { return windows_path_rules && c == '/' ? '\\' : c; }

bool same_spelling(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return separator_as_one(x) == separator_as_one(y);
         });
}

}  // namespace

bool overlay_disk::spelling_order::operator()(const std::string& a, const std::string& b) const {
  // On Windows "d/x" and "d\\x" are neither before the other, so they are one key in entries_ and
  // moved_away_.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return separator_as_one(x) < separator_as_one(y);
  });
}

const written_text* overlay_disk::written(const std::string& path) const {
  const entry* e = find(path);
  return e != nullptr && e->is == entry::kind::file ? e->content.get() : nullptr;
}

// A removed entry is returned too: null means only that the disk below answers for the path.
const overlay_disk::entry* overlay_disk::find(const std::string& path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

file_status overlay_disk::stat(const std::string& path, bool follow) {
  const entry* e = find(path);
  if (e == nullptr) return below_.stat(path, follow);
  file_status status;
  switch (e->is) {
    case entry::kind::removed:
      return status;
    case entry::kind::real:
      // The disk below still has it at the old name and is asked there; the id that comes back is
      // the real one, unchanged by the move.
      return below_.stat(e->source, follow);
    case entry::kind::file:
      status.kind = file_kind::regular;
      status.size = e->content->size;
      break;
    case entry::kind::directory:
      status.kind = file_kind::directory;
      break;
  }
  status.id = e->id;
  return status;
}

bool overlay_disk::writable(const std::string& path) {
  // What the run made is its own; what is below answers as the disk would.
  const entry* e = find(path);
  if (e == nullptr) return below_.writable(path);
  switch (e->is) {
    case entry::kind::removed:
      return false;
    case entry::kind::real:
      return below_.writable(e->source);
    case entry::kind::file:
    case entry::kind::directory:
      return true;
  }
  return false;
}

std::optional<overlay_disk::entry> overlay_disk::take(const std::string& path) {
  if (const entry* e = find(path)) {
    if (e->is == entry::kind::removed) return std::nullopt;
    // The copy keeps its source, so moves can be chained: after a real "a" goes to "b" and then to
    // "c", "c" still reads from "a", and only "a" is in moved_away_.
    return *e;
  }
  const file_status below = below_.stat(path, false);
  if (below.kind == file_kind::missing) return std::nullopt;
  entry real;
  real.is = entry::kind::real;
  real.source = path;
  real.id = below.id;
  moved_away_.insert(path);
  return real;
}

bool overlay_disk::is_directory_now(const std::string& dir) {
  return stat(dir, true).kind == file_kind::directory;
}

bool overlay_disk::may_change(const std::string& dir) {
  // A directory of the overlay's own is the run's; one below answers as the disk
  // would: may this user make and remove names in it.
  const file_status status = stat(dir, true);
  if (status.kind != file_kind::directory) return false;
  const entry* own = find(dir);
  return (own != nullptr && own->is == entry::kind::directory) || writable(dir);
}

bool overlay_disk::remove_file(const std::string& path) {
  const file_status status = stat(path, false);
  if (status.kind == file_kind::missing || status.kind == file_kind::directory ||
      !may_change(directory_of(path)))
    return false;
  // Marked as removed, not erased from the map: without an entry, a file of that name on the disk
  // below would show again.
  entries_[path] = entry{entry::kind::removed, nullptr, {}, {}};
  return true;
}

bool overlay_disk::remove_directory(const std::string& path) {
  if (stat(path, false).kind != file_kind::directory || !may_change(directory_of(path)))
    return false;
  std::optional<std::vector<std::string>> inside = list_directory(path);
  // The list has the run's changes in it, so a directory whose files the run removed counts as
  // empty though the disk below still holds them.
  if (inside && !inside->empty()) return false;
  entries_[path] = entry{entry::kind::removed, nullptr, {}, {}};
  return true;
}

std::optional<std::vector<std::string>> overlay_disk::list_directory(const std::string& path) {
  if (!is_directory_now(path)) return std::nullopt;
  std::set<std::string> names;
  const entry* own = find(path);
  if (own == nullptr || own->is == entry::kind::real)
    if (std::optional<std::vector<std::string>> below = below_.list_directory(path))
      names.insert(below->begin(), below->end());
  std::string prefix = path + "/";
  to_native_separators(prefix);
  for (const auto& [name, e] : entries_) {
    // Only names directly inside count: for the prefix "a/", "a/b" has a directory part of 2 and
    // passes, "a/b/c" has 4 and is left out.
    if (directory_part_length(name) != prefix.size() ||
        !same_spelling(std::string_view(name).substr(0, prefix.size()), prefix))
      continue;
    if (e.is == entry::kind::removed)
      names.erase(name.substr(prefix.size()));
    else
      names.insert(name.substr(prefix.size()));
  }
  return std::vector<std::string>(names.begin(), names.end());
}

move_result overlay_disk::move_no_replace(const std::string& from, const std::string& to) {
  if (stat(from, false).kind == file_kind::missing) return move_result::missing;
  if (stat(to, false).kind != file_kind::missing) return move_result::name_taken;
  if (!may_change(directory_of(to)) || !may_change(directory_of(from))) return move_result::failed;
  // take comes after the other checks because it notes a real name in moved_away_, which a refused
  // move must not leave behind.
  std::optional<entry> moved = take(from);
  if (!moved) return move_result::failed;
  entries_[to] = *moved;
  entries_[from] = entry{entry::kind::removed, nullptr, {}, {}};
  return move_result::moved;
}

bool overlay_disk::replace_file(const std::string& from, const std::string& to) {
  // A file already at `to` does not stop this move, unlike move_no_replace: the new entry takes
  // its place or hides the real one. A missing `from` is found by take, before an entry changes.
  if (stat(to, false).kind == file_kind::directory || !may_change(directory_of(to)) ||
      !may_change(directory_of(from)))
    return false;
  std::optional<entry> moved = take(from);
  if (!moved) return false;
  entries_[to] = *moved;
  entries_[from] = entry{entry::kind::removed, nullptr, {}, {}};
  return true;
}

bool overlay_disk::make_directory(const std::string& path) {
  if (stat(path, false).kind != file_kind::missing || !may_change(directory_of(path))) return false;
  entries_[path] = entry{entry::kind::directory, nullptr, {}, {overlay_device, next_id_++}};
  return true;
}

std::unique_ptr<input_file> overlay_disk::open_read(const std::string& path) {
  const entry* e = find(path);
  if (e == nullptr) return below_.open_read(path);
  switch (e->is) {
    case entry::kind::file:
      if (!e->content->whole) return std::make_unique<unkept_input>();
      return std::make_unique<string_input>(e->content->bytes);
    case entry::kind::real:
      return below_.open_read(e->source);
    default:
      return nullptr;
  }
}

std::unique_ptr<output_file> overlay_disk::open_write(const std::string& path) {
  // A device or a FIFO, written in place: never touched by a preview.
  if (stat(path, true).kind == file_kind::missing && !is_directory_now(directory_of(path)))
    return nullptr;
  // With no target, write_out drops the bytes; no entry is made either, so stat answers for the
  // path as before.
  return std::make_unique<overlay_output>(nullptr, false, kept_whole_);
}

disk_interface::created overlay_disk::create_new(const std::string& path, const std::string&) {
  created result;
  if (stat(path, false).kind != file_kind::missing) {
    result.failure = create_failure::name_taken;
    return result;
  }
  if (!may_change(directory_of(path))) {
    result.failure = create_failure::refused;
    return result;
  }
  // The entry and the stream share one written_text, so a writer can go on after the entry is
  // moved or removed, and what it flushes shows at the entry's new path.
  entry e{entry::kind::file, std::make_shared<written_text>(), {}, {overlay_device, next_id_++}};
  result.file = std::make_unique<overlay_output>(e.content, below_.writes_crlf(), kept_whole_);
  result.id = e.id;
  entries_[path] = std::move(e);
  return result;
}
