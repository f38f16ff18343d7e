// The new files of a run written whole under their temporary names, as part of the
// run's transaction: here the scheme files, one for each scheme of the old
// colorschemes file, in the colors directory.
#ifndef KELP_CONVERTER_RUN_STAGING_H_
#define KELP_CONVERTER_RUN_STAGING_H_

#include <string>
#include <vector>

#include "converter/colors/color_scheme.h"
#include "converter/run/conversion.h"
#include "platform/disk_interface.h"

// Which scheme files a run writes.
enum class scheme_files {
  all,           // every scheme, over the file an earlier run left
  missing_only,  // a converted configuration: a file that is there may have been edited
};

// Makes the colors directory when it is missing and writes each scheme's file whole
// under its temporary name, as part of `run`, which names them when it commits. A
// scheme whose file cannot be created for a reason of its name or place is reported
// and skipped. False, after the message, when the run must fail: no directory, or
// a scheme file that could not be written.
// A new scheme file takes the permissions of the one it replaces, else those of
// `colorschemes_path`, the old file it comes from.
bool stage_color_schemes(conversion& run, disk_interface& disk, const std::string& colors_dir,
                         const color_scheme_table& table, scheme_files which,
                         const std::string& colorschemes_path, run_messages& messages);

// The paths of the scheme files stage_color_schemes will write, in its order, before
// anything is made: so that their names go into the intent with the others.
std::vector<std::string> scheme_file_paths(disk_interface& disk, const std::string& colors_dir,
                                           const color_scheme_table& table, scheme_files which);

#endif  // KELP_CONVERTER_RUN_STAGING_H_
