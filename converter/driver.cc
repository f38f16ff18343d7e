#include "driver.h"

#include "color_reader.h"
#include "color_writer.h"
#include "config_writer.h"
#include "info_writer.h"
#include "legacy_reader.h"
#include "native_path.h"
#include "settings.h"

const char usage_text[] =
    "Usage: kelprc-converter 0|1|2 [kelprc_file kelpinfo_file]\n\n"
    "1 means comment commands in kelprc and put more things to kelpinfo\n"
    "2 means convert colorscheme file only";

namespace {

std::optional<std::string> variable(const environment& env, const char* name) {
  const char* value = env(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The mode 0, 1 or 2, or none when the command line is refused.
std::optional<int> parse_mode(const std::vector<std::string>& args) {
  if (args.size() != 1 && args.size() != 3) return std::nullopt;
  const std::string& mode = args[0];
  if (mode.size() != 1 || mode[0] < '0' || mode[0] > '2') return std::nullopt;
  return mode[0] - '0';
}

int run_color_phase(disk_interface& disk, const config_paths& paths, std::ostream& err) {
  color_scheme_table table;
  read_color_schemes(disk, paths.colorschemes_path, table);
  return write_color_schemes(disk, paths.colors_dir, table, err) == color_phase_result::ok ? 0 : 1;
}

}  // namespace

std::optional<config_location> find_config_dir(const environment& env, disk_interface& disk) {
  std::optional<std::string> home = variable(env, "HOME");
  std::optional<std::string> appdata = variable(env, "APPDATA");
  if (home && appdata) {
    if (disk.is_directory(*appdata + "/Kelp")) return config_location{*appdata, "Kelp"};
    return config_location{*home, ".kelp"};
  }
  if (home) return config_location{*home, ".kelp"};
  if (appdata) return config_location{*appdata, "Kelp"};
  return std::nullopt;
}

config_paths build_config_paths(const config_location& location) {
  config_paths paths;
  paths.config_dir = location.base + "/" + location.name;
  const std::string& dir = paths.config_dir;
  paths.kelprc_path = dir + "/kelprc";
  paths.kelprc_backup_path = dir + "/kelprc.bak";
  paths.startup_path = dir + "/startup";
  paths.kelpinfo_path = dir + "/kelpinfo";
  paths.kelpinfo_backup_path = dir + "/kelpinfo.bak";
  paths.colorschemes_path = dir + "/colorschemes";
  paths.colors_dir = dir + "/colors";
  for (std::string* path : {&paths.config_dir, &paths.kelprc_path, &paths.kelprc_backup_path,
                            &paths.startup_path, &paths.kelpinfo_path, &paths.kelpinfo_backup_path,
                            &paths.colorschemes_path, &paths.colors_dir})
    to_native_separators(*path);
  return paths;
}

bool backup_old_file(disk_interface& disk, const std::string& old_path,
                     const std::string& backup_path, std::string_view file_kind,
                     std::ostream& err) {
  if (!disk.exists(old_path)) return true;
  // Whether an older backup could be removed shows in the move that follows.
  if (disk.exists(backup_path)) disk.remove_file(backup_path);
  if (disk.rename_file(old_path, backup_path)) return true;
  err << "Can't move " << file_kind << " file to make a backup copy (from \"" << old_path
      << "\" to \"" << backup_path << "\")\n";
  return false;
}

int run_converter(const std::vector<std::string>& args, const environment& env,
                  disk_interface& disk, std::ostream& out, std::ostream& err) {
  std::optional<int> mode = parse_mode(args);
  if (!mode) {
    out << usage_text << "\n";
    return 1;
  }
  std::optional<config_location> location = find_config_dir(env, disk);
  if (!location) {
    out << "Can't find configuration directory\n";
    return 1;
  }
  const config_paths paths = build_config_paths(*location);
  if (*mode == 2) return run_color_phase(disk, paths, err);

  const bool explicit_outputs = args.size() == 3;
  const std::string& output_kelprc_path = explicit_outputs ? args[1] : paths.kelprc_path;
  const std::string& output_kelpinfo_path = explicit_outputs ? args[2] : paths.kelpinfo_path;

  converter_settings settings;
  if (*mode == 0) settings.kelpinfo_flags = kelpinfo_bookmarks;
  read_legacy_config(disk, paths.kelprc_path, settings);
  read_legacy_config(disk, paths.kelpinfo_path, settings);

  if (!backup_old_file(disk, paths.kelprc_path, paths.kelprc_backup_path, "kelprc", err) ||
      !backup_old_file(disk, paths.kelpinfo_path, paths.kelpinfo_backup_path, "kelpinfo", err))
    return 1;

  if (!write_config_file(disk, output_kelprc_path, paths.startup_path, *mode, settings, err) ||
      !write_info_file(disk, output_kelpinfo_path, settings, err))
    return 1;

  return run_color_phase(disk, paths, err);
}
