// What a run leaves on disk while it works, so that the next run can mend it if it
// is killed: an intent record, written before the first temporary file, naming
// where this run makes temporary files; and a journal, written once every new file
// is whole and before the first old file moves, naming every move. Both are hidden
// in the configuration directory and gone after every completed run.
#ifndef KELP_CONVERTER_RUN_RUN_RECORDS_H_
#define KELP_CONVERTER_RUN_RUN_RECORDS_H_

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "converter/run/run_names.h"
#include "platform/disk_interface.h"

struct intent_record {
  unsigned long process_id = 0;  // its temporary files are .NAME.tmp-PID-N
  // Every temporary file the run makes, each named before it is made; the mending
  // removes exactly these. An intent of the first format names directories instead,
  // and the files of the process's shape in them are its.
  std::vector<std::string> files;
  std::vector<std::string> directories;  // the first format only
};

struct journal_entry {
  enum class kind {
    backup,     // an old file (while it is the file `id` names) to its first free backup name
    free_name,  // a new file from its temporary name to a name that must be free
    replace,    // a new file from its temporary name over what is at its name
  };
  kind how = kind::backup;
  std::string from, to;  // for a backup, `to` is NAME.bak
  file_id id;            // the old file, or the new one
};

struct journal_record {
  // Which way the mending goes: forward (the run was naming its new files, each
  // whole) or back (it was undoing itself). A journal of the first format says
  // neither, and the mending then judges by the files it finds.
  enum class direction { unknown, forward, back };
  direction way = direction::forward;
  std::vector<journal_entry> entries;
};

void write_intent_record(output_stream& out, const intent_record& record);
void write_journal_record(output_stream& out, const journal_record& record);
// None unless the bytes are one whole record of that kind.
std::optional<intent_record> read_intent_record(std::istream& in);
std::optional<journal_record> read_journal_record(std::istream& in);

#endif  // KELP_CONVERTER_RUN_RUN_RECORDS_H_
