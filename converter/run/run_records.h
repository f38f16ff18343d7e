// What a run leaves on disk while it works, so that the next run can mend it if it
// is killed: an intent record, naming each temporary file before it is made; and a
// journal, written once every new file is whole and before the first old file
// moves, naming every move and which way the run is going. Both are hidden in the
// configuration directory and gone after every completed run.
//
// Names, not spellings: a file in the configuration directory or colors/ is
// recorded by its name there ("kelprc", "colors/Default", UTF-8 with "/"), so that
// HOME spelled otherwise by the next run ("//", a trailing "/", a link) finds the
// same files; a file elsewhere (a given output's) by its directory, as the run
// spelled it, and that directory's identity. The configuration directory's own
// identity is recorded too: a record the mending finds in another directory than
// the one it was written for is not this directory's.
#ifndef KELP_CONVERTER_RUN_RUN_RECORDS_H_
#define KELP_CONVERTER_RUN_RUN_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk_interface.h"

// A directory outside the configuration directory that a run wrote into.
struct outside_place {
  std::string path;  // as the run spelled it, its last separator included
  file_id id;
};

// The directories a record's names are in: place 0 is the configuration directory,
// place N is outside[N - 1].
struct record_places {
  file_id config_dir;
  std::vector<outside_place> outside;
};

struct recorded_name {
  size_t place = 0;
  std::string name;  // in place 0: NAME or colors/NAME; elsewhere: NAME
  bool operator==(const recorded_name& o) const { return place == o.place && name == o.name; }
};

struct intent_record {
  record_places places;
  std::vector<recorded_name> files;  // every temporary file, named before it is made
};

// One step of a run, generic so that later steps need no new format.
struct journal_entry {
  enum class kind {
    move,       // `from` to `to`, which must be free: never replaces anything
    replace,    // `from` over `to`, which holds the recorded file `replaced` or none
    directory,  // `to` made, a directory the later steps move files into; no `from`
  };
  kind how = kind::move;
  size_t place = 0;                 // where both names are
  std::string from, to;             // for an old file, `to` is the exact backup name chosen
  file_id id;                       // the file moved
  std::optional<file_id> replaced;  // a replace only: what was at `to` when journaled
  // In the record of the last conversion only: a new file's size and time as it
  // was left at its name, so that a restore tells of an edit that kept its identity.
  struct written {
    std::uint64_t size;
    std::int64_t modified;
  };
  std::optional<written> wrote;
};

struct journal_record {
  // Which way the mending goes: forward (the run was naming its new files, each
  // whole) or back (it was undoing itself).
  enum class direction { forward, back };
  direction way = direction::forward;
  // Whose steps they are: a conversion's (or a mode 2 run's) or a restore's. What
  // the mending records once it has completed them depends on it.
  enum class owner { conversion, restore };
  owner whose = owner::conversion;
  record_places places;
  std::vector<journal_entry> entries;
};

// The record of the last conversion, kept after it (see last_conversion.h): the
// moves and new files of the runs that made the configuration what it is, the
// directories they made, and whether a restore has taken them back.
struct conversion_record {
  record_places places;
  bool restored = false;
  // The directories in the configuration directory that its runs made (colors,
  // colors.bak), for a restore to remove once empty.
  std::vector<std::string> made;
  // kelprc or kelpinfo, where the conversion wrote a new file with no old one there
  // to back up: a restore then has nothing to bring back, and that is no loss.
  std::vector<std::string> fresh;
  // False for a record of the first format, which did not say so.
  bool says_fresh = true;
  std::vector<journal_entry> entries;  // moves and replaces only
};

void write_intent_record(output_stream& out, const intent_record& record);
void write_journal_record(output_stream& out, const journal_record& record);
// "converted" while it stands, "restored" once a restore has taken it back.
void write_last_record(output_stream& out, const conversion_record& record);

// What was read: a whole record of its kind, a record of an earlier format (whose
// absolute paths and guessed direction this program no longer trusts), or bytes
// that are neither.
template <typename Record>
struct record_reading {
  enum class is { whole, earlier_format, torn } what = is::torn;
  Record record;
};
record_reading<intent_record> read_intent_record(std::istream& in);
record_reading<journal_record> read_journal_record(std::istream& in);
record_reading<conversion_record> read_last_record(std::istream& in);

#endif  // KELP_CONVERTER_RUN_RUN_RECORDS_H_
