/*
 * Writes the settings out as kelpinfo text: a fixed first line, then blocks of lines that each
 * open with a blank line and a # heading. One set of flags, read from the settings, decides which
 * blocks appear, and a block whose flag is clear leaves no trace, not even its heading. Scalar
 * values come straight from the settings, while filetypes, commands and bookmarks are walked from
 * the lists, and only those walks decide the result returned to the caller.
 */
#include "converter/info_writer.h"

#include "converter/text_util.h"

const char info_first_line[] =
    "# You can edit this file by hand, but it's recommended not to do that.";

// Pairs a setting's name with the flag of the block that carries its value, so moving a value to
// another block below means changing its flag here too. The array size is spelled out: a row more
// than nine does not compile, and a row fewer leaves an empty one at the end.
const std::array<kelpinfo_only_field, 9> kelpinfo_only_fields = {{
    {"LEFT_WINDOW_SORT_TYPE", kelpinfo_tui},
    {"RIGHT_WINDOW_SORT_TYPE", kelpinfo_tui},
    {"LWIN_PATH", kelpinfo_dhistory},
    {"RWIN_PATH", kelpinfo_dhistory},
    {"LWIN_FILTER", kelpinfo_state},
    {"LWIN_INVERT", kelpinfo_state},
    {"RWIN_FILTER", kelpinfo_state},
    {"RWIN_INVERT", kelpinfo_state},
    {"USE_SCREEN", kelpinfo_state},
}};

namespace {

// The options, a value a line, each line a chain of its pieces (as the state below).
void write_info_options(output_stream& out, const converter_settings& s, std::int32_t flags) {
  if (flags & kelpinfo_options) {
    out << "\n# Options:\n";
    out << "=vicmd " << escaped_text{s.vi_command} << "\n";
    out << "=" << bool_word(s.use_trash) << "trash\n";
    // The number follows the second = directly, so a length of 15 gives "=history=15".
    out << "=history=" << s.history_length << "\n";
    out << "=" << bool_word(s.follow_links) << "followlinks\n";
    out << "=" << bool_word(s.fast_run) << "fastrun\n";
    out << "=" << bool_word(s.sort_numbers) << "sortnumbers\n";
    out << "=undolevels=" << s.undo_levels << "\n";
    out << "=" << bool_word(s.use_vim_help) << "vimhelp\n";
    out << "=" << bool_word(s.run_executable) << "runexec\n";
    out << "=" << bool_word(s.use_iec_prefixes) << "iec\n";
    out << "=fusehome=" << escaped_text{s.fuse_home} << "\n";
    out << "=timefmt=" << escaped_text{s.time_stamp_format} << "\n";
  }
}

// The window and state lines, a value a line.
void write_info_state(output_stream& out, const converter_settings& s, std::int32_t flags) {
  if (flags & kelpinfo_tui) {
    out << "\n# TUI:\n";
    out << "v" << s.window_count << "\n";
    out << "l" << s.left_window_sort_type << "\n";
    out << "r" << s.right_window_sort_type << "\n";
  }

  if (flags & kelpinfo_dhistory) {
    // This flag counts only inside the directory history block; alone it writes nothing. With it,
    // each window's path is followed by a line holding just the marker: /tmp on the left gives
    // "d/tmp", then "d".
    const bool savedirs = (flags & kelpinfo_savedirs) != 0;
    out << "\n# Left window history (oldest to newest):\n";
    out << "d" << text_or_empty(s.lwin_path) << "\n";
    if (savedirs) out << "d\n";
    out << "\n# Right window history (oldest to newest):\n";
    out << "D" << text_or_empty(s.rwin_path) << "\n";
    if (savedirs) out << "D\n";
  }

  if (flags & kelpinfo_state) {
    out << "\n# State:\n";
    out << "f" << text_or_empty(s.lwin_filter) << "\n";
    out << "i" << s.lwin_invert << "\n";
    out << "F" << text_or_empty(s.rwin_filter) << "\n";
    out << "I" << s.rwin_invert << "\n";
    out << "s" << s.use_screen << "\n";
  }

  if (flags & kelpinfo_cs) {
    out << "\n# Color scheme:\n";
    out << "c" << s.color_scheme_name << "\n";
  }
}

// The lists, a line an entry: each line's pieces end to end, checked for room once
// (see output_stream::write).
bool write_info_lists(output_stream& out, settings_lists& lists, std::int32_t flags) {
  bool whole = true;
  if (flags & kelpinfo_filetypes) {
    out << "\n# Filetypes:\n";
    whole = walk_list(lists, &settings_lists::filetypes, [&](const filetype_entry& f) {
      if (!f.programs.empty()) out.write('.', text_or_empty(f.patterns), "\n\t", f.programs, '\n');
    });
    out << "\n# Fileviewers:\n";
    // A second walk over the same list, so an entry with both programs and a viewer appears under
    // both headings, and one with neither under none. Once a walk has failed, && skips the later
    // ones, though their headings are still written.
    whole = whole && walk_list(lists, &settings_lists::filetypes, [&](const filetype_entry& f) {
              if (!f.viewer.empty())
                out.write(',', text_or_empty(f.patterns), "\n\t", f.viewer, '\n');
            });
  }

  if (flags & kelpinfo_commands) {
    out << "\n# Commands:\n";
    whole = whole && walk_list(lists, &settings_lists::commands, [&](const command_entry& c) {
              out.write('!', c.name, "\n\t", text_or_empty(c.action), '\n');
            });
  }

  if (flags & kelpinfo_bookmarks) {
    out << "\n# Bookmarks:\n";
    whole = whole && walk_list(lists, &settings_lists::bookmarks, [&](const bookmark_entry& b) {
              // Three lines an entry: mark a, directory /x and file y give "'a", then "/x" and
              // "y", each after a tab.
              out.write('\'', b.mark, "\n\t", escaped_text{b.directory}, "\n\t",
                        escaped_text{b.file}, '\n');
            });
  }
  return whole;
}

}  // namespace

bool write_info(output_stream& out, const converter_settings& s, settings_lists& lists) {
  const std::int32_t flags = s.kelpinfo_flags;
  out << info_first_line << "\n";
  write_info_options(out, s, flags);
  const bool whole = write_info_lists(out, lists, flags);
  write_info_state(out, s, flags);
  // False means a list was cut short or skipped, even though the state blocks after it were
  // written.
  return whole;
}
