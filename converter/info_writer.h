// Writes the new kelpinfo: a header and the sections that kelpinfo_flags selects.
#ifndef KELP_CONVERTER_INFO_WRITER_H_
#define KELP_CONVERTER_INFO_WRITER_H_

#include "converter/settings.h"
#include "platform/output_stream.h"

// The first line of every new kelpinfo, without its line end.
extern const char info_first_line[];

void write_info(output_stream& out, const converter_settings& settings);

#endif  // KELP_CONVERTER_INFO_WRITER_H_
