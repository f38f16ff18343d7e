// Any bytes as an old colorschemes file: read, then every scheme written into memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "converter/colors/color_reader.h"
#include "converter/colors/color_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  color_scheme_table table;
  read_color_schemes(in, table);
  // The loop below indexes the table up to this count, so it has to be within bounds first.
  if (table.color_scheme_count < 0 || table.color_scheme_count > max_color_schemes) std::abort();
  for (int i = 0; i < table.color_scheme_count; ++i) {
    const color_scheme& scheme = table.color_schemes[i];
    // A name of exactly the maximum length is accepted.
    if (scheme.name.size() > max_scheme_text_length) std::abort();
    // Each scheme gets its own output, which is dropped: only the writing itself is exercised.
    string_output out;
    write_color_scheme(out, scheme);
  }
  return 0;
}
