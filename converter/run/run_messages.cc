/*
 * Turns a run's messages into the English text a user reads. A message carries a kind and up to
 * three strings, and write_message picks the sentence by the kind and fills the strings in, so
 * what path and other stand for depends on the kind. Each sentence goes to the caller's stream and
 * ends with its own newline, so messages can be written one after another with nothing between
 * them. text() gives the same output as write(), gathered in a string.
 */
#include "converter/run/run_messages.h"

#include <sstream>

// Constant characters rather than a std::string, so the text is there without allocating when
// memory has run out. It has no newline; the not_enough_memory case adds one.
const char not_enough_memory_text[] = "Not enough memory";

void write_message(std::ostream& err, const run_message& m) {
  const std::string& path = m.path;
  // There is no default, so a compiler that checks switches over enumerations can name a kind left
  // without a case. At run time such a kind would write nothing.
  switch (m.kind) {
    case message_kind::cannot_open_for_writing:
      err << "Can't open " << m.file << " file \"" << path << "\" for writing\n";
      return;
    case message_kind::cannot_write:
      err << "Can't write " << m.file << " file \"" << path << "\"\n";
      return;
    case message_kind::cannot_create_scheme:
      err << "Can't create color scheme file at \"" << path << "\"\n";
      return;
    case message_kind::cannot_write_scheme:
      err << "Can't write color scheme file at \"" << path << "\"\n";
      return;
    case message_kind::cannot_write_record:
      err << "Can't write file \"" << path << "\"\n";
      return;
    case message_kind::cannot_create_colors_directory:
      err << "Can't create colors directory at \"" << path << "\"\n";
      return;
    case message_kind::cannot_make_backup:
      err << "Can't move " << m.file << " file to make a backup copy (from \"" << path << "\" to \""
          << m.other << "\")\n";
      return;
    case message_kind::cannot_read:
      err << "Can't read file \"" << path << "\"\n";
      return;
    case message_kind::cannot_lock:
      err << "Can't lock configuration directory \"" << path << "\"\n";
      return;
    case message_kind::cannot_lock_held:
      // The line stays open here because the detail in other is optional. With other "pid 12" it
      // ends in: another run holds it (pid 12). With an empty one the parentheses are left out
      // too.
      err << "Can't lock configuration directory \"" << path << "\": another run holds it";
      if (!m.other.empty()) err << " (" << m.other << ")";
      err << "\n";
      return;
    case message_kind::cannot_act_as_owner:
      err << "Can't act as the owner of \"" << path << "\"\n";
      return;
    case message_kind::cannot_use_as_output:
      err << "Can't use \"" << path << "\" as an output: the conversion reads or keeps it\n";
      return;
    case message_kind::refused_command_line:
      // Here path holds the reason for the refusal, not a file's path, so it stands without
      // quotes.
      err << "kelprc-converter: " << path << "\n";
      return;
    case message_kind::cannot_complete_killed_run:
      err << "Can't complete the conversion of a killed run (from \"" << path << "\" to \""
          << m.other << "\")\n";
      return;
    case message_kind::cannot_mend:
      err << "Can't mend a killed run: \"" << path << "\" does not match \"" << m.other << "\"\n";
      return;
    case message_kind::cannot_take_back:
      // An empty other means there is no place to move the file back to: it is the run's own
      // output, left for the next run to remove. Otherwise other is where the file at path
      // belongs.
      if (m.other.empty())
        err << "Can't take back \"" << path << "\", which the run wrote: the next run removes it\n";
      else
        err << "Can't move \"" << path << "\" back to \"" << m.other
            << "\": it stays there, whole, and the next run moves it back\n";
      return;
    case message_kind::cannot_restore_unrecorded:
      err << "Can't restore: no conversion is recorded in \"" << path << "\"\n";
      return;
    case message_kind::cannot_restore_not_its_backup:
      err << "Can't restore: \"" << path << "\" is not the file the conversion moved there\n";
      return;
    case message_kind::cannot_restore_backup_gone:
      err << "Can't restore: the backup \"" << path << "\" is gone\n";
      return;
    case message_kind::cannot_restore_taken:
      err << "Can't restore: \"" << path << "\" holds a file the conversion did not write\n";
      return;
    case message_kind::cannot_restore_set_aside:
      err << "Can't restore: cannot move \"" << path << "\" aside to \"" << m.other << "\"\n";
      return;
    case message_kind::cannot_restore_bad_record:
      // path is the record and other a name read from it, the reverse of a move's from and to.
      err << "Can't restore: \"" << path << "\" names \"" << m.other
          << "\", which a conversion does not write\n";
      return;
    case message_kind::cannot_restore_no_backup:
      err << "Can't restore: \"" << path << "\" keeps no backup of \"" << m.other
          << "\" to bring back\n";
      return;
    case message_kind::cannot_remove_directory:
      err << "Can't remove directory \"" << path << "\"\n";
      return;
    case message_kind::cannot_restore_foreign:
      err << "Can't restore: the record of the last conversion in \"" << path
          << "\" was made for another directory\n";
      return;
    case message_kind::cannot_find_config_dir:
      err << "Can't find configuration directory \"" << path << "\"\n";
      return;
    case message_kind::not_enough_memory:
      err << not_enough_memory_text << "\n";
      return;
  }
}

std::string run_messages::text() const {
  std::ostringstream out;
  write(out);
  return out.str();
}
