/*
 * Keeps the lasting record of what conversions did, by folding the journal of each completed run
 * into it. A restore's journal only marks the record restored, after the emptied directories are
 * removed. A conversion's journal first gets the size and time of its new files, then is merged
 * with the record read from the disk, and the result is written back whole. The record is tied to
 * the configuration directory by identity, so one that belongs to another directory counts as
 * none.
 */
#include "converter/run/last_conversion.h"

#include <algorithm>

#include "converter/run/record_files.h"
#include "converter/run/run_names.h"

namespace {

// A full conversion moves the old kelprc or kelpinfo to a backup: it starts anew.
bool is_full_conversion(const journal_record& done) {
  // Scheme backups do not count: a run that only moved colors/Ocean to colors.bak/Ocean.bak can
  // still add to the record.
  for (const journal_entry& e : done.entries)
    if (is_backup_entry(e) && !is_scheme_backup(e.from, e.to)) return true;
  return false;
}

}  // namespace

bool is_backup_entry(const journal_entry& e) {
  if (e.place != 0 || e.how != journal_entry::kind::move) return false;
  // Both names must belong together: kelprc to kelprc.bak.1 counts, while a temporary file moved
  // to kelprc does not, as its old name is another.
  for (const char* old : {"kelprc", "kelpinfo"})
    if (e.from == old && is_backup_name(e.to, std::string(old) + ".bak")) return true;
  return is_scheme_backup(e.from, e.to);
}

conversion_record last_conversion_after(const std::optional<conversion_record>& before,
                                        const journal_record& done,
                                        const std::vector<std::string>& made) {
  conversion_record record;
  // A restored record's entries have been taken back already, so adding to them would have a later
  // restore look for moves that no longer stand.
  if (!before || before->restored || is_full_conversion(done) ||
      !(before->places.config_dir == done.places.config_dir)) {
    record.places = done.places;
    // kelprc and kelpinfo written where no old file was there to back up.
    for (const char* name : {"kelprc", "kelpinfo"}) {
      // With entries kelprc to kelprc.bak, a temporary to kelprc and a temporary to kelpinfo,
      // kelprc is both written and backed up, kelpinfo only written, so `fresh` becomes
      // {kelpinfo}.
      bool written = false, backed_up = false;
      for (const journal_entry& e : done.entries) {
        if (e.place != 0 || e.how == journal_entry::kind::directory) continue;
        if (is_backup_entry(e) && e.from == name) backed_up = true;
        if (!is_backup_entry(e) && e.to == name) written = true;
      }
      if (written && !backed_up) record.fresh.push_back(name);
    }
  } else {
    // The earlier entries, places and fresh names stay as they were; only directories, places and
    // entries are added below.
    record = *before;
  }
  record.restored = false;
  for (const std::string& dir : made)
    if (std::find(record.made.begin(), record.made.end(), dir) == record.made.end())
      record.made.push_back(dir);
  for (journal_entry e : done.entries) {
    if (e.how == journal_entry::kind::directory) continue;  // in `made`
    if (e.place > 0) {
      // Places count from 1, as 0 is the configuration directory, and each record numbers its own.
      // If the record holds /a and /b and the journal only /b, the journal's place 1 becomes 2
      // here. A path whose identity has changed gets a place of its own.
      const outside_place& place = done.places.outside[e.place - 1];
      size_t at = 0;
      while (at < record.places.outside.size() && !(record.places.outside[at].path == place.path &&
                                                    record.places.outside[at].id == place.id))
        ++at;
      if (at == record.places.outside.size()) record.places.outside.push_back(place);
      e.place = at + 1;
    }
    record.entries.push_back(std::move(e));
  }
  return record;
}

bool is_restore_entry(const journal_entry& e) {
  // A file may be set aside at any place, but a return from backup counts only in the
  // configuration directory, where the backups are made.
  return e.how == journal_entry::kind::move &&
         (is_set_aside(e.from, e.to) || (e.place == 0 && is_return_from_backup(e.from, e.to)));
}

bool read_last_conversion(disk_interface& disk, const std::string& config_dir,
                          std::optional<conversion_record>& record, run_messages& messages,
                          bool* foreign) {
  if (foreign) *foreign = false;
  if (!read_record_file(disk, last_record_path(config_dir), config_dir, read_last_record, record,
                        messages))
    return false;
  if (!record) return true;
  const file_status dir = disk.stat(config_dir, true);
  // Without a known identity the record can be called neither this directory's nor another's, so
  // this fails rather than dropping it.
  if (!dir.known() || dir.kind != file_kind::directory) {
    messages.add(message_kind::cannot_read, config_dir);
    return false;
  }
  if (!(dir.id == record->places.config_dir)) {
    // With the record emptied, a conversion completed next starts a new one in its stead, and a
    // restore finds nothing to mark.
    record.reset();
    if (foreign) *foreign = true;
  }
  return true;
}

namespace {

bool write_last(disk_interface& disk, const std::string& config_dir,
                const conversion_record& record, run_messages& messages, bool flushed_after) {
  // On the disk before the journal that stands for it goes: flushed here, or by the
  // caller with the names the run gave.
  if (!write_record_file(
          disk, last_record_path(config_dir),
          [&](output_stream& out) { write_last_record(out, record); }, messages))
    return false;
  if (flushed_after || disk.flush_directory(config_dir)) return true;
  messages.add(message_kind::cannot_write_record, config_dir);
  return false;
}

}  // namespace

bool mark_last_conversion_restored(disk_interface& disk, const std::string& config_dir,
                                   run_messages& messages, run_plan* plan, bool flushed_after) {
  std::optional<conversion_record> record;
  if (!read_last_conversion(disk, config_dir, record, messages)) return false;
  // Marking twice does no harm: the second call removes and writes nothing.
  if (!record || record->restored) return true;
  // A directory the conversion made goes once empty: what the user put in it since
  // keeps it.
  // One that cannot be removed leaves the record as it is: the journal stays, and the
  // next run removes it.
  for (auto dir = record->made.rbegin(); dir != record->made.rend(); ++dir) {
    // Taken in the reverse of the order recorded, so that a directory made inside an earlier one
    // goes before it.
    const std::string path = in_config_dir(config_dir, *dir);
    const std::optional<std::vector<std::string>> inside = disk.list_directory(path);
    // One that cannot be listed is passed over like one that still holds files; neither stops the
    // marking.
    if (!inside || !inside->empty()) continue;
    if (!disk.remove_directory(path)) {
      messages.add(message_kind::cannot_remove_directory, path);
      return false;
    }
    if (plan) plan->push_back({plan_action::kind::remove, path});
  }
  // Set only after the loop: a record already marked returns early above, and directories still
  // left would not be tried again.
  record->restored = true;
  return write_last(disk, config_dir, *record, messages, flushed_after);
}

bool record_completed_run(disk_interface& disk, const std::string& config_dir,
                          const journal_record& done, run_messages& messages,
                          const std::vector<std::string>& made, run_plan* plan,
                          bool flushed_after) {
  if (done.whose == journal_record::owner::restore)
    return mark_last_conversion_restored(disk, config_dir, messages, plan, flushed_after);
  std::optional<conversion_record> before;
  if (!read_last_conversion(disk, config_dir, before, messages)) return false;
  // Each new file's size and time as the run left it at its name.
  journal_record noted = done;
  const recorded_paths paths(config_dir, last_record_path(config_dir), noted.places);
  for (journal_entry& e : noted.entries) {
    // A backup holds the old file, which the run moved but did not write.
    if (is_backup_entry(e)) continue;
    const std::optional<std::string> at = paths.path(e.place, e.to);
    if (!at) continue;
    const file_status there = disk.stat(*at, false);
    // The identity must match, or a file the user has since put at that name would be noted as the
    // run's own. Directory entries drop out here too, not being regular files.
    if (there.kind == file_kind::regular && there.id == e.id)
      e.wrote = journal_entry::written{there.size, there.modified};
  }
  return write_last(disk, config_dir, last_conversion_after(before, noted, made), messages,
                    flushed_after);
}
