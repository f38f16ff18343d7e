// Reads an old kelprc or kelpinfo in pieces of whole lines, a large file on several
// threads at once: its lines stand alone (see merge_legacy_piece), so the pieces,
// read apart and merged in the file's order, store what one reading from the start
// does. Reading was three fifths of a 100 MB conversion's time on one thread.
#ifndef KELP_CONVERTER_PARALLEL_READER_H_
#define KELP_CONVERTER_PARALLEL_READER_H_

#include <cstddef>
#include <istream>

#include "converter/line_reader.h"
#include "converter/settings.h"

struct piece_reading {
  // A piece's bytes, at most, but for a line longer than that: it ends at the last
  // line end they hold. Measured on the 100 MB bench input with 8 pieces at once:
  // 256 KiB 0.21 s, 1 MiB 0.17 s, 4 MiB 0.17 s but 30 MB more memory.
  size_t piece_size = size_t{1} << 20;
  // Pieces read at once, the oldest merged before another is begun (what bounds the
  // memory the pieces take); 0 for tasks_at_once().
  unsigned at_once = 0;
};

// Every line of `in`, as read_legacy_config reads it without a listener. An input
// that ends within its first piece is read on this thread alone, as is every piece
// where no other thread can be started. An allocation failure on any thread is
// thrown here, once the pieces begun are done.
text_mark read_legacy_config_in_pieces(std::istream& in, converter_settings& settings,
                                       const piece_reading& how = {});

#endif  // KELP_CONVERTER_PARALLEL_READER_H_
