#include "driver.h"

#include "color_reader.h"
#include "color_writer.h"
#include "config_writer.h"
#include "info_writer.h"
#include "legacy_reader.h"
#include "native_path.h"
#include "settings.h"
#include "whole_file.h"

const char program_version[] = KELP_VERSION;

const char usage_text[] =
    "Usage: kelprc-converter 0|1|2 [kelprc_file kelpinfo_file]\n\n"
    "1 means comment commands in kelprc and put more things to kelpinfo\n"
    "2 means convert colorscheme file only";

namespace {

std::optional<std::string> variable(const environment& env, const char* name) {
  std::optional<std::string> value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The mode 0, 1 or 2, or none when the command line is refused.
std::optional<int> parse_mode(const std::vector<std::string>& args) {
  if (args.size() != 1 && args.size() != 3) return std::nullopt;
  const std::string& mode = args[0];
  if (mode.size() != 1 || mode[0] < '0' || mode[0] > '2') return std::nullopt;
  return mode[0] - '0';
}

int run_color_phase(disk_interface& disk, const config_paths& paths, scheme_files which,
                    std::ostream& err) {
  color_scheme_table table;
  if (!read_color_schemes(disk, paths.colorschemes_path, table)) {
    err << "Can't read file \"" << paths.colorschemes_path << "\"\n";
    return 1;
  }
  return write_color_schemes(disk, paths.colors_dir, table, which, err) == color_phase_result::ok
             ? 0
             : 1;
}

bool read_old_file(disk_interface& disk, const std::string& path, converter_settings& settings,
                   std::ostream& err) {
  if (read_legacy_config(disk, path, settings)) return true;
  err << "Can't read file \"" << path << "\"\n";
  return false;
}

// One of the two new files: where it goes, how it gets there, what it says on failure.
struct output {
  const char* kind;    // "configuration" or "info", as the messages name it
  std::string path;    // as the messages show it: given, or the default
  std::string target;  // where it is written
  arrival how = arrival::replace;
  std::optional<new_file> file;

  void report_open(std::ostream& err) const {
    err << "Can't open " << kind << " file \"" << path << "\" for writing\n";
  }
  void report_write(std::ostream& err) const {
    err << "Can't write " << kind << " file \"" << path << "\"\n";
  }
};

struct moved_file {
  std::string from, to;
};

// Undoes a conversion that did not complete: this run's new files go, and the old
// files come back to their names. A given output that was replaced stays replaced.
void roll_back(disk_interface& disk, std::vector<output*> outputs,
               const std::vector<moved_file>& moved) {
  for (output* o : outputs)
    if (o->file && (!o->file->temp_path.empty() || !o->file->replaces))
      discard_new_file(disk, *o->file);
  // Never over a file another run put there meanwhile: an old file that cannot go
  // back stays whole at its backup name.
  for (const moved_file& m : moved) disk.move_no_replace(m.to, m.from);
}

// The default outputs, and a given one naming an old file, arrive at a name that the
// backups empty; any other given output replaces what is at its name.
output plan_output(disk_interface& disk, const config_paths& paths, const char* kind,
                   const std::string& path, bool given) {
  output o{kind, path, path, arrival::replace, std::nullopt};
  if (!given) {
    o.how = arrival::free_name;
  } else {
    for (const std::string* old : {&paths.kelprc_path, &paths.kelpinfo_path}) {
      if (disk.same_entry(path, *old)) {
        o.target = *old;
        o.how = arrival::free_name;
      }
    }
  }
  return o;
}

// Reads the old files, writes both new files whole under temporary names, moves the
// old files to their backups, and only then gives the new files their names. Any
// failure undoes what was done: the old files are back at their names, whole.
bool convert_configuration(disk_interface& disk, const config_paths& paths, int mode,
                           const std::string* given_kelprc, const std::string* given_kelpinfo,
                           std::ostream& err) {
  converter_settings settings;
  if (mode == 0) settings.kelpinfo_flags = kelpinfo_bookmarks;
  if (!read_old_file(disk, paths.kelprc_path, settings, err) ||
      !read_old_file(disk, paths.kelpinfo_path, settings, err))
    return false;

  output kelprc = plan_output(disk, paths, "configuration",
                              given_kelprc ? *given_kelprc : paths.kelprc_path, given_kelprc);
  output kelpinfo = plan_output(
      disk, paths, "info", given_kelpinfo ? *given_kelpinfo : paths.kelpinfo_path, given_kelpinfo);
  std::vector<moved_file> moved;
  auto fail = [&]() {
    roll_back(disk, {&kelprc, &kelpinfo}, moved);
    return false;
  };

  // Step 1: each new file whole under its temporary name. The startup file is read
  // now, while no new file has a final name it could be.
  for (output* o : {&kelprc, &kelpinfo}) {
    o->file = start_new_file(disk, o->target, o->how);
    if (!o->file) {
      o->report_open(err);
      return fail();
    }
    if (o == &kelprc) {
      auto startup = disk.open_read(paths.startup_path);
      if (!write_config(o->file->file->stream(), settings, mode, startup.get())) {
        err << "Can't read file \"" << paths.startup_path << "\"\n";
        return fail();
      }
    } else {
      write_info(o->file->file->stream(), settings);
    }
    if (!finish_new_file(*o->file)) {
      o->report_write(err);
      return fail();
    }
  }

  // Step 2: the old files to backups that replace nothing.
  const std::pair<const std::string*, const std::string*> old_files[] = {
      {&paths.kelprc_path, &paths.kelprc_backup_path},
      {&paths.kelpinfo_path, &paths.kelpinfo_backup_path}};
  for (const auto& [old_path, backup_path] : old_files) {
    if (!disk.entry_exists(*old_path)) continue;
    std::optional<std::string> backup = backup_old_file(
        disk, *old_path, *backup_path, old_path == &paths.kelprc_path ? "kelprc" : "kelpinfo", err);
    if (!backup) return fail();
    moved.push_back({*old_path, *backup});
  }

  // Step 3: the names. Those that must be free first: a file that arrived there
  // meanwhile fails the run before any given output is replaced.
  for (arrival how : {arrival::free_name, arrival::replace}) {
    for (output* o : {&kelprc, &kelpinfo}) {
      if (o->how != how || place_new_file(disk, *o->file)) continue;
      o->report_open(err);
      return fail();
    }
  }
  return true;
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

std::optional<std::string> backup_old_file(disk_interface& disk, const std::string& old_path,
                                           const std::string& backup_path,
                                           std::string_view file_kind, std::ostream& err) {
  constexpr int most_backups = 100000;
  std::string tried = backup_path;
  for (int n = 1;; ++n) {
    // Another run may take a name between a look and a move: the move itself refuses.
    move_result result = disk.move_no_replace(old_path, tried);
    if (result == move_result::moved) return tried;
    if (result == move_result::failed || n == most_backups) break;
    tried = backup_path + "." + std::to_string(n);
  }
  err << "Can't move " << file_kind << " file to make a backup copy (from \"" << old_path
      << "\" to \"" << tried << "\")\n";
  return std::nullopt;
}

bool already_converted(disk_interface& disk, const config_paths& paths,
                       const std::string* given_kelprc_output) {
  std::unique_ptr<input_file> in;
  if (disk.entry_exists(paths.kelprc_path)) {
    in = disk.open_read(paths.kelprc_path);
  } else if (given_kelprc_output != nullptr &&
             disk.kind(*given_kelprc_output) == file_kind::regular) {
    // Only a regular file: reading a device or a FIFO may block or consume what
    // it holds.
    in = disk.open_read(*given_kelprc_output);
  }
  return in && begins_as_new_kelprc(in->stream());
}

int run_converter(const std::vector<std::string>& args, const environment& env,
                  disk_interface& disk, std::ostream& out, std::ostream& err) {
  // The conventional switches, alone: they look at no file and no variable.
  if (args.size() == 1 && args[0] == "--help") {
    out << usage_text << "\n";
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "kelprc-converter " << program_version << "\n";
    return 0;
  }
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
  if (*mode == 2) return run_color_phase(disk, paths, scheme_files::all, err);

  const std::string* given_kelprc = args.size() == 3 ? &args[1] : nullptr;
  const std::string* given_kelpinfo = args.size() == 3 ? &args[2] : nullptr;
  // A second run must not take the first one's output for an old configuration.
  if (already_converted(disk, paths, given_kelprc))
    return run_color_phase(disk, paths, scheme_files::missing_only, err);
  if (!convert_configuration(disk, paths, *mode, given_kelprc, given_kelpinfo, err)) return 1;
  return run_color_phase(disk, paths, scheme_files::all, err);
}
