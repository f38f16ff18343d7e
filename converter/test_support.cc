#include "test_support.h"

#include <fstream>
#include <sstream>

#include "legacy_reader.h"

std::string read_testdata(const std::string& name) {
  std::ifstream in(std::string(KELP_TESTDATA_DIR) + "/" + name, std::ios::binary);
  if (!in) return "(missing testdata " + name + ")";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

namespace {

template <typename T>
void describe(std::ostringstream& out, const char* name, const T& value, const T& initial) {
  if (value != initial) out << name << "=" << value << "\n";
}

void describe(std::ostringstream& out, const char* name, const std::optional<std::string>& value,
              const std::optional<std::string>& initial) {
  if (value != initial) out << name << "=" << (value ? *value : "(none)") << "\n";
}

std::string text(const std::optional<std::string_view>& value) {
  return value ? std::string(*value) : "(none)";
}

}  // namespace

std::string describe_changes(const converter_settings& s) {
  const converter_settings d;
  std::ostringstream out;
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
  for (const bookmark_entry& b : s.bookmarks)
    out << "bookmark " << b.mark << "|" << b.directory << "|" << b.file << "\n";
  for (const command_entry& c : s.commands)
    out << "command " << c.name << "|" << text(c.action) << "\n";
  for (const filetype_entry& f : s.filetypes)
    out << "filetype " << f.description << "|" << text(f.patterns) << "|" << f.viewer << "|"
        << f.programs << "\n";
  return out.str();
}

void fill_rich_settings(converter_settings& s) {
  std::istringstream old_config(read_testdata("rich/kelprc"));
  read_legacy_config(old_config, s);
}
