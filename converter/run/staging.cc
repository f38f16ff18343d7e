#include "converter/run/staging.h"

#include <vector>

#include "converter/colors/color_writer.h"
#include "platform/native_path.h"

namespace {

// Each scheme's file name, and whether a file is there that this run keeps.
void scheme_names(disk_interface& disk, const std::string& colors_dir,
                  const color_scheme_table& table, scheme_files which,
                  std::vector<std::string>& names, std::vector<bool>& existed) {
  for (int i = 0; i < table.color_scheme_count; ++i) {
    const std::string& name = table.color_schemes[i].name;
    names.push_back(table.names_in_utf8 ? name : file_name_from_text(name));
    existed.push_back(which == scheme_files::missing_only && is_plain_file_name(names.back()) &&
                      disk.entry_exists(colors_dir + "/" + names.back()));
  }
}

}  // namespace

std::vector<std::string> scheme_file_paths(disk_interface& disk, const std::string& colors_dir,
                                           const color_scheme_table& table, scheme_files which) {
  std::vector<std::string> names, paths;
  std::vector<bool> existed;
  scheme_names(disk, colors_dir, table, which, names, existed);
  for (size_t i = 0; i < names.size(); ++i)
    if (is_plain_file_name(names[i]) && !existed[i]) paths.push_back(colors_dir + "/" + names[i]);
  return paths;
}

bool stage_color_schemes(conversion& run, disk_interface& disk, const std::string& colors_dir,
                         const color_scheme_table& table, scheme_files which,
                         const std::string& colorschemes_path, run_messages& messages) {
  if (!run.make_directory(colors_dir, messages)) return false;
  // Each scheme's file name, and what was there before this run, so that two
  // schemes of one name still end with the later one.
  std::vector<std::string> names;
  std::vector<bool> existed;
  scheme_names(disk, colors_dir, table, which, names, existed);

  for (int i = 0; i < table.color_scheme_count; ++i) {
    const std::string path = colors_dir + "/" + names[i];
    // The name comes from the old file: one that could reach outside the colors
    // directory ("..", "../x", an absolute path) or name a device is never used as
    // a path. Refused in a re-run too, before "only what is missing" is asked.
    if (!is_plain_file_name(names[i])) {
      messages.add(message_kind::cannot_create_scheme, path);
      run.decide({plan_action::kind::skip, path});
      continue;
    }
    if (existed[i]) {
      run.decide({plan_action::kind::keep, path});
      continue;
    }
    conversion::new_file& file =
        run.add_file(path, arrival::replace, file_role::scheme, path, colorschemes_path);
    const color_scheme& scheme = table.color_schemes[i];
    const stage_result staged = run.stage(
        file,
        [&](output_stream& out) {
          write_color_scheme(out, scheme);
          return true;
        },
        messages);
    if (staged == stage_result::failed) return false;
  }
  return true;
}
