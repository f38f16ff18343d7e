#include "converter/run/preview.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "converter/info_writer.h"
#include "converter/run/run_names.h"
#include "converter/run/unified_diff.h"
#include "converter/settings.h"
#include "platform/native_path.h"

namespace {

// A text of an old file as a report line shows it: in UTF-8 (on Windows decoded
// from the ANSI code page), with a tab as \t, a backslash as \\ and every other
// control or byte that is no UTF-8 as \xNN, so that nothing invisible or
// undecodable reaches the terminal raw.
std::string report_text(std::string_view raw) {
  const std::string text = file_name_from_text(raw);
  std::string shown;
  const auto escape = [&](unsigned char c) {
    const char digits[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += digits[c >> 4];
    shown += digits[c & 15];
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    if (c >= 0xC2 && c < 0xE0)
      length = 2;
    else if (c >= 0xE0 && c < 0xF0)
      length = 3;
    else if (c >= 0xF0 && c < 0xF5)
      length = 4;
    else if (c >= 0x80)
      length = 0;  // no first byte of a UTF-8 sequence
    bool whole = length > 1 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole) {
      shown.append(text, i, length);
      i += length;
      continue;
    }
    if (c == '\\')
      shown += "\\\\";
    else if (c == '\t')
      shown += "\\t";
    else if (c < 0x20 || c >= 0x7F)
      escape(c);
    else
      shown += static_cast<char>(c);
    ++i;
  }
  return shown;
}

// Past this on either side a file is shown as replaced whole.
constexpr size_t largest_diffed = 1 << 20;

std::optional<std::string> read_all(disk_interface& disk, const std::string& path) {
  if (disk.stat(path, true).kind != file_kind::regular) return std::nullopt;
  std::unique_ptr<input_file> in = disk.open_read(path);
  if (!in) return std::nullopt;
  std::string text(std::istreambuf_iterator<char>(in->stream()), {});
  return text;
}

// The file a write replaces: what is at its name now, unless the run moves that
// away first.
std::optional<std::string> replaced(const plan_action& write, overlay_disk& preview,
                                    disk_interface& below) {
  if (preview.moved_away(write.to)) return std::nullopt;
  return read_all(below, write.to);
}

// How a diff names a file: by its name in the configuration directory (NAME, or
// colors/NAME), so that `patch -p0` applies it there; a file elsewhere as given.
std::string diff_name(const plan_action& write, const std::string& config_dir) {
  return name_in_config_dir(config_dir, write.to).value_or(write.path);
}

}  // namespace

void file_report::ignored(size_t line_number, std::string_view line, std::string_view why) {
  ignored_.push_back(label_ + ":" + std::to_string(line_number) + ": ignored \"" +
                     report_text(line) + "\": " + std::string(why));
}

void file_report::noted(size_t line_number, std::string_view note) {
  ignored_.push_back(label_ + ":" + std::to_string(line_number) + ": " + report_text(note));
}

void file_report::marked(text_mark mark) {
  // Told at once: a UTF-16 file fails the run before the report is finished.
  if (mark == text_mark::utf8)
    report_.push_back(label_ + ": a byte-order mark at the start was skipped");
  else if (mark == text_mark::utf16)
    report_.push_back(label_ + ": UTF-16 text (a byte-order mark FF FE or FE FF at the start), " +
                      "which is no old configuration: not read");
}

void file_report::stored(size_t line_number, std::string_view key) {
  // The list keys add an entry each time; any other key given again replaces.
  if (keys_ && key != "COMMAND" && key != "BOOKMARKS" && key != "FILETYPE") {
    const auto [at, first] = keys_->try_emplace(std::string(key), label_, line_number);
    if (!first) {
      const auto& [file, line] = at->second;
      ignored_.push_back(label_ + ":" + std::to_string(line_number) + ": " + std::string(key) +
                         " again: replaces the value of " +
                         (file == label_ ? "line " : file + ":") + std::to_string(line));
      at->second = {label_, line_number};
    }
  }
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

void print_diffs(const run_plan& plan, overlay_disk& preview, disk_interface& below,
                 const std::string& config_dir, std::ostream& out) {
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
    const std::string label = diff_label(diff_name(a, config_dir));
    if (!write_unified_diff(out, before ? label : "/dev/null", label, before.value_or(""), after))
      out << "\"" << a.path << "\": replaced whole (" << after.size() << " bytes)\n";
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
