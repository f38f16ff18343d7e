/*
 * Picks a user's configuration directory from the environment and derives the file paths in it.
 * find_config_dir yields a base and a name, build_config_paths joins them, and paths_in fills in
 * the rest from that one string.
 */
#include "converter/config_paths.h"

#include "platform/native_path.h"

namespace {

std::optional<std::string> variable(const environment& env, const char* name) {
  std::optional<std::string> value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<config_location> find_config_dir(const environment& env, disk_interface& disk) {
  std::optional<std::string> home = variable(env, "HOME");
  std::optional<std::string> appdata = variable(env, "APPDATA");
  if (home && appdata) {
    // The disk is asked only when both variables are set; in the other cases the returned
    // directory may not exist.
    if (disk.is_directory(*appdata + "/Kelp")) return config_location{*appdata, "Kelp"};
    return config_location{*home, ".kelp"};
  }
  if (home) return config_location{*home, ".kelp"};
  if (appdata) return config_location{*appdata, "Kelp"};
  return std::nullopt;
}

config_paths build_config_paths(const config_location& location) {
  return paths_in(location.base + "/" + location.name);
}

config_paths paths_in(const std::string& config_dir) {
  config_paths paths;
  paths.config_dir = config_dir;
  const std::string& dir = paths.config_dir;
  paths.kelprc_path = dir + "/kelprc";
  paths.kelprc_backup_path = dir + "/kelprc.bak";
  paths.startup_path = dir + "/startup";
  paths.kelpinfo_path = dir + "/kelpinfo";
  paths.kelpinfo_backup_path = dir + "/kelpinfo.bak";
  paths.colorschemes_path = dir + "/colorschemes";
  paths.colors_dir = dir + "/colors";
  // The paths are joined with '/' and converted only here, so a field left out of this list would
  // keep its forward slashes.
  for (std::string* path : {&paths.config_dir, &paths.kelprc_path, &paths.kelprc_backup_path,
                            &paths.startup_path, &paths.kelpinfo_path, &paths.kelpinfo_backup_path,
                            &paths.colorschemes_path, &paths.colors_dir})
    to_native_separators(*path);
  return paths;
}
