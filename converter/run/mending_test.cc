#include "converter/run/mending.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "converter/run/pending_file.h"
#include "converter/run/run_records.h"
#include "platform/native_path.h"
#include "platform/testing/memory_disk.h"

namespace {

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

struct Mending : ::testing::Test {
  void SetUp() override {
    for (const char* d : {"/h", "/h/.kelp", "/h/.kelp/colors", "/out", "/etc"})
      disk.add_directory(native(d));
    disk.add_file(paths.kelprc_path, "old rc");
  }
  std::string at(const char* path) { return native(path); }
  void add_record(const std::string& path, const std::string& text) { disk.add_file(path, text); }
  std::string journal_with(const journal_record& j) {
    string_output out;
    write_journal_record(out, j);
    return out.str();
  }
  std::string intent_with(const intent_record& i) {
    string_output out;
    write_intent_record(out, i);
    return out.str();
  }
  bool mend(std::vector<std::string> given = {}) {
    return mend_killed_run(disk, {paths, std::move(given)}, err);
  }

  memory_disk disk;
  config_paths paths = build_config_paths({native("/h"), ".kelp"});
  run_messages err;
};

}  // namespace

TEST(RunRecords, ReadBackWhatWasWrittenAndNothingElse) {
  journal_record journal;
  journal.entries = {
      {journal_entry::kind::backup, "/h/.kelp/kelprc", "/h/.kelp/kelprc.bak", {3, 77}},
      {journal_entry::kind::free_name, "/h/.kelp/.kelprc.tmp-9-0", "/h/.kelp/kelprc", {}},
      {journal_entry::kind::replace, "/a b/.x\n.tmp-9-1", "/a b/x\n", {}},
  };
  string_output out;
  write_journal_record(out, journal);
  const std::string text = out.str();
  std::istringstream in(text);
  std::optional<journal_record> back = read_journal_record(in);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->entries.size(), 3u);
  EXPECT_EQ(back->entries[0].id, (file_id{3, 77}));
  EXPECT_EQ(back->entries[2].to, "/a b/x\n");
  // A torn record (cut anywhere) or one with anything after its end is no record.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    std::istringstream torn(text.substr(0, cut));
    EXPECT_FALSE(read_journal_record(torn)) << cut;
  }
  std::istringstream longer(text + "x");
  EXPECT_FALSE(read_journal_record(longer));

  string_output intent_text;
  write_intent_record(intent_text,
                      {42, {"/h/.kelp/.kelprc.tmp-42-0", "C:\\out\\.rc.tmp-42-1"}, {}});
  std::istringstream intent_in(intent_text.str());
  std::optional<intent_record> intent = read_intent_record(intent_in);
  ASSERT_TRUE(intent);
  EXPECT_EQ(intent->process_id, 42u);
  EXPECT_EQ(intent->files,
            (std::vector<std::string>{"/h/.kelp/.kelprc.tmp-42-0", "C:\\out\\.rc.tmp-42-1"}));
  // The first format, naming directories, is still read.
  string_output first;
  write_intent_record(first, {42, {}, {"/h/.kelp", "C:\\out"}});
  EXPECT_EQ(first.str().rfind("kelprc-converter intent 1\n", 0), 0u);
  std::istringstream first_in(first.str());
  intent = read_intent_record(first_in);
  ASSERT_TRUE(intent);
  EXPECT_EQ(intent->directories, (std::vector<std::string>{"/h/.kelp", "C:\\out"}));
}

TEST(IsTemporaryName, OnlyThisProgramsShape) {
  unsigned long pid = 0;
  EXPECT_TRUE(is_temporary_name(".kelprc.tmp-123-0", &pid));
  EXPECT_EQ(pid, 123u);
  for (const char* name : {"kelprc.tmp-1-0", ".tmp-1-0", ".x.tmp-1-", ".x.tmp--0", ".x.tmp-1-0a",
                           ".x.tmp-a-0", ".x.tmp-1", "x"})
    EXPECT_FALSE(is_temporary_name(name)) << name;
}

TEST_F(Mending, WithoutAJournalTheKilledRunsTemporaryFilesGo) {
  const std::string rc_temp = temporary_name(paths.kelprc_path, 77, 0);
  const std::string scheme_temp = temporary_name(paths.colors_dir + "/Dark", 77, 3);
  const std::string out_temp = temporary_name(at("/out/rc"), 77, 0);
  const std::string other_out_temp = temporary_name(at("/out/rc"), 78, 0);  // another run's
  for (const std::string& t : {rc_temp, scheme_temp, out_temp, other_out_temp})
    disk.add_file(t, "");
  add_record(intent_record_path(paths.config_dir),
             intent_with({77, {}, {paths.config_dir, paths.colors_dir, at("/out")}}));
  ASSERT_TRUE(mend({at("/out/rc")}));
  EXPECT_EQ(err.text(), "");
  for (const std::string& gone :
       {rc_temp, scheme_temp, out_temp, intent_record_path(paths.config_dir)})
    EXPECT_FALSE(disk.entry_exists(gone)) << gone;
  EXPECT_TRUE(disk.entry_exists(other_out_temp));  // beside outputs, only what the record lists
  EXPECT_EQ(disk.content(paths.kelprc_path), "old rc");
}

TEST_F(Mending, WithAJournalTheKilledRunsMovesAreCompleted) {
  // Killed after the old kelprc's backup, before the new files were named.
  const std::string rc_temp = temporary_name(paths.kelprc_path, 77, 0);
  const std::string info_temp = temporary_name(paths.kelpinfo_path, 77, 0);
  disk.add_file(rc_temp, "new rc");
  disk.add_file(info_temp, "new info");
  const file_id old_rc = *disk.file_identity(paths.kelprc_path);
  disk.move_no_replace(paths.kelprc_path, paths.kelprc_backup_path);
  journal_record j;
  j.entries = {
      {journal_entry::kind::backup, paths.kelprc_path, paths.kelprc_backup_path, old_rc},
      {journal_entry::kind::free_name, rc_temp, paths.kelprc_path, *disk.file_identity(rc_temp)},
      {journal_entry::kind::free_name, info_temp, paths.kelpinfo_path,
       *disk.file_identity(info_temp)}};
  add_record(journal_record_path(paths.config_dir), journal_with(j));
  ASSERT_TRUE(mend());
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(disk.content(paths.kelprc_backup_path), "old rc");
  EXPECT_EQ(disk.content(paths.kelprc_path), "new rc");
  EXPECT_EQ(disk.content(paths.kelpinfo_path), "new info");
  EXPECT_FALSE(disk.entry_exists(journal_record_path(paths.config_dir)));
  // Done again, it finds nothing to do: a new file at an old name is never backed up.
  add_record(journal_record_path(paths.config_dir), journal_with(j));
  ASSERT_TRUE(mend());
  EXPECT_EQ(disk.content(paths.kelprc_path), "new rc");
  EXPECT_FALSE(disk.entry_exists(paths.kelprc_backup_path + ".1"));
}

// Killed while undoing itself: a new file is gone, so the rest is taken back too,
// and the old file comes back from whichever backup name it went to.
TEST_F(Mending, AKilledRunThatWasUndoingItselfIsTakenBack) {
  const std::string rc_temp = temporary_name(paths.kelprc_path, 77, 0);
  const std::string info_temp = temporary_name(paths.kelpinfo_path, 77, 0);
  disk.add_file(paths.kelprc_backup_path, "an older backup");
  disk.add_file(rc_temp, "new rc");
  disk.add_file(info_temp, "new info");
  const file_id old_rc = *disk.file_identity(paths.kelprc_path);
  const file_id new_rc = *disk.file_identity(rc_temp), new_info = *disk.file_identity(info_temp);
  disk.move_no_replace(paths.kelprc_path, paths.kelprc_backup_path + ".1");
  disk.move_no_replace(rc_temp, paths.kelprc_path);  // named, then the undo began:
  disk.remove_file(info_temp);                       // the new kelpinfo is gone
  journal_record j;
  j.way = journal_record::direction::back;
  j.entries = {{journal_entry::kind::backup, paths.kelprc_path, paths.kelprc_backup_path, old_rc},
               {journal_entry::kind::free_name, rc_temp, paths.kelprc_path, new_rc},
               {journal_entry::kind::free_name, info_temp, paths.kelpinfo_path, new_info}};
  add_record(journal_record_path(paths.config_dir), journal_with(j));
  ASSERT_TRUE(mend());
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(disk.content(paths.kelprc_path), "old rc");
  EXPECT_EQ(disk.content(paths.kelprc_backup_path), "an older backup");
  EXPECT_FALSE(disk.entry_exists(paths.kelprc_backup_path + ".1"));
  EXPECT_FALSE(disk.entry_exists(paths.kelpinfo_path));
  EXPECT_FALSE(disk.entry_exists(journal_record_path(paths.config_dir)));
}

TEST_F(Mending, TheJournalSaysWhichWayWhateverFilesAreThere) {
  // Killed just after the journal turned "back", before anything was taken back:
  // every new file is still there, and still the run is taken back. Killed after a
  // commit skipped a scheme (its temporary file gone): a forward journal is
  // completed. Files alone would tell both the other way.
  const std::string rc_temp = temporary_name(paths.kelprc_path, 77, 0);
  const std::string scheme = paths.colors_dir + native("/Dark");
  const std::string scheme_temp = temporary_name(scheme, 77, 0);
  for (const auto way : {journal_record::direction::back, journal_record::direction::forward}) {
    const bool back = way == journal_record::direction::back;
    SCOPED_TRACE(back ? "back" : "forward");
    disk = memory_disk();
    SetUp();
    disk.add_file(rc_temp, "new rc");
    const file_id old_rc = *disk.file_identity(paths.kelprc_path);
    const file_id new_rc = *disk.file_identity(rc_temp);
    journal_record j;
    j.way = way;
    j.entries = {{journal_entry::kind::backup, paths.kelprc_path, paths.kelprc_backup_path, old_rc},
                 {journal_entry::kind::free_name, rc_temp, paths.kelprc_path, new_rc}};
    if (!back) {
      disk.move_no_replace(paths.kelprc_path, paths.kelprc_backup_path);
      j.entries.push_back({journal_entry::kind::replace, scheme_temp, scheme, {2, 999}});
    }
    add_record(journal_record_path(paths.config_dir), journal_with(j));
    add_record(intent_record_path(paths.config_dir), intent_with({77, {}, {paths.config_dir}}));
    ASSERT_TRUE(mend());
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(disk.content(paths.kelprc_path), back ? "old rc" : "new rc");
    EXPECT_EQ(disk.entry_exists(paths.kelprc_backup_path), !back);
    EXPECT_FALSE(disk.entry_exists(rc_temp));
    EXPECT_FALSE(disk.entry_exists(journal_record_path(paths.config_dir)));
  }
}

TEST_F(Mending, OnlyTheFileTheKilledRunMadeIsMovedAndTheRestStillIs) {
  // The new kelpinfo's temporary name holds another file now: it is not moved, the
  // other moves are made, and the run stops with the records in place.
  const std::string rc_temp = temporary_name(paths.kelprc_path, 77, 0);
  const std::string info_temp = temporary_name(paths.kelpinfo_path, 77, 0);
  disk.add_file(rc_temp, "new rc");
  disk.add_file(info_temp, "new info");
  const file_id old_rc = *disk.file_identity(paths.kelprc_path);
  journal_record j;
  j.entries = {
      {journal_entry::kind::backup, paths.kelprc_path, paths.kelprc_backup_path, old_rc},
      {journal_entry::kind::free_name, rc_temp, paths.kelprc_path, *disk.file_identity(rc_temp)},
      {journal_entry::kind::free_name, info_temp, paths.kelpinfo_path,
       *disk.file_identity(info_temp)}};
  disk.remove_file(info_temp);
  disk.add_file(info_temp, "someone else's");
  const std::string journal = journal_record_path(paths.config_dir);
  add_record(journal, journal_with(j));
  EXPECT_FALSE(mend());
  EXPECT_EQ(err.text(),
            "Can't mend a killed run: \"" + journal + "\" does not match \"" + info_temp + "\"\n");
  EXPECT_EQ(disk.content(paths.kelprc_backup_path), "old rc");
  EXPECT_EQ(disk.content(paths.kelprc_path), "new rc");
  EXPECT_EQ(disk.content(info_temp), "someone else's");
  EXPECT_FALSE(disk.entry_exists(paths.kelpinfo_path));
  EXPECT_TRUE(disk.entry_exists(journal));
}

TEST_F(Mending, ExactlyTheTemporaryFilesTheIntentNamesGoAndNothingByItsShape) {
  const std::string rc_temp = temporary_name(paths.kelprc_path, 77, 0);
  const std::string notes = paths.config_dir + native("/.notes.tmp-5-3");
  const std::string draft = paths.colors_dir + native("/.draft.tmp-77-1");
  disk.add_file(rc_temp, "half");
  disk.add_file(notes, "the user's");
  disk.add_file(draft, "the user's too, of the killed run's very shape");
  add_record(intent_record_path(paths.config_dir), intent_with({77, {rc_temp}, {}}));
  ASSERT_TRUE(mend());
  EXPECT_EQ(err.text(), "");
  EXPECT_FALSE(disk.entry_exists(rc_temp));
  EXPECT_EQ(disk.content(notes), "the user's");
  EXPECT_EQ(disk.content(draft), "the user's too, of the killed run's very shape");
  EXPECT_FALSE(disk.entry_exists(intent_record_path(paths.config_dir)));
  // With no record at all, nothing of that shape is anyone's but the user's.
  ASSERT_TRUE(mend());
  EXPECT_EQ(disk.content(notes), "the user's");
}

TEST_F(Mending, ForgedRecordsAreIgnoredAndReported) {
  disk.add_file(at("/etc/passwd"), "secret");
  disk.add_file(at("/etc/.passwd.tmp-77-0"), "not ours");
  const std::string journal = journal_record_path(paths.config_dir);
  const std::string intent = intent_record_path(paths.config_dir);
  journal_record forged;
  forged.entries = {
      {journal_entry::kind::replace, at("/etc/.passwd.tmp-77-0"), at("/etc/passwd"), {}},
      {journal_entry::kind::backup, at("/etc/passwd"), at("/etc/passwd.bak"),
       *disk.file_identity(at("/etc/passwd"))},
      {journal_entry::kind::free_name, at("/etc/passwd"), paths.kelprc_path, {}},
  };
  add_record(journal, journal_with(forged));
  add_record(intent, intent_with({77, {}, {at("/etc")}}));
  ASSERT_TRUE(mend());
  EXPECT_EQ(disk.content(at("/etc/passwd")), "secret");
  EXPECT_TRUE(disk.entry_exists(at("/etc/.passwd.tmp-77-0")));
  EXPECT_EQ(disk.content(paths.kelprc_path), "old rc");
  EXPECT_EQ(err.text(), "Ignored a record of a killed run: \"" + journal + "\" names \"" +
                            at("/etc/passwd") + "\"\n" + "Ignored a record of a killed run: \"" +
                            journal + "\" names \"" + at("/etc/passwd.bak") + "\"\n" +
                            "Ignored a record of a killed run: \"" + journal + "\" names \"" +
                            paths.kelprc_path + "\"\n" + "Ignored a record of a killed run: \"" +
                            intent + "\" names \"" + at("/etc") + "\"\n");
}

TEST_F(Mending, ARecordThatIsNotTheRunsOwnStopsTheRunAndChangesNothing) {
  // At a record's name, or at the one fresh name a record is written under, anything
  // but a whole regular file of this user's: never followed, read or removed.
  const std::string journal = journal_record_path(paths.config_dir);
  const std::string intent = intent_record_path(paths.config_dir);
  disk.add_file(at("/etc/target"), "kelprc-converter intent 1\npid 7\nend\n");
  const struct {
    const char* what;
    std::function<void(memory_disk&, const std::string&)> plant;
  } cases[] = {
      {"a link", [&](memory_disk& d, const std::string& p) { d.add_link(p, at("/etc/target")); }},
      {"a FIFO or a device", [](memory_disk& d, const std::string& p) { d.add_device(p); }},
      {"a directory", [](memory_disk& d, const std::string& p) { d.add_directory(p); }},
      {"another user's file",
       [](memory_disk& d, const std::string& p) {
         d.add_file(p, "kelprc-converter intent 1\npid 7\nend\n");
         d.entries[p].foreign = true;
       }},
      {"a torn record",
       [](memory_disk& d, const std::string& p) {
         d.add_file(p, "kelprc-converter journal 1\nreplace 3:abc");
       }},
  };
  for (const auto& c : cases) {
    for (const std::string& name :
         {journal, intent, fresh_record_path(journal), fresh_record_path(intent)}) {
      if (std::string(c.what) == "a torn record" && name.back() == 'w') continue;  // never read
      SCOPED_TRACE(std::string(c.what) + " at " + name);
      memory_disk before = disk;
      c.plant(disk, name);
      // A whole record of the run's own beside it is not acted on either.
      if (name != intent && name != fresh_record_path(intent))
        add_record(intent, intent_with({7, {}, {paths.config_dir}}));
      disk.add_file(paths.config_dir + native("/.kelprc.tmp-7-0"), "a killed run's");
      const auto planted = disk.entries;
      err.clear();
      EXPECT_FALSE(mend());
      EXPECT_EQ(err.text(), "Can't read file \"" + name + "\"\n");
      EXPECT_EQ(disk.entries.size(), planted.size());
      for (const auto& [path, e] : planted) EXPECT_EQ(disk.content(path), e.content) << path;
      EXPECT_EQ(disk.content(at("/etc/target")), "kelprc-converter intent 1\npid 7\nend\n");
      disk = before;
    }
  }
}

TEST_F(Mending, AFreshRecordOfTheRunsOwnIsRemovedByItsName) {
  // Killed while it wrote a record: the fresh one goes, nothing else by its shape.
  const std::string journal = journal_record_path(paths.config_dir);
  add_record(fresh_record_path(journal), "kelprc-converter jour");
  disk.add_file(paths.config_dir + native("/notes.new"), "the user's");
  ASSERT_TRUE(mend());
  EXPECT_EQ(err.text(), "");
  EXPECT_FALSE(disk.entry_exists(fresh_record_path(journal)));
  EXPECT_EQ(disk.content(paths.config_dir + native("/notes.new")), "the user's");
}
