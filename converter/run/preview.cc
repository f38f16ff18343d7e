#include "converter/run/preview.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "converter/info_writer.h"
#include "converter/settings.h"

namespace {

// Past this on either side a file is shown as replaced whole.
constexpr size_t largest_diffed = 1 << 20;
constexpr size_t context = 3;

std::optional<std::string> read_all(disk_interface& disk, const std::string& path) {
  if (disk.stat(path, true).kind != file_kind::regular) return std::nullopt;
  std::unique_ptr<input_file> in = disk.open_read(path);
  if (!in) return std::nullopt;
  std::string text(std::istreambuf_iterator<char>(in->stream()), {});
  return text;
}

// Text lines, each without its line end, LF or CRLF.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The file a write replaces: what is at its name now, unless the run moves that
// away first.
std::optional<std::string> replaced(const plan_action& write, overlay_disk& preview,
                                    disk_interface& below) {
  if (preview.moved_away(write.to)) return std::nullopt;
  return read_all(below, write.to);
}

void write_range(std::ostream& out, size_t start, size_t length) {
  out << (length == 0 ? start : start + 1);
  if (length != 1) out << ',' << length;
}

}  // namespace

void file_report::ignored(size_t line_number, std::string_view line, std::string_view why) {
  ignored_.push_back(label_ + ":" + std::to_string(line_number) + ": ignored \"" +
                     std::string(line) + "\": " + std::string(why));
}

void file_report::stored(size_t line_number, std::string_view key) {
  for (const auto& field : kelpinfo_only_fields)
    if (key == field.key) kept_only_in_kelpinfo_.emplace_back(line_number, std::string(key));
}

void file_report::finish(int mode, std::int32_t kelpinfo_flags, bool backed_up) {
  report_.insert(report_.end(), ignored_.begin(), ignored_.end());
  for (const auto& [line_number, key] : kept_only_in_kelpinfo_)
    for (const auto& field : kelpinfo_only_fields)
      if (key == field.key && (kelpinfo_flags & field.section) == 0)
        report_.push_back(label_ + ":" + std::to_string(line_number) + ": " + key +
                          " is not written in mode " + std::to_string(mode));
  if (backed_up && comments_ > 0)
    report_.push_back(label_ + ": " + std::to_string(comments_) +
                      (comments_ == 1 ? " comment line stays" : " comment lines stay") +
                      " only in the backup");
}

void report_run(const run_outcome& outcome, bool done, bool with_report, std::ostream& out) {
  if (!outcome.converted_by.empty())
    out << "already converted, as \"" << outcome.converted_by << "\" shows\n";
  for (const plan_action& a : outcome.plan) {
    switch (a.what) {
      case plan_action::kind::move:
        out << (done ? "moved" : "move") << " \"" << a.path << "\" to \"" << a.to << "\"\n";
        continue;
      case plan_action::kind::write:
        out << (done ? "wrote" : "write");
        break;
      case plan_action::kind::keep:
        out << (done ? "kept" : "keep");
        break;
      case plan_action::kind::skip:
        out << (done ? "skipped" : "skip");
        break;
      case plan_action::kind::make_directory:
        out << (done ? "made directory" : "make directory");
        break;
      case plan_action::kind::complete:
        out << (done ? "completed" : "complete");
        break;
      case plan_action::kind::remove:
        out << (done ? "removed" : "remove");
        break;
    }
    out << " \"" << a.path << "\"\n";
  }
  if (with_report)
    for (const std::string& line : outcome.report) out << line << "\n";
}

namespace {

// A unified diff of `before` and `after` (one hunk around what differs), headed by
// the two labels; nothing when they are the same.
void write_unified_diff(std::ostream& out, const std::string& before_label,
                        const std::string& after_label, std::string_view before,
                        std::string_view after) {
  if (before == after) return;
  const std::vector<std::string_view> a = lines_of(before), b = lines_of(after);
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  const size_t start = prefix > context ? prefix - context : 0;
  const size_t a_end = std::min(a.size(), a.size() - suffix + context);
  const size_t b_end = std::min(b.size(), b.size() - suffix + context);
  out << "--- " << before_label << "\n+++ " << after_label << "\n@@ -";
  write_range(out, start, a_end - start);
  out << " +";
  write_range(out, start, b_end - start);
  out << " @@\n";
  for (size_t i = start; i < prefix; ++i) out << ' ' << a[i] << '\n';
  for (size_t i = prefix; i < a.size() - suffix; ++i) out << '-' << a[i] << '\n';
  for (size_t i = prefix; i < b.size() - suffix; ++i) out << '+' << b[i] << '\n';
  for (size_t i = a.size() - suffix; i < a_end; ++i) out << ' ' << a[i] << '\n';
}

}  // namespace

void print_diffs(const run_plan& plan, overlay_disk& preview, disk_interface& below,
                 std::ostream& out) {
  for (const plan_action& a : plan) {
    if (a.what != plan_action::kind::write) continue;
    if (a.in_place) {
      out << "\"" << a.path << "\": write (device)\n";
      continue;
    }
    const std::string after = read_all(preview, a.to).value_or("");
    const std::optional<std::string> before = replaced(a, preview, below);
    if (after.size() > largest_diffed || (before && before->size() > largest_diffed)) {
      out << "\"" << a.path << "\": replaced whole (" << after.size() << " bytes)\n";
      continue;
    }
    write_unified_diff(out, before ? "\"" + a.path + "\"" : std::string("(nothing)"),
                       "\"" + a.path + "\"", before.value_or(""), after);
  }
}

bool plan_changes_files(const run_plan& plan, overlay_disk& preview, disk_interface& below) {
  for (const plan_action& a : plan) {
    switch (a.what) {
      case plan_action::kind::keep:
      case plan_action::kind::skip:
        break;
      case plan_action::kind::write:
        if (a.in_place || replaced(a, preview, below) != read_all(preview, a.to)) return true;
        break;
      default:
        return true;
    }
  }
  return false;
}
