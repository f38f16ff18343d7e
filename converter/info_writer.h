// Writes the new kelpinfo: a header and the sections that kelpinfo_flags selects.
#ifndef KELP_CONVERTER_INFO_WRITER_H_
#define KELP_CONVERTER_INFO_WRITER_H_

#include <ostream>
#include <string>

#include "disk_interface.h"
#include "settings.h"

void write_info(std::ostream& out, const converter_settings& settings);

// False, after a message on `err`, when the file cannot be opened or written.
bool write_info_file(disk_interface& disk, const std::string& info_path,
                     const converter_settings& settings, std::ostream& err);

#endif  // KELP_CONVERTER_INFO_WRITER_H_
