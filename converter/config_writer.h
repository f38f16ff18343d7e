// Writes the new kelprc: set, colorscheme, command, filetype and fileviewer lines
// under fixed comment blocks, then the user's startup file.
#ifndef KELP_CONVERTER_CONFIG_WRITER_H_
#define KELP_CONVERTER_CONFIG_WRITER_H_

#include <istream>
#include <string>

#include "converter/settings.h"
#include "platform/output_stream.h"

// The passes after the options, each into a stream. Mode 0 writes live commands,
// mode 1 comments. False when a list could not be walked whole.
bool write_config_lists(output_stream& out, const converter_settings& settings,
                        settings_lists& lists, int mode);
void write_config_kelpinfo_option(output_stream& out, const converter_settings& settings, int mode);
// `startup` is null when there is no startup file.
void write_config_startup(output_stream& out, std::istream* startup);

// The whole file: the four passes, then the startup file, which is null when there
// is none. False when a list could not be walked whole (whether the startup file
// was read whole, its stream's owner knows).
bool write_config(output_stream& out, const converter_settings& settings, settings_lists& lists,
                  int mode, std::istream* startup);

// The first line of every new kelprc, without its line end (converted_check.h tells
// a file that begins with it).
extern const char config_first_line[];

#endif  // KELP_CONVERTER_CONFIG_WRITER_H_
