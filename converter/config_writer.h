// Writes the new kelprc: set, colorscheme, command, filetype and fileviewer lines
// under fixed comment blocks, then the user's startup file.
#ifndef KELP_CONVERTER_CONFIG_WRITER_H_
#define KELP_CONVERTER_CONFIG_WRITER_H_

#include <istream>
#include <string>

#include "converter/settings.h"
#include "platform/disk_interface.h"

// The passes after the options, each into a stream. Mode 0 writes live commands,
// mode 1 comments.
void write_config_lists(output_stream& out, const converter_settings& settings, int mode);
void write_config_kelpinfo_option(output_stream& out, const converter_settings& settings, int mode);
// `startup` is null when there is no readable startup file.
void write_config_startup(output_stream& out, std::istream* startup);

// The whole file: the four passes, then the startup file, which is null when there
// is none to read. False when reading the startup file failed.
bool write_config(output_stream& out, const converter_settings& settings, int mode,
                  input_file* startup);

// The first line of every new kelprc, without its line end (converted_check.h tells
// a file that begins with it).
extern const char config_first_line[];

#endif  // KELP_CONVERTER_CONFIG_WRITER_H_
