#include "converter/run/run_records.h"

#include <charconv>
#include <iterator>

#include "platform/native_path.h"

namespace {

const char intent_header_first[] = "kelprc-converter intent 1";
const char intent_header[] = "kelprc-converter intent 2";
const char journal_header_first[] = "kelprc-converter journal 1";
const char journal_header[] = "kelprc-converter journal 2";
const char end_line[] = "end";

// A path as its length and its bytes, so that any byte may stand in it.
void write_text(output_stream& out, const std::string& text) { out << text.size() << ':' << text; }

// Reads what write_text wrote, and the blank or line end after it.
class record_reader {
 public:
  explicit record_reader(std::istream& in)
      : text_(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) {}

  bool line(std::string_view expected) {
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    return end_of_line();
  }
  bool word(std::string_view expected) {
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    return separator(' ');
  }
  bool peek(std::string_view expected) const {
    return text_.compare(at_, expected.size(), expected) == 0;
  }
  bool number(std::uint64_t& value) {
    const char* start = text_.data() + at_;
    const auto [end, error] = std::from_chars(start, text_.data() + text_.size(), value);
    if (error != std::errc() || end == start) return false;
    at_ += static_cast<size_t>(end - start);
    return true;
  }
  bool text(std::string& value) {
    std::uint64_t length;
    if (!number(length) || !separator(':') || length > text_.size() - at_) return false;
    value = text_.substr(at_, static_cast<size_t>(length));
    at_ += static_cast<size_t>(length);
    return true;
  }
  bool separator(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Records are text files: on Windows each line ends with CRLF.
  bool end_of_line() {
    if (text_.compare(at_, 2, "\r\n") == 0) ++at_;
    return separator('\n');
  }
  bool at_end() const { return at_ == text_.size(); }

 private:
  std::string text_;
  size_t at_ = 0;
};

}  // namespace

void write_intent_record(output_stream& out, const intent_record& record) {
  out << (record.directories.empty() ? intent_header : intent_header_first) << "\npid "
      << record.process_id << "\n";
  for (const std::string& file : record.files) {
    out << "file ";
    write_text(out, file);
    out << "\n";
  }
  for (const std::string& dir : record.directories) {
    out << "directory ";
    write_text(out, dir);
    out << "\n";
  }
  out << end_line << "\n";
}

void write_journal_record(output_stream& out, const journal_record& record) {
  out << journal_header << "\n"
      << (record.way == journal_record::direction::back ? "back" : "forward") << "\n";
  for (const journal_entry& e : record.entries) {
    switch (e.how) {
      case journal_entry::kind::backup:
        out << "backup ";
        break;
      case journal_entry::kind::free_name:
        out << "free-name ";
        break;
      case journal_entry::kind::replace:
        out << "replace ";
        break;
    }
    out << e.id.device << ' ' << e.id.number << ' ';
    write_text(out, e.from);
    out << ' ';
    write_text(out, e.to);
    out << "\n";
  }
  out << end_line << "\n";
}

std::optional<intent_record> read_intent_record(std::istream& in) {
  record_reader r(in);
  intent_record record;
  std::uint64_t pid;
  const bool first_format = r.peek(intent_header_first);
  if (!r.line(first_format ? intent_header_first : intent_header) || !r.word("pid") ||
      !r.number(pid) || !r.end_of_line())
    return std::nullopt;
  record.process_id = static_cast<unsigned long>(pid);
  while (!first_format && r.peek("file ")) {
    std::string file;
    if (!r.word("file") || !r.text(file) || !r.end_of_line()) return std::nullopt;
    record.files.push_back(std::move(file));
  }
  while (first_format && r.peek("directory ")) {
    std::string dir;
    if (!r.word("directory") || !r.text(dir) || !r.end_of_line()) return std::nullopt;
    record.directories.push_back(std::move(dir));
  }
  if (!r.line(end_line) || !r.at_end()) return std::nullopt;
  return record;
}

std::optional<journal_record> read_journal_record(std::istream& in) {
  record_reader r(in);
  journal_record record;
  if (r.peek(journal_header_first)) {
    if (!r.line(journal_header_first)) return std::nullopt;
    record.way = journal_record::direction::unknown;
  } else if (!r.line(journal_header)) {
    return std::nullopt;
  } else if (r.peek("forward")) {
    if (!r.line("forward")) return std::nullopt;
    record.way = journal_record::direction::forward;
  } else if (!r.line("back")) {
    return std::nullopt;
  } else {
    record.way = journal_record::direction::back;
  }
  for (;;) {
    journal_entry e;
    if (r.peek("backup ")) {
      e.how = journal_entry::kind::backup;
      r.word("backup");
    } else if (r.peek("free-name ")) {
      e.how = journal_entry::kind::free_name;
      r.word("free-name");
    } else if (r.peek("replace ")) {
      e.how = journal_entry::kind::replace;
      r.word("replace");
    } else {
      break;
    }
    if (!r.number(e.id.device) || !r.separator(' ') || !r.number(e.id.number) || !r.separator(' '))
      return std::nullopt;
    if (!r.text(e.from) || !r.separator(' ') || !r.text(e.to) || !r.end_of_line())
      return std::nullopt;
    record.entries.push_back(std::move(e));
  }
  if (!r.line(end_line) || !r.at_end()) return std::nullopt;
  return record;
}
