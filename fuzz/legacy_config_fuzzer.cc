// Any bytes as an old kelprc and kelpinfo (the input cut in two where its last byte
// says): the values of one key read once, each list walked in a reading of its own,
// and both writers in both modes, into memory. What they store and write must be
// what one reading of every line stores (the tests' oracle).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "converter/config_writer.h"
#include "converter/info_writer.h"
#include "converter/legacy_oracle.h"
#include "converter/legacy_reader.h"

namespace {

std::string written(const converter_settings& settings, settings_lists& lists, int mode) {
  converter_settings s = settings;
  if (mode == 0) s.kelpinfo_flags &= kelpinfo_dhistory | kelpinfo_savedirs | kelpinfo_bookmarks;
  string_output out;
  if (!write_config(out, s, lists, mode, nullptr) || !write_info(out, s, lists)) std::abort();
  return out.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = size == 0 ? 0 : data[size - 1] % (size + 1);
  const std::string kelprc = text.substr(0, cut), kelpinfo = text.substr(cut);
  converter_settings settings, expected;
  std::istringstream rc(kelprc), info(kelpinfo);
  list_lines in_rc, in_info;
  read_legacy_config(rc, settings, nullptr, &in_rc);
  read_legacy_config(info, settings, nullptr, &in_info);
  legacy_lists lists({{&rc, in_rc}, {&info, in_info}});
  oracle_lists oracle({kelprc, kelpinfo}, expected);
  for (int mode : {0, 1})
    if (written(settings, lists, mode) != written(expected, oracle, mode)) std::abort();
  // The same text as a startup file, copied in pieces.
  string_output out;
  std::istringstream startup(text);
  write_config_startup(out, &startup);
  return 0;
}
