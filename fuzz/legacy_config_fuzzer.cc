// Any bytes as an old kelprc: read, then both writers in both modes, into memory.
// The same bytes read in pieces of a size the input picks, several at once, must
// store what the reading line by line does; each list written in parts on several
// threads, what one writer writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "converter/config_writer.h"
#include "converter/info_writer.h"
#include "converter/legacy_reader.h"
#include "converter/parallel_reader.h"
#include "converter/parallel_writer.h"

namespace {

struct deaf_listener : reading_listener {
  void ignored(size_t, std::string_view, std::string_view) override {}
  void comment(size_t) override {}
  void stored(size_t, std::string_view) override {}
};

std::string written(const converter_settings& settings) {
  string_output out;
  write_config(out, settings, 1, nullptr);
  write_info(out, settings);
  return out.take();
}

template <class Entry, class Write>
void check_parts(const packed_list<Entry>& list, size_t part_size, const Write& write) {
  string_output one, parts;
  list.for_each([&](const Entry& entry) { write(one, entry); });
  write_entries(parts, list, write, part_size);
  if (one.str() != parts.str()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int mode : {0, 1}) {
    converter_settings settings;
    if (mode == 0) settings.kelpinfo_flags = kelpinfo_bookmarks;
    std::istringstream in(text);
    read_legacy_config(in, settings);
    string_output out;
    write_config(out, settings, mode, nullptr);
    // The same text as a startup file, copied in pieces.
    std::istringstream startup(text);
    write_config_startup(out, &startup);
    write_info(out, settings);
  }

  const size_t piece_size = size == 0 ? 1 : 1 + data[size - 1] % 64;
  converter_settings whole, pieces;
  std::istringstream line_by_line(text), in_pieces(text);
  deaf_listener listener;
  const text_mark mark = read_legacy_config(line_by_line, whole, &listener);
  if (read_legacy_config_in_pieces(in_pieces, pieces, {piece_size, 3}) != mark ||
      written(whole) != written(pieces))
    std::abort();

  check_parts(whole.commands, piece_size, [](output_stream& out, const command_entry& c) {
    out.write(c.name, ' ', text_or_empty(c.action), '\n');
  });
  check_parts(whole.filetypes, piece_size, [](output_stream& out, const filetype_entry& f) {
    out.write(f.description, text_or_empty(f.patterns), f.programs, f.viewer, '\n');
  });
  check_parts(whole.bookmarks, piece_size, [](output_stream& out, const bookmark_entry& b) {
    out.write(b.mark, b.directory, b.file, '\n');
  });
  return 0;
}
