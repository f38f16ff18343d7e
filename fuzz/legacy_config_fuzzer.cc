// Any bytes as an old kelprc: read, then both writers in both modes, into memory.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "converter/config_writer.h"
#include "converter/info_writer.h"
#include "converter/legacy_reader.h"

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
  return 0;
}
