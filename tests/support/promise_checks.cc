#include "tests/support/promise_checks.h"

#include <fstream>
#include <sstream>

#include "converter/run/run_names.h"
#include "platform/native_path.h"
#include "platform/real_disk.h"
#include "platform/testing/memory_disk.h"

namespace fs = std::filesystem;

namespace {

std::string bytes_of(disk_interface& disk, const std::string& path) {
  std::unique_ptr<input_file> in = disk.open_read(path);
  if (!in) return "(unreadable)";
  std::ostringstream content;
  content << in->stream().rdbuf();
  return content.str();
}

// The record of the last conversion names files by their identities, which differ
// from run to run: a tree shows it by its state alone ("converted" or "restored"),
// or as it is when it is no such record.
std::string shown_file(const std::string& name, std::string content) {
  constexpr std::string_view header = "kelprc-converter last 2";
  if (name.size() < 22 || name.compare(name.size() - 22, 22, ".kelprc-converter.last") != 0 ||
      content.compare(0, header.size(), header) != 0)
    return content;
  const size_t start = content.find_first_not_of("\r\n", header.size());
  const size_t end = content.find_first_of("\r\n", start);
  if (start == std::string::npos) return content;
  return "(the last conversion, " + content.substr(start, end - start) + ")";
}

// Through the programs' own disk, which takes paths of any length on every platform
// (the file system library of the Windows build stops at 260 characters).
void snapshot_below(disk_interface& disk, const std::string& dir, const std::string& relative,
                    tree& t) {
  const std::optional<std::vector<std::string>> names = disk.list_directory(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    // The lock file a run leaves on POSIX, empty and for good (its own test looks at it).
    if (name == ".kelprc-converter.lock") continue;
    const std::string path = dir + "/" + name,
                      key = relative.empty() ? name : relative + "/" + name;
    switch (disk.stat(path, false).kind) {
      case file_kind::link: {
        std::error_code error;
        t[key] = "(link) " + fs::read_symlink(fs::u8path(path), error).generic_u8string();
        break;
      }
      case file_kind::directory:
        t[key] = "(dir)";
        snapshot_below(disk, path, key, t);
        break;
      case file_kind::regular:
        t[key] = shown_file(name, bytes_of(disk, path));
        break;
      case file_kind::missing:  // gone since the listing
        break;
      case file_kind::other:
        t[key] = "(special)";
        break;
    }
  }
}

// A temporary name of the converter's as the last name (an in-memory disk's paths
// have the platform's separators).
bool is_temporary(const std::string& path) {
  return is_temporary_name(std::string_view(path).substr(directory_part_length(path)));
}

// `other` is `name` itself or one of its backup names: beside it, or for a scheme
// file DIR/colors/NAME in DIR/colors.bak/.
bool kept_at(const std::string& other, const std::string& name) {
  const size_t dir = directory_part_length(name);
  const std::string_view last = std::string_view(name).substr(dir);
  const auto backup_in = [&](const std::string& backups) {
    return other.size() > backups.size() && other.compare(0, backups.size(), backups) == 0 &&
           directory_part_length(other) == backups.size() &&
           is_backup_name(std::string_view(other).substr(backups.size()),
                          std::string(last) + ".bak");
  };
  if (other == name || backup_in(name.substr(0, dir))) return true;
  constexpr std::string_view colors = "colors/";
  return dir >= colors.size() && name.compare(dir - colors.size(), colors.size(), colors) == 0 &&
         backup_in(name.substr(0, dir - colors.size()) + "colors.bak/");
}

}  // namespace

std::string read_testdata(const std::string& name) {
  // The checkout may be anywhere: its path is UTF-8, whatever the system's code page.
  const fs::path path = fs::u8path(std::string(KELP_TESTDATA_DIR) + "/" + name);
  if (!fs::exists(path)) return "(missing testdata " + name + ")";
  real_disk disk;
  return bytes_of(disk, path.u8string());
}

tree snapshot(const fs::path& dir) {
  tree t;
  real_disk disk;
  snapshot_below(disk, dir.u8string(), "", t);
  return t;
}

std::string file_bytes(const fs::path& path) {
  real_disk disk;
  // A FIFO or a device is read as it comes, as a program would.
  const file_kind kind = disk.stat(path.u8string(), true).kind;
  if (kind == file_kind::missing || kind == file_kind::directory)
    return "(no file " + path.u8string() + ")";
  return bytes_of(disk, path.u8string());
}

tree snapshot(const memory_disk& disk) {
  tree t;
  for (const auto& [path, e] : disk.entries) {
    switch (e.type) {
      case memory_disk::entry_type::file:
        t[path] = shown_file(path, e.content);
        break;
      case memory_disk::entry_type::directory:
        t[path] = "(dir)";
        break;
      case memory_disk::entry_type::link:
        t[path] = "(link) " + e.content;
        break;
      case memory_disk::entry_type::device:
        t[path] = "(special)";
        break;
    }
  }
  return t;
}

std::vector<std::string> promise_broken(const tree& before, const tree& after,
                                        const std::set<std::string>& replaced) {
  std::vector<std::string> broken;
  for (const auto& [name, content] : before) {
    if (content == "(dir)" || replaced.count(name) != 0) continue;
    bool kept = false;
    for (const auto& [other, other_content] : after)
      if (kept_at(other, name) && other_content == content) kept = true;
    if (!kept) broken.push_back("lost: " + name);
  }
  for (const auto& entry : after)
    if (is_temporary(entry.first)) broken.push_back("left: " + entry.first);
  return broken;
}

tree as_the_user_sees(tree t, bool empty_directories) {
  for (auto it = t.begin(); it != t.end();) {
    const std::string name = it->first.substr(directory_part_length(it->first));
    const bool record =
        name.rfind(".kelprc-converter.", 0) == 0 && name != ".kelprc-converter.last";
    it = record || is_temporary(it->first) ? t.erase(it) : std::next(it);
  }
  if (empty_directories) {
    // A path below it, after either separator (Windows paths may hold both).
    const auto holds_any = [&t](const std::string& dir) {
      for (const char* separator : {"/", "\\"}) {
        const auto inside = t.lower_bound(dir + separator);
        if (inside != t.end() && inside->first.rfind(dir + separator, 0) == 0) return true;
      }
      return false;
    };
    for (auto it = t.begin(); it != t.end();)
      it = it->second == "(dir)" && !holds_any(it->first) ? t.erase(it) : std::next(it);
  }
  return t;
}

std::string preview_in_the_past(const std::string& preview) {
  const std::pair<const char*, const char*> tenses[] = {{"move ", "moved "},
                                                        {"write ", "wrote "},
                                                        {"keep ", "kept "},
                                                        {"skip ", "skipped "},
                                                        {"make directory ", "made directory "},
                                                        {"complete ", "completed "},
                                                        {"remove ", "removed "}};
  std::string past;
  size_t at = 0;
  while (at < preview.size()) {
    const size_t end = preview.find('\n', at);
    std::string line = preview.substr(at, end - at);
    at = end == std::string::npos ? preview.size() : end + 1;
    if (line.rfind("--- ", 0) == 0 || line.rfind("\"", 0) == 0) break;  // the diffs
    for (const auto& [now, then] : tenses)
      if (line.rfind(now, 0) == 0) line = then + line.substr(std::string(now).size());
    past += line + "\n";
  }
  return past;
}

namespace {

// A name as `diff -u` writes it: plain, or in double quotes with C escapes.
std::string unquoted(const std::string& label) {
  if (label.size() < 2 || label.front() != '"') return label;
  std::string name;
  for (size_t i = 1; i + 1 < label.size(); ++i) {
    if (label[i] != '\\') {
      name += label[i];
      continue;
    }
    const char c = label[++i];
    if (c >= '0' && c <= '7') {
      name += static_cast<char>((c - '0') * 64 + (label[i + 1] - '0') * 8 + (label[i + 2] - '0'));
      i += 2;
    } else {
      name += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
  }
  return name;
}

}  // namespace

std::vector<preview_diff> preview_diffs(const std::string& preview, size_t& whole) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < preview.size();) {
    const size_t end = preview.find('\n', at);
    lines.push_back(preview.substr(at, end == std::string::npos ? end : end - at + 1));
    at = end == std::string::npos ? preview.size() : end + 1;
  }
  const auto text_of = [](const std::string& line) {
    return line.substr(0, line.size() - (!line.empty() && line.back() == '\n'));
  };
  std::vector<preview_diff> diffs;
  whole = 0;
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("--- ", 0) != 0 && lines[i].rfind("\"", 0) != 0) ++i;
  while (i < lines.size()) {
    if (lines[i].rfind("\"", 0) == 0) {  // replaced whole, or a device
      ++whole;
      ++i;
      continue;
    }
    if (lines[i].rfind("--- ", 0) != 0 || i + 1 == lines.size()) break;
    preview_diff d;
    d.from_nothing = text_of(lines[i]) == "--- /dev/null";
    d.name = unquoted(text_of(lines[i + 1]).substr(4));
    d.text = lines[i] + lines[i + 1];
    i += 2;
    while (i < lines.size() && lines[i].rfind("@@ -", 0) == 0) {
      size_t old_count = 1, new_count = 1;
      const std::string& range = lines[i];
      const size_t comma = range.find(',');
      if (comma != std::string::npos && comma < range.find(' ', 4))
        old_count = std::stoul(range.substr(comma + 1));
      const size_t plus = range.find(" +");
      const size_t new_comma = range.find(',', plus);
      if (new_comma != std::string::npos && new_comma < range.find(' ', plus + 2))
        new_count = std::stoul(range.substr(new_comma + 1));
      d.text += lines[i++];
      while (i < lines.size() && (old_count > 0 || new_count > 0 || lines[i][0] == '\\')) {
        const char c = lines[i][0];
        if (c == ' ' || c == '-') --old_count;
        if (c == ' ' || c == '+') --new_count;
        d.text += lines[i++];
      }
    }
    diffs.push_back(std::move(d));
  }
  return diffs;
}
