// The names a run gives files besides the new ones, made and read in this one place
// by the run, the mending and the tests alike: the temporary name a new file is
// written under, the backup names of an old file, and the records' names.
#ifndef KELP_CONVERTER_RUN_RUN_NAMES_H_
#define KELP_CONVERTER_RUN_RUN_NAMES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Beside `path`: .NAME.tmp-PID-N, NAME cut short where it is long (the final name
// is what must fit; the temporary one is found by its record, not its length). N is
// the caller's, a random number from the system (system_random_number), so that no
// other program's file and no earlier run's shares the name by chance.
std::string temporary_name(const std::string& path, unsigned long process_id, unsigned long long n);
// True when `name` has the shape of a temporary name this program makes,
// .NAME.tmp-PID-N; `process_id` then holds PID.
bool is_temporary_name(std::string_view name, unsigned long* process_id = nullptr);
// True when the path `temp` is a temporary name this program makes for `final`.
bool is_temporary_of(const std::string& temp, const std::string& final);

// The backup names of an old file, in the order tried: BACKUP (n = 0), then BACKUP.1,
// BACKUP.2, ... where BACKUP is NAME.bak.
std::string backup_name(const std::string& backup, int n);
// True when the last name `name` is one of those for the last name `backup`: BACKUP,
// or BACKUP, a dot and digits.
bool is_backup_name(std::string_view name, std::string_view backup);

// A name in the configuration directory, spelled with the platform's separator.
std::string in_config_dir(const std::string& config_dir, std::string_view name);

// How records and diffs name a file in the configuration directory, colors/ or
// colors.bak/, as the run spells paths there: NAME, colors/NAME or colors.bak/NAME;
// none for a file elsewhere.
std::optional<std::string> name_in_config_dir(const std::string& config_dir,
                                              const std::string& path);
// The path of such a name, spelled as the run spells it (a scheme file as
// colors/NAME in the configuration directory, as the colour writer makes it, its
// backup as colors.bak/NAME.bak).
std::string path_of_config_dir_name(const std::string& config_dir, const std::string& name);

// A name a record may give a file in the configuration directory: NAME,
// colors/NAME or colors.bak/NAME, NAME a plain file name. Nothing with "..", a root, or (on
// Windows) a drive or a backslash: those are outside the places a run writes.
bool is_config_dir_name(std::string_view name);
// A backup name of the old kelprc or kelpinfo (NAME.bak or NAME.bak.N), compared as
// the platform names files.
bool is_backup_of_old_file(std::string_view name);
// A name this program keeps in the configuration directory and never writes over:
// a backup of kelprc or kelpinfo, a file a restore set aside (NAME.converted[.N]),
// colors.bak/ and all in it, the old colour schemes and startup file, and its own
// records and lock.
bool is_kept_name(std::string_view name);

// Where a scheme file whose bytes a conversion would change is kept first: beside
// the colors directory, in colors.bak/, as NAME.bak (or the lowest free NAME.bak.N),
// where the file manager reads no scheme. `scheme_path` is DIR/colors/NAME.
std::string scheme_backup_path(const std::string& scheme_path);
// True when the record names `from` (colors/NAME) and `to` (colors.bak/NAME.bak or
// NAME.bak.N) are a scheme file and one of its backup names.
bool is_scheme_backup(std::string_view from, std::string_view to);

// Where a restore sets aside a file the last conversion wrote (the user may have
// edited it): beside it as NAME.converted (then NAME.converted.N), a scheme file in
// colors.bak/; NAME cut short where that would be past the file system's limit of a
// name. `path` is the file's; the result is the first name to try.
std::string set_aside_path(const std::string& path);
// True when the record names `from` and `to` (in one place) are a file and one of
// the names a restore sets it aside under.
bool is_set_aside(std::string_view from, std::string_view to);
// True when they are a backup the conversion made and the name it came from:
// kelprc.bak[.N] to kelprc, kelpinfo.bak[.N] to kelpinfo, colors.bak/NAME.bak[.N]
// to colors/NAME.
bool is_return_from_backup(std::string_view from, std::string_view to);

// Every fixed name of the configuration directory that the converter reads or keeps
// and a given output must never replace: colorschemes, startup, colors.bak, the
// lock and its owner file, the records and their fresh names. (The names kept by
// their shape, backups and set-aside files, are is_kept_name's.)
std::vector<std::string> kept_file_paths(const std::string& config_dir);

// The lock file a run holds in the configuration directory, where it needs one.
std::string lock_file_path(const std::string& config_dir);
// The records' names in the configuration directory.
std::string intent_record_path(const std::string& config_dir);
std::string journal_record_path(const std::string& config_dir);
// The record of the last conversion, which stays: what --restore takes back.
std::string last_record_path(const std::string& config_dir);
// The one name a record is written under before it is renamed over its own:
// RECORD.new.
std::string fresh_record_path(const std::string& record);

#endif  // KELP_CONVERTER_RUN_RUN_NAMES_H_
