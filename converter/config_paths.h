// Where one user's configuration lives: the directory, found from the environment,
// and every path in it.
#ifndef KELP_CONVERTER_CONFIG_PATHS_H_
#define KELP_CONVERTER_CONFIG_PATHS_H_

#include <optional>
#include <string>

#include "platform/disk_interface.h"
#include "platform/program_entry.h"

struct config_location {
  std::string base;  // the value of APPDATA or HOME
  std::string name;  // "Kelp" or ".kelp"
};

// Every path in the configuration directory, whole however long, spelled with the
// platform's separator.
struct config_paths {
  std::string config_dir;
  std::string kelprc_path;
  std::string kelprc_backup_path;
  std::string startup_path;
  std::string kelpinfo_path;
  std::string kelpinfo_backup_path;
  std::string colorschemes_path;
  std::string colors_dir;
};

// An existing APPDATA/Kelp wins; else HOME/.kelp, tested or not; else APPDATA/Kelp.
// A variable counts only when it is present and not empty.
std::optional<config_location> find_config_dir(const environment& env, disk_interface& disk);
config_paths build_config_paths(const config_location& location);
// The same for a directory named as it is.
config_paths paths_in(const std::string& config_dir);

#endif  // KELP_CONVERTER_CONFIG_PATHS_H_
