// Writes the new kelprc: set, colorscheme, command, filetype and fileviewer lines
// under fixed comment blocks, then the user's startup file.
#ifndef KELP_CONVERTER_CONFIG_WRITER_H_
#define KELP_CONVERTER_CONFIG_WRITER_H_

#include <istream>
#include <ostream>
#include <string>

#include "disk_interface.h"
#include "settings.h"

// The four passes, each into a stream. Mode 0 writes live commands, mode 1 comments.
void write_config_options(std::ostream& out, const converter_settings& settings, int mode);
void write_config_lists(std::ostream& out, const converter_settings& settings, int mode);
void write_config_kelpinfo_option(std::ostream& out, const converter_settings& settings, int mode);
// `startup` is null when there is no readable startup file.
void write_config_startup(std::ostream& out, std::istream* startup);

// The whole file, opened and closed once per pass. False, after a message on `err`,
// when a pass cannot open the file or a write fails; the caller then ends with 1.
bool write_config_file(disk_interface& disk, const std::string& config_path,
                       const std::string& startup_path, int mode,
                       const converter_settings& settings, std::ostream& err);

#endif  // KELP_CONVERTER_CONFIG_WRITER_H_
