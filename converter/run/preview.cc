#include "converter/run/preview.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "converter/info_writer.h"
#include "converter/run/run_names.h"
#include "converter/run/unified_diff.h"
#include "converter/settings.h"
#include "converter/text_util.h"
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
    const size_t length = utf8_sequence_length(text, i);
    if (length > 1) {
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

// The file a write replaces: what is at its name now on the disk below, unless the
// run moves that away first. Null when there is none.
std::unique_ptr<input_file> open_replaced(const plan_action& write, overlay_disk& preview,
                                          disk_interface& below) {
  if (preview.moved_away(write.to) || below.stat(write.to, true).kind != file_kind::regular)
    return nullptr;
  return below.open_read(write.to);
}

// At most `most` bytes of `in`, and whether there were more: a file past the diff
// limit is never read whole.
std::optional<std::string> read_at_most(input_file& in, size_t most, bool& more) {
  std::string text(most + 1, '\0');
  in.stream().read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.failed()) return std::nullopt;
  text.resize(static_cast<size_t>(in.stream().gcount()));
  more = text.size() > most;
  return text;
}

// True when `in` holds exactly the bytes `written` says, read in pieces.
bool holds(input_file& in, const written_text& written) {
  content_digest digest;
  std::uint64_t size = 0;
  std::vector<char> piece(1 << 16);
  for (;;) {
    in.stream().read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const size_t got = static_cast<size_t>(in.stream().gcount());
    if (got == 0) break;
    if (written.whole &&
        (size + got > written.bytes.size() ||
         !std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got),
                     written.bytes.begin() + static_cast<std::ptrdiff_t>(size))))
      return false;
    if (!written.whole) digest.add(piece.data(), got);
    size += got;
    if (!written.whole && size > written.size) return false;
  }
  if (in.failed() || size != written.size) return false;
  return written.whole || digest == written.digest;
}

// How a diff names a file: by its name in the configuration directory (NAME, or
// colors/NAME), so that `patch -p0` applies it there; a file elsewhere as given.
std::string diff_name(const plan_action& write, const std::string& config_dir) {
  return name_in_config_dir(config_dir, write.to).value_or(write.path);
}

}  // namespace

void file_report::ignored(size_t line_number, std::string_view line, std::string_view why) {
  ignored_.push_back({label_, line_number, "ignored", std::string(line), std::string(why),
                      label_ + ":" + std::to_string(line_number) + ": ignored \"" +
                          report_text(line) + "\": " + std::string(why)});
}

void file_report::noted(size_t line_number, std::string_view note) {
  ignored_.push_back({label_,
                      line_number,
                      "noted",
                      std::string(note),
                      {},
                      label_ + ":" + std::to_string(line_number) + ": " + report_text(note)});
}

void file_report::rewritten(size_t line_number, std::string_view kind, std::string_view note) {
  ignored_.push_back({label_,
                      line_number,
                      std::string(kind),
                      std::string(note),
                      {},
                      label_ + ":" + std::to_string(line_number) + ": " + report_text(note)});
}

void file_report::marked(text_mark mark) {
  if (mark == text_mark::utf8)
    report_.push_back({label_,
                       std::nullopt,
                       "byte_order_mark",
                       {},
                       "skipped",
                       label_ + ": a byte-order mark at the start was skipped"});
  else if (mark == text_mark::utf16)
    unread_.push_back({label_,
                       std::nullopt,
                       "utf16",
                       {},
                       "not read",
                       label_ + ": UTF-16 text (a byte-order mark FF FE or FE FF at the start), " +
                           "which is no old configuration: not read"});
}

void file_report::stored(size_t line_number, std::string_view key) {
  // The list keys add an entry each time; any other key given again replaces.
  if (keys_ && key != "COMMAND" && key != "BOOKMARKS" && key != "FILETYPE") {
    const auto [at, first] = keys_->try_emplace(std::string(key), label_, line_number);
    if (!first) {
      const auto& [file, line] = at->second;
      const std::string reason =
          "replaces the value of " + (file == label_ ? "line " : file + ":") + std::to_string(line);
      ignored_.push_back({label_, line_number, "replaced", std::string(key), reason,
                          label_ + ":" + std::to_string(line_number) + ": " + std::string(key) +
                              " again: " + reason});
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
      if (key == field.key && (kelpinfo_flags & field.section) == 0) {
        const std::string reason = "is not written in mode " + std::to_string(mode);
        report_.push_back({label_, line_number, "not_written", key, reason,
                           label_ + ":" + std::to_string(line_number) + ": " + key + " " + reason});
      }
  if (backed_up && comments_ > 0)
    report_.push_back({label_, std::nullopt, "comments", std::to_string(comments_),
                       "only in the backup",
                       label_ + ": " + std::to_string(comments_) +
                           (comments_ == 1 ? " comment line stays" : " comment lines stay") +
                           " only in the backup"});
}

void report_run(const run_outcome& outcome, bool done, bool with_report, bool failed,
                std::ostream& out) {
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
  if (!with_report) return;
  for (const report_entry& e : failed ? outcome.unread : outcome.report) out << e.shown << "\n";
}

void print_diffs(const run_plan& plan, overlay_disk& preview, disk_interface& below,
                 const std::string& config_dir, std::ostream& out) {
  // The lines the preview adds end as the platform's text lines do, so that a saved
  // preview on Windows is CRLF throughout; the files' own lines stay as they hold them.
  const char* const line_end = below.writes_crlf() ? "\r\n" : "\n";
  for (const plan_action& a : plan) {
    if (a.what != plan_action::kind::write) continue;
    const written_text* after = preview.written(a.to);
    if (a.in_place || after == nullptr) {
      out << "\"" << a.path << "\": write (device)" << line_end;
      continue;
    }
    const auto whole = [&] {
      out << "\"" << a.path << "\": replaced whole (" << after->size << " bytes)" << line_end;
    };
    std::optional<std::string> before;
    if (std::unique_ptr<input_file> in = open_replaced(a, preview, below)) {
      bool more = false;
      before = read_at_most(*in, largest_diffed, more);
      if (!before || more) {
        whole();
        continue;
      }
    }
    if (!after->whole || after->size > largest_diffed) {
      whole();
      continue;
    }
    const std::string label = diff_label(diff_name(a, config_dir));
    if (!write_unified_diff(out, before ? label : "/dev/null", label, before.value_or(""),
                            after->bytes, most_diffed_edits, line_end))
      whole();
  }
}

bool plan_changes_files(const run_plan& plan, overlay_disk& preview, disk_interface& below) {
  for (const plan_action& a : plan) {
    switch (a.what) {
      case plan_action::kind::keep:
      case plan_action::kind::skip:
        break;
      case plan_action::kind::write: {
        const written_text* after = preview.written(a.to);
        if (a.in_place || after == nullptr) return true;
        std::unique_ptr<input_file> in = open_replaced(a, preview, below);
        if (!in || !holds(*in, *after)) return true;
        break;
      }
      default:
        return true;
    }
  }
  return false;
}
