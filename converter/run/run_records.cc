/*
 * Writes and reads the three text records of a run: the intent, the journal and the last
 * conversion. Each is a header, the directories its names are in, one line per file or step, and a
 * closing "end". The writers and readers mirror each other field by field, so a change to one
 * needs the same change in the other, and a new header where old records would be misread. Reading
 * goes through record_reader, which holds the whole text and one position that moves forward. A
 * reading starts out as torn and becomes whole only after "end" with nothing behind it.
 */
#include "converter/run/run_records.h"

#include <charconv>
#include <iterator>

#include "platform/native_path.h"

namespace {

// The formats before these recorded absolute paths (and the first, no direction).
const char* const intent_earlier[] = {"kelprc-converter intent 1\n", "kelprc-converter intent 2\n"};
// Format 3 had neither the journal's owner nor directory steps.
const char* const journal_earlier[] = {
    "kelprc-converter journal 1\n", "kelprc-converter journal 2\n", "kelprc-converter journal 3\n"};
const char intent_header[] = "kelprc-converter intent 3";
const char journal_header[] = "kelprc-converter journal 4";
// The mark of a completely written record: one cut off at any earlier point lacks it and is read
// as torn.
const char end_line[] = "end";

// A path as its length and its bytes, so that any byte may stand in it.
void write_text(output_stream& out, const std::string& text) { out << text.size() << ':' << text; }

// Reads what write_text wrote, and the blank or line end after it.
class record_reader {
 public:
  // The stream is read to its end at once, so that a length can be checked against the bytes
  // really there. The position `at_` never passes the end of the text, which compare needs, as it
  // throws beyond it.
  explicit record_reader(std::istream& in)
      : text_(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) {}

  // When the words differ the position stays, so a caller can try one line and then another. When
  // they match but no line end follows, it has already moved.
  bool line(std::string_view expected) {
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    return end_of_line();
  }
  bool word(std::string_view expected) { return literal(expected) && separator(' '); }
  bool literal(std::string_view expected) {
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    return true;
  }
  bool peek(std::string_view expected) const {
    return text_.compare(at_, expected.size(), expected) == 0;
  }
  // Digits only, up to 64 bits: a sign or a larger number is refused and the position stays.
  bool number(std::uint64_t& value) {
    const char* start = text_.data() + at_;
    const auto [end, error] = std::from_chars(start, text_.data() + text_.size(), value);
    if (error != std::errc() || end == start) return false;
    at_ += static_cast<size_t>(end - start);
    return true;
  }
  // For "6:kelprc" the six bytes after the colon are taken whatever they are, blanks and line ends
  // included. The length is compared with what is left, not added to the position, so a huge
  // number cannot wrap round.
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
    // Steps over the CR only when LF follows, so both line ends are read on every platform.
    if (text_.compare(at_, 2, "\r\n") == 0) ++at_;
    return separator('\n');
  }
  bool at_end() const { return at_ == text_.size(); }
  template <size_t n>
  bool any_of(const char* const (&heads)[n]) const {
    for (const char* head : heads)
      if (peek(head)) return true;
    return false;
  }

 private:
  std::string text_;
  size_t at_ = 0;
};

void write_id(output_stream& out, const file_id& id) { out << id.device << ' ' << id.number; }

// Gives lines such as "directory 2049 131" and "place 2049 77 5:/tmp/". Places carry no number of
// their own: the first place line is place 1, so their order must stay that of `outside`.
void write_places(output_stream& out, const record_places& places) {
  out << "directory ";
  write_id(out, places.config_dir);
  out << "\n";
  for (const outside_place& place : places.outside) {
    out << "place ";
    write_id(out, place.id);
    out << ' ';
    write_text(out, place.path);
    out << "\n";
  }
}

bool read_id(record_reader& r, file_id& id) {
  return r.number(id.device) && r.separator(' ') && r.number(id.number);
}

bool read_places(record_reader& r, record_places& places) {
  if (!r.word("directory") || !read_id(r, places.config_dir) || !r.end_of_line()) return false;
  // Any number of place lines, also none; the first line of another kind ends them.
  while (r.peek("place ")) {
    outside_place place;
    if (!r.word("place") || !read_id(r, place.id) || !r.separator(' ') || !r.text(place.path) ||
        !r.end_of_line())
      return false;
    places.outside.push_back(std::move(place));
  }
  return true;
}

// A place number that names one of the record's places.
bool read_place(record_reader& r, const record_places& places, size_t& place) {
  std::uint64_t n;
  // Equal to the size is allowed, since 0 is the configuration directory: with two outside places
  // 0, 1 and 2 are good and 3 is refused. The places must therefore be read before any line that
  // uses them.
  if (!r.number(n) || n > places.outside.size()) return false;
  place = static_cast<size_t>(n);
  return true;
}

}  // namespace

void write_intent_record(output_stream& out, const intent_record& record) {
  out << intent_header << "\n";
  write_places(out, record.places);
  // A temporary file for a scheme might stand as "file 0 14:colors/Default", where 0 is its place
  // and 14 the length of the name.
  for (const recorded_name& file : record.files) {
    out << "file " << file.place << ' ';
    write_text(out, file.name);
    out << "\n";
  }
  out << end_line << "\n";
}

namespace {

const char last_header[] = "kelprc-converter last 2";
// Format 1 had no `fresh` lines: which names held no old file was not said.
const char last_header_1[] = "kelprc-converter last 1";

// A move or a replace, and with `with_wrote` the size and time it was left with.
void write_entry(output_stream& out, const journal_entry& e, bool with_wrote) {
  // A backup of kelprc gives "move 0 2049 131 6:kelprc 10:kelprc.bak": place, identity, then the
  // two names.
  out << (e.how == journal_entry::kind::move ? "move " : "replace ") << e.place << ' ';
  write_id(out, e.id);
  out << ' ';
  write_text(out, e.from);
  out << ' ';
  write_text(out, e.to);
  // A replace says "none" outright when nothing was at `to`, so the reader always finds a field
  // here and a missing one is an error.
  if (e.how == journal_entry::kind::replace) {
    if (e.replaced) {
      out << ' ';
      write_id(out, *e.replaced);
    } else {
      out << " none";
    }
  }
  // The time is signed but the reader takes digits only, so it is written as unsigned: -1 becomes
  // 18446744073709551615 and is cast back in read_entry.
  if (with_wrote && e.wrote)
    out << " wrote " << e.wrote->size << ' ' << static_cast<std::uint64_t>(e.wrote->modified);
  out << "\n";
}

void write_named(output_stream& out, const char* word, const std::string& name) {
  out << word << ' ';
  write_text(out, name);
  out << "\n";
}

}  // namespace

void write_journal_record(output_stream& out, const journal_record& record) {
  out << journal_header << "\n"
      << (record.way == journal_record::direction::back ? "back" : "forward") << "\n"
      << (record.whose == journal_record::owner::restore ? "restore" : "conversion") << "\n";
  write_places(out, record.places);
  // The steps keep their order, since a directory must be made before the moves into it.
  for (const journal_entry& e : record.entries) {
    if (e.how == journal_entry::kind::directory) {
      out << "make " << e.place << ' ';
      write_text(out, e.to);
      out << "\n";
    } else {
      write_entry(out, e, false);
    }
  }
  out << end_line << "\n";
}

void write_last_record(output_stream& out, const conversion_record& record) {
  out << last_header << "\n" << (record.restored ? "restored" : "converted") << "\n";
  write_places(out, record.places);
  // The reader expects all made lines, then all fresh lines, then the entries; in another order
  // the record would read as torn.
  for (const std::string& dir : record.made) write_named(out, "made", dir);
  for (const std::string& name : record.fresh) write_named(out, "fresh", name);
  // Directory steps are left out because the made lines tell of them, and read_last_record knows
  // no "make" line.
  for (const journal_entry& e : record.entries)
    if (e.how != journal_entry::kind::directory) write_entry(out, e, true);
  out << end_line << "\n";
}

record_reading<intent_record> read_intent_record(std::istream& in) {
  record_reader r(in);
  record_reading<intent_record> read;
  // Looked for first, because an earlier header would otherwise fail the next test and pass for a
  // torn record.
  if (r.any_of(intent_earlier)) {
    read.what = record_reading<intent_record>::is::earlier_format;
    return read;
  }
  intent_record& record = read.record;
  if (!r.line(intent_header) || !read_places(r, record.places)) return read;
  while (r.peek("file ")) {
    recorded_name file;
    if (!r.word("file") || !read_place(r, record.places, file.place) || !r.separator(' ') ||
        !r.text(file.name) || !r.end_of_line())
      return read;
    record.files.push_back(std::move(file));
  }
  // Until here every return leaves `what` as torn, though `record` may be partly filled: callers
  // must look at `what` before using it.
  if (r.line(end_line) && r.at_end()) read.what = record_reading<intent_record>::is::whole;
  return read;
}

namespace {

// A move or a replace line, after its word.
bool read_entry(record_reader& r, const record_places& places, journal_entry& e, bool with_wrote) {
  // entry_word must have set `how` before this, as it decides whether the field of the replaced
  // file is read.
  if (!read_place(r, places, e.place) || !r.separator(' ') || !read_id(r, e.id) ||
      !r.separator(' ') || !r.text(e.from) || !r.separator(' ') || !r.text(e.to))
    return false;
  if (e.how == journal_entry::kind::replace) {
    if (!r.separator(' ')) return false;
    // An identity begins with a digit, so "none" cannot be mistaken for one; `replaced` then stays
    // empty.
    if (!r.literal("none")) {
      file_id replaced;
      if (!read_id(r, replaced)) return false;
      e.replaced = replaced;
    }
  }
  // The blank before the word belongs to what is matched, so an entry without size and time goes
  // straight on to its line end.
  if (with_wrote && r.literal(" wrote ")) {
    std::uint64_t size, modified;
    if (!r.number(size) || !r.separator(' ') || !r.number(modified)) return false;
    e.wrote = journal_entry::written{size, static_cast<std::int64_t>(modified)};
  }
  return r.end_of_line();
}

// The word of a move or a replace line, when one stands next.
bool entry_word(record_reader& r, journal_entry& e) {
  if (r.peek("move ")) {
    e.how = journal_entry::kind::move;
    return r.word("move");
  }
  if (r.peek("replace ")) {
    e.how = journal_entry::kind::replace;
    return r.word("replace");
  }
  return false;
}

// Names after `word` lines, each a plain file name.
bool read_named(record_reader& r, const char* word, std::vector<std::string>& names) {
  const std::string head = std::string(word) + " ";
  while (r.peek(head)) {
    std::string name;
    // One name that is not a plain file name makes the whole record torn, rather than being passed
    // over.
    if (!r.word(word) || !r.text(name) || !r.end_of_line() || !is_plain_file_name(name))
      return false;
    names.push_back(std::move(name));
  }
  return true;
}

}  // namespace

record_reading<journal_record> read_journal_record(std::istream& in) {
  record_reader r(in);
  record_reading<journal_record> read;
  if (r.any_of(journal_earlier)) {
    read.what = record_reading<journal_record>::is::earlier_format;
    return read;
  }
  journal_record& record = read.record;
  if (!r.line(journal_header)) return read;
  if (r.line("forward"))
    record.way = journal_record::direction::forward;
  else if (r.line("back"))
    record.way = journal_record::direction::back;
  else
    return read;
  if (r.line("conversion"))
    record.whose = journal_record::owner::conversion;
  else if (r.line("restore"))
    record.whose = journal_record::owner::restore;
  else
    return read;
  if (!read_places(r, record.places)) return read;
  // Takes make, move and replace lines in any mixture. Another word leaves the loop and must be
  // "end", so an unknown step makes the record torn and is not skipped.
  for (;;) {
    journal_entry e;
    if (r.peek("make ")) {
      e.how = journal_entry::kind::directory;
      if (!r.word("make") || !read_place(r, record.places, e.place) || !r.separator(' ') ||
          !r.text(e.to) || !r.end_of_line())
        return read;
    } else if (!entry_word(r, e)) {
      break;
    } else if (!read_entry(r, record.places, e, false)) {
      return read;
    }
    record.entries.push_back(std::move(e));
  }
  if (r.line(end_line) && r.at_end()) read.what = record_reading<journal_record>::is::whole;
  return read;
}

record_reading<conversion_record> read_last_record(std::istream& in) {
  record_reader r(in);
  record_reading<conversion_record> read;
  conversion_record& record = read.record;
  // Unlike the other two records, the first format is still read here. It has no fresh lines, so
  // `fresh` stays empty, and `says_fresh` tells that this means unknown, not none.
  if (r.line(last_header_1))
    record.says_fresh = false;
  else if (!r.line(last_header))
    return read;
  if (r.line("converted"))
    record.restored = false;
  else if (r.line("restored"))
    record.restored = true;
  else
    return read;
  if (!read_places(r, record.places) || !read_named(r, "made", record.made) ||
      !read_named(r, "fresh", record.fresh))
    return read;
  for (;;) {
    journal_entry e;
    if (!entry_word(r, e)) break;
    if (!read_entry(r, record.places, e, true)) return read;
    record.entries.push_back(std::move(e));
  }
  if (r.line(end_line) && r.at_end()) read.what = record_reading<conversion_record>::is::whole;
  return read;
}
