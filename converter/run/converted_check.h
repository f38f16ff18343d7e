// Tells a configuration an earlier run converted from an old one, whatever an
// editor did to it since: a byte-order mark added (older Notepad adds one), the
// first line deleted or replaced by another comment. The old format has no
// comment lines that begin with '"', so a file that holds nothing the old reader
// would take and whose first line that is not empty is such a comment is new.
#ifndef KELP_CONVERTER_RUN_CONVERTED_CHECK_H_
#define KELP_CONVERTER_RUN_CONVERTED_CHECK_H_

#include <istream>
#include <optional>
#include <string>

#include "converter/config_paths.h"
#include "converter/run/old_file.h"
#include "platform/disk_interface.h"

// The file at the old kelprc's name, read to the end if need be.
bool reads_as_new_kelprc(std::istream& in);
// A given output, which is read no further than its first line: true when it begins
// with the new kelprc's first line and a line end, LF or CRLF, as a conversion
// wrote it.
bool begins_as_new_kelprc(std::istream& in);
// The file at the old kelpinfo's name: after an optional byte-order mark, the new
// kelpinfo's header line.
bool reads_as_new_kelpinfo(std::istream& in);

// The two output paths given on the command line, when they were.
struct given_outputs {
  const std::optional<std::string>& kelprc;
  const std::optional<std::string>& kelpinfo;
};

// True when an earlier run converted this configuration: the old kelprc's name, or,
// with no old kelprc there, the old kelpinfo's, then a given output that holds a new
// kelprc or a new kelpinfo (one path may take both). None when that file could not
// be read (or the reading was stopped); `looked_at` is then its path. An old kelprc
// it opened and found old is handed over in `old_kelprc`, for the readings of the
// conversion, which `watch` watches as it does this one.
std::optional<bool> already_converted(disk_interface& disk, const config_paths& paths,
                                      const given_outputs& given, std::string& looked_at,
                                      std::optional<old_file_reading>& old_kelprc,
                                      const reading_watch& watch = {});

#endif  // KELP_CONVERTER_RUN_CONVERTED_CHECK_H_
