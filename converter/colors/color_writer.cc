/*
 * Turns a table of color schemes into one text file per scheme and hands the files to a conversion
 * run. stage_color_schemes first settles every file name and whether it was there, then goes
 * through the schemes in table order and skips, keeps or stages each. The text comes from
 * write_color_scheme: a fixed header, then a line per group whose values color_text and
 * attribute_text spell. Nothing is committed here; that is left to the caller that owns the run.
 */
#include "converter/colors/color_writer.h"

#include <optional>
#include <vector>

#include "platform/native_path.h"

const std::array<std::string_view, 8> color_names = {"black", "blue",    "green",  "cyan",
                                                     "red",   "magenta", "yellow", "white"};

// Only -1 is "none". Other values outside 0 to 7 come out as digits, so 8 gives "8" and -2 gives
// "-2"; the range test also keeps the index inside color_names.
std::string color_text(std::int32_t color) {
  if (color == -1) return "none";
  if (color >= 0 && color <= 7) return std::string(color_names[color]);
  return std::to_string(color);
}

// Adds a word and a comma for each attribute found, in a fixed order, and drops the last comma:
// bold with reverse builds "bold,reverse,standout," and returns "bold,reverse,standout".
std::string attribute_text(std::int32_t attr) {
  if (attr == 0) return "none";
  std::string text;
  if (attr & attr_bold) text += "bold,";
  if (attr & attr_underline) text += "underline,";
  if (attr & attr_reverse) text += "reverse,";
  // Standout is made of two bits and both must be set; a test for nonzero would also name it for
  // bold alone.
  if ((attr & attr_standout) == attr_standout) text += "standout,";
  // A word without any of the three bits cannot come from the defaults; it has no
  // attribute to name.
  if (text.empty()) return "none";
  text.pop_back();
  return text;
}

// The scheme's name, directory and flag are not written; two schemes with equal groups give the
// same text.
void write_color_scheme(output_stream& out, const color_scheme& scheme) {
  out << "\" vim: filetype=kelp :\n"
         "\" You can edit this file by hand.\n"
         "\" The \" character at the beginning of a line comments out the line.\n"
         "\" Blank lines are ignored.\n\n"
         "\" The Default color scheme is used for any directory that does not have\n"
         "\" a specified scheme and for parts of user interface like menus. A\n"
         "\" color scheme set for a base directory will also\n"
         "\" be used for the sub directories.\n\n"
         "\" The standard ncurses colors are:\n"
         "\" Default = -1 = None, can be used for transparency or default color\n"
         "\" Black = 0\n"
         "\" Red = 1\n"
         "\" Green = 2\n"
         "\" Yellow = 3\n"
         "\" Blue = 4\n"
         "\" Magenta = 5\n"
         "\" Cyan = 6\n"
         "\" White = 7\n\n"
         "\" Available style values (some of them can be combined):\n"
         "\" bold\n"
         "\" underline\n"
         "\" reverse or inverse\n"
         "\" standout\n"
         "\" none\n\n"
         "\" Kelp supports 256 colors you can use color numbers 0-255\n"
         "\" (requires properly set up terminal: set your TERM environment variable\n"
         "\" (directly or using resources) to some color terminal name (e.g.\n"
         "\" xterm-256color) from /usr/lib/terminfo/; you can check current number\n"
         "\" of colors in your terminal with tput colors command)\n\n"
         "\" highlight group cterm=style ctermfg=foreground_color ctermbg=background_color\n\n";
  // The default Directory entry {3, -1, attr_bold} becomes "highlight Directory cterm=bold
  // ctermfg=cyan ctermbg=none".
  for (int i = 0; i < highlight_group_count; ++i) {
    const color_entry& entry = scheme.colors[i];
    out << "highlight " << highlight_group_names[i] << " cterm=" << attribute_text(entry.attr)
        << " ctermfg=" << color_text(entry.fg) << " ctermbg=" << color_text(entry.bg) << "\n";
  }
}

bool stage_color_schemes(conversion& run, disk_interface& disk, const std::string& colors_dir,
                         const color_scheme_table& table, scheme_files which,
                         const std::string& colorschemes_path, run_messages& messages) {
  if (!run.make_directory(colors_dir, messages)) return false;
  // Each scheme's file name, and what was there before this run, so that two
  // schemes of one name still end with the later one.
  std::vector<std::string> names;
  std::vector<bool> existed;
  for (int i = 0; i < table.color_scheme_count; ++i) {
    const std::string& name = table.color_schemes[i].name;
    names.push_back(table.names_in_utf8 ? name : file_name_from_text(name));
    // Under scheme_files::all this is false without asking the disk, and a name that is not plain
    // is never looked up.
    existed.push_back(which == scheme_files::missing_only && is_plain_file_name(names.back()) &&
                      disk.entry_exists(colors_dir + "/" + names.back()));
  }

  for (int i = 0; i < table.color_scheme_count; ++i) {
    const std::string path = colors_dir + "/" + names[i];
    // The name comes from the old file: one that could reach outside the colors
    // directory ("..", "../x", an absolute path) or name a device is never used as
    // a path. Refused in a re-run too, before "only what is missing" is asked.
    if (!is_plain_file_name(names[i])) {
      messages.add(message_kind::cannot_create_scheme, path);
      // The skip is recorded in the run and the loop goes on, so one refused name does not cost
      // the other schemes their files.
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
    // Any other result lets the loop go on, so a file that could not be created does not stop the
    // later schemes.
    if (staged == stage_result::failed) return false;
  }
  return true;
}
