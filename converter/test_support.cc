/*
 * Gives the converter's tests their input, their runs and a readable form of the results. Old
 * configuration text is parsed into settings and lists, which are then described as lines of text
 * that a test can compare whole. For complete runs, a memory disk is laid out under the same home
 * directory that the run's environment names. Other helpers search an operation log by prefix, or
 * stop a run at a chosen disk operation and return what the disk held then.
 */
#include "converter/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "converter/driver.h"
#include "converter/legacy_reader.h"
#include "platform/native_path.h"
#include "platform/testing/faulty_disk.h"

namespace {

template <typename T>
void describe(std::ostringstream& out, const char* name, const T& value, const T& initial) {
  if (value != initial) out << name << "=" << value << "\n";
}

// Chosen over the template for optional strings, which a stream cannot print.
void describe(std::ostringstream& out, const char* name, const std::optional<std::string>& value,
              const std::optional<std::string>& initial) {
  if (value != initial) out << name << "=" << (value ? *value : "(none)") << "\n";
}

std::string text(const std::optional<std::string_view>& value) {
  return value ? std::string(*value) : "(none)";
}

}  // namespace

std::string describe_changes(const converter_settings& s, settings_lists* lists) {
  const converter_settings d;
  std::ostringstream out;
// One name serves as both label and member, so use_trash set to 0 prints "use_trash=0". A field
// added to converter_settings needs a line below, or a change to it goes unseen.
#define KELP_DESCRIBE(field) describe(out, #field, s.field, d.field)
  KELP_DESCRIBE(kelpinfo_flags);
  KELP_DESCRIBE(vi_command);
  KELP_DESCRIBE(use_trash);
  KELP_DESCRIBE(history_length);
  KELP_DESCRIBE(follow_links);
  KELP_DESCRIBE(fast_run);
  KELP_DESCRIBE(sort_numbers);
  KELP_DESCRIBE(undo_levels);
  KELP_DESCRIBE(use_vim_help);
  KELP_DESCRIBE(run_executable);
  KELP_DESCRIBE(use_iec_prefixes);
  KELP_DESCRIBE(fuse_home);
  KELP_DESCRIBE(time_stamp_format);
  KELP_DESCRIBE(window_count);
  KELP_DESCRIBE(left_window_sort_type);
  KELP_DESCRIBE(right_window_sort_type);
  KELP_DESCRIBE(lwin_filter);
  KELP_DESCRIBE(lwin_invert);
  KELP_DESCRIBE(rwin_filter);
  KELP_DESCRIBE(rwin_invert);
  KELP_DESCRIBE(use_screen);
  KELP_DESCRIBE(color_scheme_name);
  KELP_DESCRIBE(lwin_path);
  KELP_DESCRIBE(rwin_path);
#undef KELP_DESCRIBE
  if (lists == nullptr) return out.str();
  walk_list(*lists, &settings_lists::bookmarks, [&](const bookmark_entry& b) {
    out << "bookmark " << b.mark << "|" << b.directory << "|" << b.file << "\n";
  });
  walk_list(*lists, &settings_lists::commands, [&](const command_entry& c) {
    out << "command " << c.name << "|" << text(c.action) << "\n";
  });
  walk_list(*lists, &settings_lists::filetypes, [&](const filetype_entry& f) {
    out << "filetype " << f.description << "|" << text(f.patterns) << "|" << f.viewer << "|"
        << f.programs << "\n";
  });
  return out.str();
}

old_config_text::old_config_text(const std::string& text, std::int32_t flags)
    : in(text), lists({{&in}}) {
  settings.kelpinfo_flags = flags;
  read_legacy_config(in, settings);
}

old_config_text rich_old_config(std::int32_t flags) {
  // Returned straight from the constructor call, so the object is built in the caller's place and
  // the address of `in` given to `lists` stays right.
  return old_config_text(read_testdata("rich/kelprc"), flags);
}

void lay_out_old_config(memory_disk& disk, bool colors_exist) {
  const auto native = [](std::string path) {
    to_native_separators(path);
    return path;
  };
  const std::string dir = native("/home/u/.kelp");
  for (const char* d : {"/home", "/home/u", "/out"}) disk.add_directory(d);
  disk.add_directory(dir);
  disk.add_file(native(dir + "/kelprc"), read_testdata("rich/kelprc"));
  disk.add_file(native(dir + "/kelpinfo"), "SAVE_LOCATION=0\nBOOKMARKS=a=/x=y\n");
  disk.add_file(native(dir + "/kelprc.bak"), "an older backup\n");
  disk.add_file(native(dir + "/startup"), read_testdata("rich/startup"));
  disk.add_file(native(dir + "/colorschemes"), "COLORSCHEME=Dark\nCOLORSCHEME=Light\n");
  disk.add_file("/out/rc", "an earlier output\n");
  if (colors_exist) {
    // Only Dark of the two schemes gets a file, so a run meets one scheme that is there and one
    // that is missing.
    disk.add_directory(native(dir + "/colors"));
    disk.add_file(native(dir + "/colors/Dark"), "an earlier scheme\n");
  }
}

std::pair<int, std::string> run_at_home(disk_interface& disk,
                                        const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // Knows HOME alone, so that the variables of the machine running the tests cannot change a
  // result.
  const environment env = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HOME") return std::string("/home/u");
    return std::nullopt;
  };
  const int status = convert_or_report(args, env, disk, out, err);
  return {status, out.str() + err.str()};
}

// The second layout names two outputs in /out: lay_out_old_config puts a file at rc but none at
// info.
const run_layout every_mode[3] = {
    {{"1"}, false},
    {{"0", "/out/rc", "/out/info"}, true},
    {{"2"}, true},
};

size_t first_starting(const std::vector<std::string>& log, const std::string& start) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind(start, 0) == 0) return i;
  // The result is then past the last index, so a caller must not use it to read the log.
  ADD_FAILURE() << "never: " << start;
  return log.size();
}

size_t last_starting(const std::vector<std::string>& log, const std::string& start) {
  size_t found = 0;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind(start, 0) == 0) found = i;
  return found;
}

namespace {

struct killed {};

}  // namespace

disk_entries killed_after_operation(const disk_entries& start, size_t k,
                                    const std::function<void(disk_interface&)>& run, bool& finished,
                                    std::set<int> fail_at) {
  memory_disk disk;
  disk.entries = start;
  faulty_disk faults(disk);
  faults.fail_at = std::move(fail_at);
  disk_entries at_kill;
  bool fired = false;
  faults.before_operation = [&](size_t n) {
    // With k = 2, operations 1 and 2 are done and 3 is not. The entries are copied before the
    // throw, because cleanup while the stack unwinds may still change the disk, which a killed
    // process could not do. Testing for equality lets those later operations through.
    if (n == k + 1) {
      at_kill = disk.entries;
      fired = true;
      throw killed();
    }
  };
  try {
    run(faults);
  } catch (const killed&) {
  }
  // Rests on `fired` and not on the catch, so it holds even if the run swallows the exception. A
  // caller can raise k until this turns true and so stop at every operation.
  finished = !fired;
  return fired ? at_kill : disk.entries;
}
