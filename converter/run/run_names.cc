/*
 * Makes and recognises the names of the files a run leaves around the new ones: temporary files,
 * backups, set-aside files, records and the lock. Makers are paired with recognisers that take the
 * same shape apart, so a suffix or prefix must change on both sides together. Two spellings meet
 * here, a path on the disk and a short record name such as colors/Default; name_in_config_dir and
 * path_of_config_dir_name turn one into the other. The functions keep no state, and finding a free
 * number for a name is left to the caller.
 */
#include "converter/run/run_names.h"

#include <charconv>
#include <vector>

#include "platform/native_path.h"

namespace {

// Room for the temporary name's suffix within the usual 255-byte limit of a name.
constexpr size_t longest_name_in_temporary = 200;

// A decimal number that is all of `text` (its value when it fits).
template <typename Number>
bool whole_number(std::string_view text, Number& number) {
  // The error code is not looked at: for digits too large for the type, from_chars still moves
  // past them all but leaves `number` as it was, so the text counts as a number. A sign or a stray
  // letter stops it early and gives false.
  return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), number).ptr ==
                              text.data() + text.size();
}

}  // namespace

std::string temporary_name(const std::string& path, unsigned long process_id,
                           unsigned long long n) {
  const size_t directory = directory_part_length(path);
  // With a 64-bit process id the longest result is 200 bytes of name, 1 for the dot, 5 for
  // ".tmp-", 20 digits, a dash and 20 digits: 247 bytes.
  const std::string name = path.substr(directory, longest_name_in_temporary);
  return path.substr(0, directory) + "." + name + ".tmp-" + std::to_string(process_id) + "-" +
         std::to_string(n);
}

bool is_temporary_name(std::string_view name, unsigned long* process_id) {
  // .NAME.tmp-PID-N with NAME not empty, PID and N decimal.
  if (name.size() < 2 || name[0] != '.') return false;
  // The last ".tmp-" is the one that counts, since NAME may hold another: ".a.tmp-1.tmp-42-7" has
  // the NAME "a.tmp-1" and the PID 42. A position below 2 means that NAME is empty, as in
  // "..tmp-4-2".
  const size_t tmp = name.rfind(".tmp-");
  if (tmp == std::string_view::npos || tmp < 2) return false;
  std::string_view rest = name.substr(tmp + 5);
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return false;
  unsigned long pid = 0;
  unsigned long long n = 0;
  // The split is at the first dash, so a second one lands in N and is refused as no digit.
  if (!whole_number(rest.substr(0, dash), pid) || !whole_number(rest.substr(dash + 1), n))
    return false;
  // Set on success only; after false the caller's variable is untouched.
  if (process_id != nullptr) *process_id = pid;
  return true;
}

bool is_temporary_of(const std::string& temp, const std::string& final) {
  // The numbers 0 and 0 are placeholders: for d/kelprc this gives d/.kelprc.tmp-0-0, of which the
  // part d/.kelprc.tmp- is compared. Going through temporary_name cuts a long name just as it was
  // cut when the file was made.
  const std::string any = temporary_name(final, 0, 0);
  const size_t start = any.rfind(".tmp-") + 5;  // what every attempt's name begins with
  return temp.compare(0, start, any, 0, start) == 0 &&
         is_temporary_name(std::string_view(temp).substr(directory_part_length(temp)));
}

std::string backup_name(const std::string& backup, int n) {
  return n == 0 ? backup : backup + "." + std::to_string(n);
}

bool is_backup_name(std::string_view name, std::string_view backup) {
  if (name == backup) return true;
  // At least one digit must follow the dot, so "kelprc.bak." is refused. The digits are not turned
  // into a number, so however many there are, none overflows.
  return name.size() > backup.size() + 1 && name.substr(0, backup.size()) == backup &&
         name[backup.size()] == '.' &&
         name.find_first_not_of("0123456789", backup.size() + 1) == std::string_view::npos;
}

std::string in_config_dir(const std::string& config_dir, std::string_view name) {
  std::string path = config_dir + "/";
  path += name;
  to_native_separators(path);
  return path;
}

namespace {

constexpr std::string_view colors_prefix = "colors/", scheme_backups_prefix = "colors.bak/";

}  // namespace

bool is_config_dir_name(std::string_view name) {
  // One prefix at most comes off, so in colors/colors/x the rest still holds a separator and is no
  // plain file name.
  for (std::string_view dir : {colors_prefix, scheme_backups_prefix})
    if (name.substr(0, dir.size()) == dir) {
      name.remove_prefix(dir.size());
      break;
    }
  return is_plain_file_name(name);
}

std::optional<std::string> name_in_config_dir(const std::string& config_dir,
                                              const std::string& path) {
  // The directory is compared as text, so `path` must be spelled from the same `config_dir`;
  // another spelling of the same directory gives none.
  const std::string dir = directory_of(path), last = path.substr(directory_part_length(path));
  if (dir == config_dir) return last;
  if (dir == in_config_dir(config_dir, "colors")) return std::string(colors_prefix) + last;
  if (dir == in_config_dir(config_dir, "colors.bak"))
    return std::string(scheme_backups_prefix) + last;
  return std::nullopt;
}

std::string path_of_config_dir_name(const std::string& config_dir, const std::string& name) {
  // The prefix loses its slash before in_config_dir and "/" is added afterwards, so that last
  // separator stays "/" on every platform.
  for (std::string_view dir : {colors_prefix, scheme_backups_prefix})
    if (name.compare(0, dir.size(), dir) == 0)
      return in_config_dir(config_dir, dir.substr(0, dir.size() - 1)) + "/" +
             name.substr(dir.size());
  return in_config_dir(config_dir, name);
}

std::string scheme_backup_path(const std::string& scheme_path) {
  // DIR/colors/Default goes up two levels to DIR and comes back as DIR/colors.bak/Default.bak.
  const std::string colors_dir = directory_of(scheme_path);
  return in_config_dir(directory_of(colors_dir), "colors.bak") + "/" +
         scheme_path.substr(directory_part_length(scheme_path)) + ".bak";
}

bool is_scheme_backup(std::string_view from, std::string_view to) {
  if (from.substr(0, colors_prefix.size()) != colors_prefix ||
      to.substr(0, scheme_backups_prefix.size()) != scheme_backups_prefix)
    return false;
  from.remove_prefix(colors_prefix.size());
  to.remove_prefix(scheme_backups_prefix.size());
  return is_plain_file_name(from) && is_plain_file_name(to) &&
         is_backup_name(to, std::string(from) + ".bak");
}

bool is_backup_of_old_file(std::string_view name) {
  for (const char* backup : {"kelprc.bak", "kelpinfo.bak"}) {
    // Case does not count on Windows: compared as the platform names files.
    if (name.size() < std::string_view(backup).size()) continue;
    const std::string_view head = name.substr(0, std::string_view(backup).size());
    if (!same_file_name(head, backup)) continue;
    // The end of the name is put behind the backup name in its own spelling, because
    // is_backup_name compares bytes: where case does not count, KELPRC.bak.1 is tested as
    // kelprc.bak.1.
    if (is_backup_name(std::string(backup) + std::string(name.substr(head.size())), backup))
      return true;
  }
  return false;
}

bool is_kept_name(std::string_view name) {
  // Covers the lock, its .pid file, the records and their .new names by their shared beginning.
  constexpr std::string_view own = ".kelprc-converter.";
  if (name.substr(0, own.size()) == own) return true;
  if (name.substr(0, scheme_backups_prefix.size()) == scheme_backups_prefix) return true;
  for (const char* file : {"kelprc", "kelpinfo"})
    if (name.size() > std::string_view(file).size() &&
        same_file_name(name.substr(0, std::string_view(file).size()), file) &&
        is_set_aside(file,
                     std::string(file) + std::string(name.substr(std::string_view(file).size()))))
      return true;
  for (const char* kept : {"colorschemes", "startup", "colors.bak"})
    if (same_file_name(name, kept)) return true;
  return is_backup_of_old_file(name);
}

namespace {

// NAME.converted, NAME cut short by whole characters where the name and a number
// after it (.99999) would be past what the file system holds, as a temporary name
// is. A name the system would not hold at any length stays as it is.
std::string set_aside_name(std::string name) {
  constexpr std::string_view suffix = ".converted", room = ".converted.99999";
  // The test is made with room for a number, not with the bare suffix, so that NAME.converted.N
  // fits too once NAME.converted is taken.
  if (!system_holds_name(name) || system_holds_name(name + std::string(room)))
    return name + std::string(suffix);
  // Under a limit of 255 bytes, a plain ASCII name of 250 is cut to 239, since ".converted.99999"
  // takes 16.
  while (name.size() > 1 && !system_holds_name(name + std::string(room))) {
    // Bytes of the form 10xxxxxx continue a character, so the step back ends at its first byte and
    // the whole character goes.
    size_t last = name.size() - 1;  // the start of the last UTF-8 character
    while (last > 0 && (static_cast<unsigned char>(name[last]) & 0xC0) == 0x80) --last;
    name.erase(last);
  }
  return name + std::string(suffix);
}

}  // namespace

std::string set_aside_path(const std::string& path) {
  const std::string kept = set_aside_name(path.substr(directory_part_length(path)));
  const std::string dir = directory_of(path);
  // A scheme file goes where the file manager reads no scheme.
  if (dir.substr(directory_part_length(dir)) == "colors")
    return in_config_dir(directory_of(dir), "colors.bak") + "/" + kept;
  return path.substr(0, directory_part_length(path)) + kept;
}

bool is_set_aside(std::string_view from, std::string_view to) {
  if (from.substr(0, colors_prefix.size()) == colors_prefix) {
    if (to.substr(0, scheme_backups_prefix.size()) != scheme_backups_prefix) return false;
    from.remove_prefix(colors_prefix.size());
    to.remove_prefix(scheme_backups_prefix.size());
  }
  // The cut is worked out again from `from`, so set_aside_name must give the same result for the
  // same name, or a file set aside earlier is no longer recognised.
  return is_plain_file_name(from) && is_plain_file_name(to) &&
         is_backup_name(to, set_aside_name(std::string(from)));
}

bool is_return_from_backup(std::string_view from, std::string_view to) {
  for (const char* old : {"kelprc", "kelpinfo"})
    if (to == old) return is_backup_name(from, std::string(old) + ".bak");
  // The arguments change places: is_scheme_backup takes the scheme file first and its backup
  // second, while here the backup is `from`.
  return is_scheme_backup(to, from);
}

std::string fresh_record_path(const std::string& record) { return record + ".new"; }

std::vector<std::string> kept_file_paths(const std::string& config_dir) {
  std::vector<std::string> kept;
  for (const char* name : {"colorschemes", "startup", "colors.bak"})
    kept.push_back(in_config_dir(config_dir, name));
  kept.push_back(lock_file_path(config_dir));
  kept.push_back(lock_file_path(config_dir) + ".pid");
  for (const std::string& record : {intent_record_path(config_dir), journal_record_path(config_dir),
                                    last_record_path(config_dir)}) {
    kept.push_back(record);
    kept.push_back(fresh_record_path(record));
  }
  return kept;
}

// This name and the three record names below must keep the beginning .kelprc-converter., by which
// is_kept_name knows them.
std::string lock_file_path(const std::string& config_dir) {
  return in_config_dir(config_dir, ".kelprc-converter.lock");
}

std::string last_record_path(const std::string& config_dir) {
  return in_config_dir(config_dir, ".kelprc-converter.last");
}

std::string intent_record_path(const std::string& config_dir) {
  return in_config_dir(config_dir, ".kelprc-converter.intent");
}

std::string journal_record_path(const std::string& config_dir) {
  return in_config_dir(config_dir, ".kelprc-converter.journal");
}
