// Reads an old kelprc or kelpinfo (one key=value format for both): the values of
// one key into the settings, in one reading; the lists walked, each in a reading
// of its own, as a writer asks for them.
#ifndef KELP_CONVERTER_LEGACY_READER_H_
#define KELP_CONVERTER_LEGACY_READER_H_

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/line_reader.h"
#include "converter/reading_listener.h"
#include "converter/settings.h"

// One line of the old format as line_reader hands it out, with its separators.
// True when the line stores a field or holds a list entry.
bool read_legacy_line(std::string_view line, const line_separators& separators,
                      converter_settings& settings);
// Every line of `in`, whatever its length: a long line is one line, never pieces.
// The fields of one value go into `settings`; `listener`, when given, is told of
// every line, list entries too. The byte-order mark it began with: after a UTF-16
// one nothing is read, such a file is no old configuration.
// Which lists a file has lines of (whether they make entries or not): a walk
// passes over a file that has none of its own.
struct list_lines {
  bool bookmarks = true, commands = true, filetypes = true;
};
// `found`, when given, is told which lists the file has lines of.
text_mark read_legacy_config(std::istream& in, converter_settings& settings,
                             reading_listener* listener = nullptr, list_lines* found = nullptr);

// The lists of the old files, read again for every walk: from each file in turn,
// from its start, the lines of the walk's key alone. What a walk hands out is what
// a reading of every line stores, in the same order.
class legacy_lists : public settings_lists {
 public:
  // The files in reading order: kelprc, then kelpinfo; each with the lists it has
  // lines of, where its first reading told.
  struct file {
    std::istream* in;
    list_lines found = {};
  };
  explicit legacy_lists(const std::vector<file>& files);
  // False when a file could not be read again from its start.
  bool bookmarks(entry_visitor<bookmark_entry>& visitor) override;
  bool commands(entry_visitor<command_entry>& visitor) override;
  bool filetypes(entry_visitor<filetype_entry>& visitor) override;

 private:
  template <class Take>
  bool walk(std::string_view prefix, bool list_lines::*list, Take&& take);
  // Room for `size` bytes, which hold a spelled-out name or a pattern list while
  // its entry is visited.
  char* scratch(size_t size);

  std::vector<line_reader> readers_;
  std::vector<list_lines> found_;
  std::string scratch_;
};

#endif  // KELP_CONVERTER_LEGACY_READER_H_
