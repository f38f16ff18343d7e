// Reads an old kelprc or kelpinfo (one key=value format for both) into the settings.
#ifndef KELP_CONVERTER_LEGACY_READER_H_
#define KELP_CONVERTER_LEGACY_READER_H_

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "converter/line_reader.h"
#include "converter/reading_listener.h"
#include "converter/settings.h"
#include "platform/disk_interface.h"

// One line of the old format as line_reader hands it out, with its separators.
// True when the line stored a field or appended an entry.
bool read_legacy_line(std::string_view line, const line_separators& separators,
                      converter_settings& settings);
// Every line of `in`, whatever its length: a long line is one line, never pieces.
// `listener`, when given, is told of every line. The byte-order mark it began with:
// after a UTF-16 one nothing is read, such a file is no old configuration.
text_mark read_legacy_config(std::istream& in, converter_settings& settings,
                             reading_listener* listener = nullptr);
// What a piece of an old file stored, read apart from the rest: its entries, and
// the fields of one value it set (one bit each).
struct legacy_piece {
  converter_settings settings;
  std::uint32_t single_values = 0;
};
// Every line of the `size` bytes at `data`, a piece of whole lines from within a
// file, into `piece`: read in place, as line_reader reads bytes in memory.
void read_legacy_piece(char* data, size_t size, legacy_piece& piece);
// What `piece` stored, after what `settings` holds: its entries after theirs, its
// fields of one value over theirs. Merged in the file's order, the pieces store
// what one reading of the whole file does: no line depends on the lines before it
// but through the fields a later line replaces.
void merge_legacy_piece(legacy_piece& piece, converter_settings& settings);

#endif  // KELP_CONVERTER_LEGACY_READER_H_
