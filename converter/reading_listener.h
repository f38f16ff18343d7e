// A reader of the old files tells a listener, line by line, what it took and what it
// ignored and why: the --verbose report comes from the reading itself, never from a
// second parser.
#ifndef KELP_CONVERTER_READING_LISTENER_H_
#define KELP_CONVERTER_READING_LISTENER_H_

#include <cstddef>
#include <string_view>

#include "converter/line_reader.h"

struct reading_listener {
  virtual ~reading_listener() = default;
  // A line that stores nothing and is neither empty nor a comment; `line` without
  // its line end.
  virtual void ignored(size_t line_number, std::string_view line, std::string_view why) = 0;
  virtual void comment(size_t line_number) = 0;
  // A line that stored a field or appended an entry under `key`.
  virtual void stored(size_t line_number, std::string_view key) = 0;
  // The file began with a byte-order mark: skipped (UTF-8), or no line was read
  // (UTF-16).
  virtual void marked(text_mark) {}
  // A line that stored what the new files do not carry as written: `note` says what.
  virtual void noted(size_t, std::string_view) {}
  // A line whose value the new files carry in another form than the line gave it
  // (`kind`: command_renamed, colour_swapped): `note` says how.
  virtual void rewritten(size_t, std::string_view /*kind*/, std::string_view /*note*/) {}
};

// Tells `listener` what a reader made of line `number`: `why` is null when the line
// stored under `key`, empty for an empty line or a comment, else the reason.
void tell_listener(reading_listener& listener, size_t number, std::string_view line,
                   std::string_view key, const char* why);

#endif  // KELP_CONVERTER_READING_LISTENER_H_
