/*
 * Writes a new kelprc front to back into a stream: the options, the lists, the kelpinfo option,
 * then a copy of the startup file. write_config runs these passes, and their order is the layout
 * of the file. The mode reaches the first three as a number and decides which commands are live
 * and which are commented out. Entries come from walk_list, and a failed walk does not stop the
 * output but turns the result false, so a caller has to look at that result before it uses the
 * text.
 */
#include "converter/config_writer.h"

#include <memory>

#include "converter/text_util.h"

const char config_first_line[] = "\" vim: filetype=kelp :";

namespace {

// Lines that the file manager reads as commands in mode 0 and as comments in mode 1.
constexpr char commented[] = "\" ";
std::string_view command_prefix(int mode) { return mode == 0 ? "" : commented; }

// Calls `write(prefix)` with command_prefix(mode) as a literal: in the lines of a
// long list, every piece but the entry's texts is then of a size known where it
// is written (measured on the 10 MB bench input: 121.4 M instructions with the
// prefix as a view, 120.3 M as a literal, 1%).
template <class Write>
void with_command_prefix(int mode, Write&& write) {
  // The two calls pass arrays of different sizes, so `write` is instantiated once for each and has
  // to take its argument as `const auto&`. Choosing the literal with ?: would decay both to a
  // pointer and lose the size. The mode is also tested once here, not once for each entry.
  if (mode == 0)
    write("");
  else
    write(commented);
}

// The first pass: the header and the options.
void write_config_options(output_stream& out, const converter_settings& s, int mode) {
  // Each setting below is one line behind this prefix: a history length of 20 gives `set
  // history=20` in mode 0 and `" set history=20` in mode 1.
  const std::string_view prefix = command_prefix(mode);
  out << config_first_line
      << "\n"
         "\" You can edit this file by hand.\n"
         "\" The \" character at the beginning of a line comments out the line.\n"
         "\" Blank lines are ignored.\n"
         "\" The basic format for each item is shown with an example.\n"
         "\n\" This is the actual command used to start vi.  The default is vim.\n"
         "\" If you would like to use another vi clone such Elvis or Vile\n"
         "\" you will need to change this setting.\n";
  // No line end is written here; the newline that begins the next literal ends this line. Changing
  // the start of that literal would glue the two lines together.
  out << "\n" << prefix << "set vicmd=" << escaped_text{s.vi_command};
  out << "\n\" set vicmd=elvis\\ -G\\ termcap"
         "\n\" set vicmd=vile"
         "\n"
         "\n\" Trash Directory\n"
         "\" The default is to move files that are deleted with dd or :d to\n"
         "\" the trash directory.  If you change this you will not be able to move\n"
         "\" files by deleting them and then using p to put the file in the new location.\n"
         "\" I recommend not changing this until you are familiar with kelp.\n"
         "\" This probably shouldn't be an option.\n";
  // The word from bool_word stands directly before the option name, with no space between, because
  // the negated form is a single word, as in the `novimhelp` named further down.
  out << "\n" << prefix << "set " << bool_word(s.use_trash) << "trash\n";
  out << "\n\" This is how many directories to store in the directory history.\n";
  out << "\n" << prefix << "set history=" << s.history_length << "\n";
  out << "\n\" Follow links on l or Enter.\n";
  out << "\n" << prefix << "set " << bool_word(s.follow_links) << "followlinks\n";
  out << "\n\" With this option turned on you can run partially entered commands with"
         "\n\" unambiguous beginning using :! (e.g. :!Te instead of :!Terminal or :!Te<tab>).\n";
  out << "\n" << prefix << "set " << bool_word(s.fast_run) << "fastrun\n";
  out << "\n\" Natural sort of (version) numbers within text.\n";
  out << "\n" << prefix << "set " << bool_word(s.sort_numbers) << "sortnumbers\n";
  out << "\n\" Maximum number of changes that can be undone.\n";
  out << "\n" << prefix << "set undolevels=" << s.undo_levels << "\n";
  out << "\n\" If you installed the vim.txt help file set vimhelp.\n"
         "\" If would rather use a plain text help file set novimhelp.\n";
  out << "\n" << prefix << "set " << bool_word(s.use_vim_help) << "vimhelp\n";
  out << "\n\" If you would like to run an executable file when you\n"
         "\" press return on the file name set this.\n";
  out << "\n" << prefix << "set " << bool_word(s.run_executable) << "runexec\n";
  out << "\n\" Use KiB, MiB, ... instead of K, M, ...\n";
  out << "\n" << prefix << "set " << bool_word(s.use_iec_prefixes) << "iec\n";
  out << "\n\" Selected color scheme\n";
  out << "\n" << prefix << "colorscheme " << escaped_text{s.color_scheme_name} << "\n";
  out << "\n"
         "\" The FUSE_HOME directory will be used as a root dir for all FUSE mounts.\n"
         "\" Unless it exists with write/exec permissions set, kelp will attempt to\n"
         "\" create it.\n";
  out << "\n" << prefix << "set fusehome=" << escaped_text{s.fuse_home} << "\n";
  out << "\n\" Format for displaying time in file list. For example:\n"
         "\" set timefmt=%m/%d-%H:%M\n"
         "\" See man date or man strftime for details.\n";
  out << "\n" << prefix << "set timefmt=" << escaped_text{s.time_stamp_format} << "\n";
}

}  // namespace

bool write_config_lists(output_stream& out, const converter_settings& s, settings_lists& lists,
                        int mode) {
  out << "\n\" :mark mark /full/directory/path [filename]\n\n";
  // `whole` starts with the result of the bookmark walk and can only go from true to false
  // afterwards. Bookmark lines carry a fixed comment mark, so they stay comments even in mode 0.
  bool whole = walk_list(lists, &settings_lists::bookmarks, [&](const bookmark_entry& b) {
    out.write("\" mark ", b.mark, ' ', escaped_text{b.directory}, ' ', escaped_text{b.file}, '\n');
  });

  out << "\n\" :com[mand] command_name action\n"
         "\" The following macros can be used in a command\n"
         "\" %a is replaced with the user arguments.\n"
         "\" %c the current file under the cursor.\n"
         "\" %C the current file under the cursor in the other directory.\n"
         "\" %f the current selected file, or files.\n"
         "\" %F the current selected file, or files in the other directory.\n"
         "\" %b same as %f %F.\n"
         "\" %d the current directory name.\n"
         "\" %D the other window directory name.\n"
         "\" %m run the command in a menu window\n\n";
  with_command_prefix(mode, [&](const auto& prefix) {
    // Once a walk has failed, && skips the walks that follow, while the fixed comment blocks are
    // still written. The failure of an earlier list thus cannot be covered by the success of a
    // later one.
    whole = whole && walk_list(lists, &settings_lists::commands, [&](const command_entry& c) {
              out.write(prefix, "command ", c.name, ' ', text_or_empty(c.action), '\n');
            });
  });

  out << "\n\" The file type is for the default programs to be used with\n"
         "\" a file extension.\n"
         "\" :filetype pattern1,pattern2 defaultprogram,program2\n"
         "\" :fileviewer pattern1,pattern2 consoleviewer\n"
         "\" The other programs for the file type can be accessed with the :file command\n"
         "\" The command macros %f, %F, %d, %F may be used in the commands.\n"
         "\" The %a macro is ignored.  To use a % you must put %%.\n\n";
  with_command_prefix(mode, [&](const auto& prefix) {
    whole = whole && walk_list(lists, &settings_lists::filetypes, [&](const filetype_entry& f) {
              // The description is a comment in both modes. Programs and viewer are tested
              // separately: an entry with both gives a filetype and a fileviewer line with the
              // same patterns, an entry with neither only its description and the blank line.
              out.write("\" ", f.description, '\n');
              if (!f.programs.empty())
                out.write(prefix, "filetype ", text_or_empty(f.patterns), ' ', f.programs, '\n');
              if (!f.viewer.empty())
                out.write(prefix, "fileviewer ", text_or_empty(f.patterns), ' ', f.viewer, '\n');
              out << '\n';
            });
  });

  out << "\" For automated FUSE mounts, you must register an extension with FILETYPE=..\n"
         "\" in one of following formats:\n"
         "\"\n"
         "\" :filetype extensions FUSE_MOUNT|some_mount_command using %SOURCE_FILE and "
         "%DESTINATION_DIR variables\n"
         "\" %SOURCE_FILE and %DESTINATION_DIR are filled in by kelp at runtime.\n"
         "\" A sample line might look like this:\n"
         "\" :filetype *.zip,*.jar,*.war,*.ear FUSE_MOUNT|fuse-zip %SOURCE_FILE "
         "%DESTINATION_DIR\n"
         "\"\n"
         "\" :filetype extensions FUSE_MOUNT2|some_mount_command using %PARAM and "
         "%DESTINATION_DIR variables\n"
         "\" %PARAM and %DESTINATION_DIR are filled in by kelp at runtime.\n"
         "\" A sample line might look like this:\n"
         "\" :filetype *.ssh FUSE_MOUNT2|sshfs %PARAM %DESTINATION_DIR\n"
         "\" %PARAM value is filled from the first line of file (whole line).\n"
         "\" Example first line for SshMount filetype: user@192.0.2.10:/srv/share\n"
         "\"\n"
         "\" You can also add %CLEAR if you want to clear screen before running FUSE\n"
         "\" program.\n";
  // `only` has no prefix, so it is live in both modes. It needs the tui bit clear and any window
  // count but 2: a count of 0 writes it just as 1 does.
  if ((s.kelpinfo_flags & kelpinfo_tui) == 0 && s.window_count != 2)
    out << "\n\" One window view\n"
           "only\n";
  return whole;
}

// Writes the option twice, with opposite prefixes, so that exactly one of the two lines is live:
// the vi-like one in mode 0, the other one in mode 1. A change to one prefix needs the reverse
// change to the other, or both lines would set the option.
void write_config_kelpinfo_option(output_stream& out, const converter_settings& s, int mode) {
  // Of the two lines, the one that keeps more in kelpinfo is live in mode 1.
  const std::string_view previous_prefix = mode == 0 ? "\" " : "";
  // This bit alone picks the longer form of both lines, which adds savedirs along with dhistory.
  // Setting kelpinfo_savedirs without it changes nothing here.
  bool dhistory = (s.kelpinfo_flags & kelpinfo_dhistory) != 0;
  out << "\n\" What should be saved automatically between kelp runs\n"
         "\" Like in previous versions of kelp\n";
  out << previous_prefix
      << (dhistory ? "set kelpinfo=options,filetypes,commands,bookmarks,tui,dhistory,state,cs,"
                     "savedirs,chistory,shistory,dirstack,registers,phistory\n"
                   : "set kelpinfo=options,filetypes,commands,bookmarks,tui,state,cs,chistory,"
                     "shistory,dirstack,registers,phistory\n");
  out << "\" Like in vi\n";
  out << command_prefix(mode)
      << (dhistory ? "set kelpinfo=bookmarks,dhistory,chistory,shistory,phistory,savedirs\n"
                   : "set kelpinfo=bookmarks,chistory,shistory,phistory\n");
}

// Copied in pieces of a fixed size, so that its size costs no memory. Each CRLF
// becomes one line end, as the readers see it; a CR at the end of a piece waits
// for the first byte of the next.
void write_config_startup(output_stream& out, std::istream* startup) {
  // No startup file writes nothing at all, while an empty one still gets the header below.
  if (startup == nullptr) return;
  out << "\n\" Here is content of your startup file\n\n";
  constexpr size_t piece_size = 1 << 16;
  std::unique_ptr<char[]> piece(new char[piece_size]);
  bool carriage_return = false;  // held back from the piece before
  for (;;) {
    // Reading goes straight to the stream buffer, so reaching the end sets no state flag on
    // `startup`. A short read is just a smaller piece; only a read without bytes ends the loop,
    // which also means that `rest` has a first byte below.
    const std::streamsize got =
        startup->rdbuf()->sgetn(piece.get(), static_cast<std::streamsize>(piece_size));
    if (got <= 0) break;
    std::string_view rest(piece.get(), static_cast<size_t>(got));
    // Settles the CR held back from the previous piece: with "a\r" and then "\nb" it is dropped
    // and the output is "a\nb"; with "a\r" and then "b" it is written after all.
    if (carriage_return && rest.front() != '\n') out << '\r';
    carriage_return = false;
    // Only a CR directly before a line feed is dropped. For "x\r\r\ny" the first round writes "x"
    // and, as another CR follows, a CR; the second drops its CR before the line feed; the
    // remaining "\ny" is written after the loop, giving "x\r\ny".
    for (size_t cr; (cr = rest.find('\r')) != std::string_view::npos;) {
      out << rest.substr(0, cr);
      rest.remove_prefix(cr + 1);
      // With nothing left in the piece there is no next byte to look at, and front() on an empty
      // view is undefined. The CR is remembered instead, and the write after the loop adds
      // nothing.
      if (rest.empty()) {
        carriage_return = true;
        break;
      }
      if (rest.front() != '\n') out << '\r';
    }
    out << rest;
  }
  // The input ended on a CR, so no line feed can follow and it is kept as it was.
  if (carriage_return) out << '\r';
}

bool write_config(output_stream& out, const converter_settings& settings, settings_lists& lists,
                  int mode, std::istream* startup) {
  write_config_options(out, settings, mode);
  // The result is held until the end: the remaining passes run even when a list failed, so a false
  // return comes with a complete-looking file that lacks entries.
  const bool whole = write_config_lists(out, settings, lists, mode);
  write_config_kelpinfo_option(out, settings, mode);
  write_config_startup(out, startup);
  return whole;
}
