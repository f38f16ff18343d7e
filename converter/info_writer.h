// Writes the new kelpinfo: a header and the sections that kelpinfo_flags selects.
#ifndef KELP_CONVERTER_INFO_WRITER_H_
#define KELP_CONVERTER_INFO_WRITER_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "converter/settings.h"
#include "platform/output_stream.h"

// The first line of every new kelpinfo, without its line end.
extern const char info_first_line[];

// False when a list could not be walked whole.
bool write_info(output_stream& out, const converter_settings& settings, settings_lists& lists);

// The old keys whose values only the new kelpinfo carries (the new kelprc has no
// line for them), each with the section that writes it.
struct kelpinfo_only_field {
  std::string_view key;
  std::int32_t section;
};
extern const std::array<kelpinfo_only_field, 9> kelpinfo_only_fields;

#endif  // KELP_CONVERTER_INFO_WRITER_H_
