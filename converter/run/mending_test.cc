#include "converter/run/mending.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "converter/run/pending_file.h"
#include "converter/run/run_records.h"
#include "platform/native_path.h"
#include "platform/process_id.h"
#include "platform/testing/memory_disk.h"

namespace {

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

journal_entry move(std::string from, std::string to, file_id id, size_t place = 0) {
  return {journal_entry::kind::move, place, std::move(from), std::move(to), id, std::nullopt, {}};
}

journal_entry replace(std::string from, std::string to, file_id id, std::optional<file_id> replaced,
                      size_t place = 0) {
  return {journal_entry::kind::replace, place, std::move(from), std::move(to), id, replaced, {}};
}

struct Mending : ::testing::Test {
  void SetUp() override {
    for (const char* d : {"/h", "/h/.kelp", "/h/.kelp/colors", "/out", "/etc"})
      disk.add_directory(native(d));
    disk.add_file(paths.kelprc_path, "old rc");
  }
  std::string at(const char* path) { return native(path); }
  // A name in the configuration directory as the disk spells it.
  // A scheme file's as the run spells it: colors/NAME in the configuration directory.
  std::string in_dir(const std::string& name) {
    if (name.rfind("colors/", 0) == 0) return paths.colors_dir + "/" + name.substr(7);
    return in_config_dir(paths.config_dir, name);
  }
  file_id id_of(const std::string& path) { return *disk.file_identity(path); }
  void add_record(const std::string& path, const std::string& text) { disk.add_file(path, text); }
  // The places of a record written for this configuration directory, and /out.
  record_places places() {
    return {disk.stat(paths.config_dir, true).id, {{at("/out/"), disk.stat(at("/out"), true).id}}};
  }
  std::string journal_with(journal_record j) {
    j.places = places();
    string_output out;
    write_journal_record(out, j);
    return out.str();
  }
  std::string intent_with(std::vector<recorded_name> files) {
    string_output out;
    write_intent_record(out, {places(), std::move(files)});
    return out.str();
  }
  bool mend() { return mend_killed_run(disk, paths, err); }
  journal_record read_journal(const std::string& path) {
    std::istringstream in(disk.content(path));
    return read_journal_record(in).record;
  }

  memory_disk disk;
  config_paths paths = build_config_paths({native("/h"), ".kelp"});
  run_messages err;
};

}  // namespace

TEST(RunRecords, ReadBackWhatWasWrittenAndNothingElse) {
  journal_record journal;
  journal.way = journal_record::direction::back;
  journal.places = {{5, 6}, {{"/a b", {7, 8}}, {"C:\\out", {9, 10}}}};
  journal.entries = {
      move("kelprc", "kelprc.bak.2", {3, 77}),
      move(".kelprc.tmp-9-0", "kelprc", {3, 78}),
      replace(".x\n.tmp-9-1", "x\n", {3, 79}, std::nullopt, 1),
      replace("colors/.D.tmp-9-1", "colors/D", {3, 80}, file_id{3, 81}),
  };
  string_output out;
  write_journal_record(out, journal);
  const std::string text = out.str();
  std::istringstream in(text);
  record_reading<journal_record> back = read_journal_record(in);
  ASSERT_EQ(back.what, record_reading<journal_record>::is::whole);
  EXPECT_EQ(back.record.way, journal_record::direction::back);
  EXPECT_EQ(back.record.places.config_dir, (file_id{5, 6}));
  ASSERT_EQ(back.record.places.outside.size(), 2u);
  EXPECT_EQ(back.record.places.outside[1].path, "C:\\out");
  EXPECT_EQ(back.record.places.outside[1].id, (file_id{9, 10}));
  ASSERT_EQ(back.record.entries.size(), 4u);
  EXPECT_EQ(back.record.entries[0].to, "kelprc.bak.2");
  EXPECT_EQ(back.record.entries[0].id, (file_id{3, 77}));
  EXPECT_EQ(back.record.entries[2].place, 1u);
  EXPECT_EQ(back.record.entries[2].to, "x\n");
  EXPECT_FALSE(back.record.entries[2].replaced);
  EXPECT_EQ(back.record.entries[3].replaced, (file_id{3, 81}));
  // The record of the last conversion: the same entries, with the directories its
  // runs made, the names that held no old file and each new file's size and time;
  // a journal holds none of them. The first format, which did not name the fresh
  // ones, is read as saying nothing of them.
  conversion_record last;
  last.restored = true;
  last.places = journal.places;
  last.entries = journal.entries;
  last.made = {"colors", "colors.bak"};
  last.fresh = {"kelpinfo"};
  last.entries[1].wrote = journal_entry::written{1234, -5};
  last.entries[2].wrote = journal_entry::written{0, 1700000000123456789};
  string_output last_out;
  write_last_record(last_out, last);
  std::istringstream last_in(last_out.str());
  const record_reading<conversion_record> last_back = read_last_record(last_in);
  ASSERT_EQ(last_back.what, record_reading<conversion_record>::is::whole) << last_out.str();
  EXPECT_TRUE(last_back.record.restored);
  EXPECT_EQ(last_back.record.made, last.made);
  EXPECT_EQ(last_back.record.fresh, last.fresh);
  EXPECT_TRUE(last_back.record.says_fresh);
  ASSERT_EQ(last_back.record.entries.size(), 4u);
  EXPECT_FALSE(last_back.record.entries[0].wrote);
  EXPECT_EQ(last_back.record.entries[1].wrote->size, 1234u);
  EXPECT_EQ(last_back.record.entries[1].wrote->modified, -5);
  EXPECT_EQ(last_back.record.entries[2].wrote->modified, 1700000000123456789);
  EXPECT_EQ(last_back.record.entries[3].replaced, (file_id{3, 81}));
  std::string first_format = last_out.str();
  first_format.replace(0, first_format.find('\n'), "kelprc-converter last 1");
  first_format.erase(first_format.find("fresh "),
                     first_format.find("\nmove ") + 1 - first_format.find("fresh "));
  std::istringstream first_in(first_format);
  const record_reading<conversion_record> first_back = read_last_record(first_in);
  ASSERT_EQ(first_back.what, record_reading<conversion_record>::is::whole) << first_format;
  EXPECT_FALSE(first_back.record.says_fresh);
  std::istringstream as_journal(last_out.str());
  EXPECT_EQ(read_journal_record(as_journal).what, record_reading<journal_record>::is::torn);
  // Line ends a Windows tool may have left are read alike.
  std::istringstream crlf_in(
      "kelprc-converter journal 4\r\nforward\r\nconversion\r\ndirectory 1 2\r\n"
      "move 0 3 4 6:kelprc 10:kelprc.bak\r\nend\r\n");
  EXPECT_EQ(read_journal_record(crlf_in).record.entries.size(), 1u);
  // A torn record (cut anywhere), one with anything after its end, or one naming a
  // place it does not hold is no record.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    std::istringstream torn(text.substr(0, cut));
    EXPECT_EQ(read_journal_record(torn).what, record_reading<journal_record>::is::torn) << cut;
  }
  std::istringstream longer(text + "x");
  EXPECT_EQ(read_journal_record(longer).what, record_reading<journal_record>::is::torn);
  std::string far = text;
  far.replace(far.find("replace 1 "), 10, "replace 3 ");
  std::istringstream far_in(far);
  EXPECT_EQ(read_journal_record(far_in).what, record_reading<journal_record>::is::torn);

  string_output intent_text;
  write_intent_record(
      intent_text, {{{1, 2}, {{"/out", {3, 4}}}}, {{0, ".kelprc.tmp-42-0"}, {1, ".rc.tmp-42-1"}}});
  std::istringstream intent_in(intent_text.str());
  record_reading<intent_record> intent = read_intent_record(intent_in);
  ASSERT_EQ(intent.what, record_reading<intent_record>::is::whole);
  EXPECT_EQ(intent.record.files,
            (std::vector<recorded_name>{{0, ".kelprc.tmp-42-0"}, {1, ".rc.tmp-42-1"}}));
  EXPECT_EQ(intent.record.places.outside[0].path, "/out");

  // The earlier formats, with absolute paths and (the first) no direction, are told
  // apart from torn bytes: the mending stops on them.
  for (const char* earlier :
       {"kelprc-converter intent 1\npid 4\nend\n", "kelprc-converter intent 2\npid 4\nend\n"}) {
    std::istringstream e(earlier);
    EXPECT_EQ(read_intent_record(e).what, record_reading<intent_record>::is::earlier_format);
  }
  for (const char* earlier :
       {"kelprc-converter journal 1\nend\n", "kelprc-converter journal 2\nforward\nend\n"}) {
    std::istringstream e(earlier);
    EXPECT_EQ(read_journal_record(e).what, record_reading<journal_record>::is::earlier_format);
  }
}

TEST(IsTemporaryName, OnlyThisProgramsShape) {
  unsigned long pid = 0;
  EXPECT_TRUE(is_temporary_name(".kelprc.tmp-123-0", &pid));
  EXPECT_EQ(pid, 123u);
  for (const char* name : {"kelprc.tmp-1-0", ".tmp-1-0", ".x.tmp-1-", ".x.tmp--0", ".x.tmp-1-0a",
                           ".x.tmp-a-0", ".x.tmp-1", "x"})
    EXPECT_FALSE(is_temporary_name(name)) << name;
}

TEST(TemporaryName, HasARandomPartFromTheSystem) {
  // Two runs of one process id, or one run's two tries, never meet by chance.
  EXPECT_NE(system_random_number(), system_random_number());
  const std::string temp = temporary_name("/d/kelprc", 7, system_random_number());
  EXPECT_TRUE(is_temporary_of(temp, "/d/kelprc")) << temp;
}

TEST_F(Mending, WithoutAJournalTheKilledRunsTemporaryFilesGo) {
  const std::string rc_temp = temporary_name("kelprc", 77, 0);
  const std::string scheme_temp = temporary_name("colors/Dark", 77, 3);
  const std::string out_temp = ".rc.tmp-77-0", other_out_temp = ".rc.tmp-78-0";
  // At a name the record lists, another user's file: not the killed run's to remove.
  const std::string theirs = temporary_name("kelpinfo", 77, 0);
  for (const std::string& t : {in_dir(rc_temp), in_dir(scheme_temp)}) disk.add_file(t, "");
  for (const std::string& t : {out_temp, other_out_temp}) disk.add_file(at("/out/") + t, "");
  disk.add_file(in_dir(theirs), "another user's");
  disk.entries[in_dir(theirs)].foreign = true;
  add_record(intent_record_path(paths.config_dir),
             intent_with({{0, rc_temp}, {0, scheme_temp}, {1, out_temp}, {0, theirs}}));
  // Whatever this run's own arguments: the killed run's given output is mended too.
  ASSERT_TRUE(mend());
  EXPECT_EQ(err.text(), "");
  for (const std::string& gone : {in_dir(rc_temp), in_dir(scheme_temp), at("/out/") + out_temp,
                                  intent_record_path(paths.config_dir)})
    EXPECT_FALSE(disk.entry_exists(gone)) << gone;
  EXPECT_TRUE(disk.entry_exists(at("/out/") + other_out_temp));  // only what the record lists
  EXPECT_EQ(disk.content(in_dir(theirs)), "another user's");
  EXPECT_EQ(disk.content(paths.kelprc_path), "old rc");
}

TEST_F(Mending, WithAJournalTheKilledRunsMovesAreCompleted) {
  // Killed after the old kelprc's backup (to the exact name it chose, past an older
  // backup), before the new files were named; a given output elsewhere too.
  disk.add_file(paths.kelprc_backup_path, "an older backup");
  const std::string rc_temp = temporary_name("kelprc", 77, 0);
  const std::string info_temp = temporary_name("kelpinfo", 77, 0);
  disk.add_file(in_dir(rc_temp), "new rc");
  disk.add_file(in_dir(info_temp), "new info");
  disk.add_file(at("/out/.rc.tmp-77-0"), "new out");
  disk.add_file(at("/out/rc"), "an earlier output");
  const file_id old_rc = id_of(paths.kelprc_path);
  disk.move_no_replace(paths.kelprc_path, paths.kelprc_backup_path + ".1");
  journal_record j;
  j.entries = {
      move("kelprc", "kelprc.bak.1", old_rc), move(rc_temp, "kelprc", id_of(in_dir(rc_temp))),
      move(info_temp, "kelpinfo", id_of(in_dir(info_temp))),
      replace(".rc.tmp-77-0", "rc", id_of(at("/out/.rc.tmp-77-0")), id_of(at("/out/rc")), 1)};
  add_record(journal_record_path(paths.config_dir), journal_with(j));
  ASSERT_TRUE(mend());
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(disk.content(paths.kelprc_backup_path), "an older backup");
  EXPECT_EQ(disk.content(paths.kelprc_backup_path + ".1"), "old rc");
  EXPECT_EQ(disk.content(paths.kelprc_path), "new rc");
  EXPECT_EQ(disk.content(paths.kelpinfo_path), "new info");
  EXPECT_EQ(disk.content(at("/out/rc")), "new out");
  EXPECT_FALSE(disk.entry_exists(journal_record_path(paths.config_dir)));
  // Done again, it finds nothing to do: a new file at an old name is never backed up.
  add_record(journal_record_path(paths.config_dir), journal_with(j));
  ASSERT_TRUE(mend());
  EXPECT_EQ(disk.content(paths.kelprc_path), "new rc");
  EXPECT_FALSE(disk.entry_exists(paths.kelprc_backup_path + ".2"));
}

// An edited scheme file goes to colors.bak/ before its new file takes the name:
// killed before the backup directory was made, the mending makes it (a step of its
// own) and completes both moves; killed while undoing itself, the scheme file comes
// back and the directory made for it goes.
TEST_F(Mending, AnEditedSchemeFilesBackupIsCompletedOrTakenBack) {
  const std::string colors = paths.colors_dir, backups = in_dir("colors.bak");
  disk.add_directory(colors);
  const std::string temp = temporary_name("Ocean", 77, 0);
  disk.add_file(colors + "/Ocean", "edited by hand");
  disk.add_file(colors + "/" + temp, "new scheme");
  journal_record j;
  journal_entry made;
  made.how = journal_entry::kind::directory;
  made.to = "colors.bak";
  j.entries = {made, move("colors/Ocean", "colors.bak/Ocean.bak", id_of(colors + "/Ocean")),
               move("colors/" + temp, "colors/Ocean", id_of(colors + "/" + temp))};
  const memory_disk killed = disk;
  add_record(journal_record_path(paths.config_dir), journal_with(j));
  ASSERT_TRUE(mend()) << err.text();
  EXPECT_EQ(disk.content(backups + "/Ocean.bak"), "edited by hand");
  EXPECT_EQ(disk.content(colors + "/Ocean"), "new scheme");
  disk = killed;
  // Undoing itself after the backup: the edit returns to its name.
  disk.add_directory(backups);
  disk.move_no_replace(colors + "/Ocean", backups + "/Ocean.bak");
  j.way = journal_record::direction::back;
  add_record(journal_record_path(paths.config_dir), journal_with(j));
  ASSERT_TRUE(mend()) << err.text();
  EXPECT_EQ(disk.content(colors + "/Ocean"), "edited by hand");
  EXPECT_FALSE(disk.entry_exists(backups + "/Ocean.bak"));
  EXPECT_FALSE(disk.entry_exists(backups));
}

// Killed while undoing itself: the new files leave their names, and the old file
// comes back from the exact backup name it went to.
TEST_F(Mending, AKilledRunThatWasUndoingItselfIsTakenBack) {
  const std::string rc_temp = temporary_name("kelprc", 77, 0);
  const std::string info_temp = temporary_name("kelpinfo", 77, 0);
  disk.add_file(paths.kelprc_backup_path, "an older backup");
  disk.add_file(in_dir(rc_temp), "new rc");
  disk.add_file(in_dir(info_temp), "new info");
  const file_id old_rc = id_of(paths.kelprc_path);
  const file_id new_rc = id_of(in_dir(rc_temp)), new_info = id_of(in_dir(info_temp));
  disk.move_no_replace(paths.kelprc_path, paths.kelprc_backup_path + ".1");
  disk.move_no_replace(in_dir(rc_temp), paths.kelprc_path);  // named, then the undo began:
  disk.remove_file(in_dir(info_temp));                       // the new kelpinfo is gone
  journal_record j;
  j.way = journal_record::direction::back;
  j.entries = {move("kelprc", "kelprc.bak.1", old_rc), move(rc_temp, "kelprc", new_rc),
               move(info_temp, "kelpinfo", new_info)};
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
  // commit skipped a scheme (its entry gone, its temporary file gone): a forward
  // journal is completed. Files alone would tell both the other way.
  const std::string rc_temp = temporary_name("kelprc", 77, 0);
  for (const auto way : {journal_record::direction::back, journal_record::direction::forward}) {
    const bool back = way == journal_record::direction::back;
    SCOPED_TRACE(back ? "back" : "forward");
    disk = memory_disk();
    SetUp();
    disk.add_file(in_dir(rc_temp), "new rc");
    journal_record j;
    j.way = way;
    j.entries = {move("kelprc", "kelprc.bak", id_of(paths.kelprc_path)),
                 move(rc_temp, "kelprc", id_of(in_dir(rc_temp)))};
    if (!back) disk.move_no_replace(paths.kelprc_path, paths.kelprc_backup_path);
    add_record(journal_record_path(paths.config_dir), journal_with(j));
    add_record(intent_record_path(paths.config_dir),
               intent_with({{0, rc_temp}, {0, temporary_name("colors/Dark", 77, 0)}}));
    ASSERT_TRUE(mend());
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(disk.content(paths.kelprc_path), back ? "old rc" : "new rc");
    EXPECT_EQ(disk.entry_exists(paths.kelprc_backup_path), !back);
    EXPECT_FALSE(disk.entry_exists(in_dir(rc_temp)));
    EXPECT_FALSE(disk.entry_exists(journal_record_path(paths.config_dir)));
    EXPECT_FALSE(disk.entry_exists(intent_record_path(paths.config_dir)));
  }
}

TEST_F(Mending, OnlyTheFileTheKilledRunMadeIsMovedAndTheRunIsTakenBackAroundIt) {
  // The new kelpinfo's temporary name holds another file now: it is not moved, and
  // with no file replaced yet the killed run is taken back, the other file left.
  const std::string rc_temp = temporary_name("kelprc", 77, 0);
  const std::string info_temp = temporary_name("kelpinfo", 77, 0);
  disk.add_file(in_dir(rc_temp), "new rc");
  disk.add_file(in_dir(info_temp), "new info");
  journal_record j;
  j.entries = {move("kelprc", "kelprc.bak", id_of(paths.kelprc_path)),
               move(rc_temp, "kelprc", id_of(in_dir(rc_temp))),
               move(info_temp, "kelpinfo", id_of(in_dir(info_temp)))};
  disk.remove_file(in_dir(info_temp));
  disk.add_file(in_dir(info_temp), "someone else's");
  const std::string journal = journal_record_path(paths.config_dir);
  add_record(journal, journal_with(j));
  EXPECT_FALSE(mend());
  EXPECT_EQ(err.text(), "Can't mend a killed run: \"" + journal + "\" does not match \"" +
                            in_dir(info_temp) + "\"\n");
  EXPECT_EQ(disk.content(paths.kelprc_path), "old rc");
  EXPECT_FALSE(disk.entry_exists(paths.kelprc_backup_path));
  EXPECT_EQ(disk.content(in_dir(info_temp)), "someone else's");
  EXPECT_FALSE(disk.entry_exists(paths.kelpinfo_path));
  EXPECT_FALSE(disk.entry_exists(journal));
}

TEST_F(Mending, ExactlyTheTemporaryFilesTheIntentNamesGoAndNothingByItsShape) {
  const std::string rc_temp = temporary_name("kelprc", 77, 0);
  const std::string notes = in_dir(".notes.tmp-5-3");
  const std::string draft = in_dir("colors/.draft.tmp-77-1");
  disk.add_file(in_dir(rc_temp), "half");
  disk.add_file(notes, "the user's");
  disk.add_file(draft, "the user's too, of the killed run's very shape");
  add_record(intent_record_path(paths.config_dir), intent_with({{0, rc_temp}}));
  ASSERT_TRUE(mend());
  EXPECT_EQ(err.text(), "");
  EXPECT_FALSE(disk.entry_exists(in_dir(rc_temp)));
  EXPECT_EQ(disk.content(notes), "the user's");
  EXPECT_EQ(disk.content(draft), "the user's too, of the killed run's very shape");
  EXPECT_FALSE(disk.entry_exists(intent_record_path(paths.config_dir)));
  // With no record at all, nothing of that shape is anyone's but the user's.
  ASSERT_TRUE(mend());
  EXPECT_EQ(disk.content(notes), "the user's");
}

// Records no run writes, planted or damaged: each stops the run with its message,
// and nothing at all changes, the run's own temporary file beside them included.
TEST_F(Mending, ARecordNoRunWritesStopsTheRunAndChangesNothing) {
  disk.add_file(at("/etc/passwd"), "secret");
  disk.add_file(at("/etc/.passwd.tmp-77-0"), "not ours");
  const std::string rc_temp = temporary_name("kelprc", 77, 0);
  disk.add_file(in_dir(rc_temp), "a killed run's");
  disk.add_file(in_dir("colorschemes"), "old schemes");
  const std::string journal = journal_record_path(paths.config_dir);
  const std::string intent = intent_record_path(paths.config_dir);
  const file_id rc = id_of(paths.kelprc_path), temp = id_of(in_dir(rc_temp));
  const std::string mismatch = "Can't mend a killed run: \"" + journal + "\" does not match \"";
  const struct {
    const char* what;
    std::vector<journal_entry> entries;
    std::string message_end;  // after the mismatch's start
  } cases[] = {
      {"a name with ..",
       {move("../../etc/.passwd.tmp-77-0", "../../etc/passwd", temp)},
       "../../etc/passwd\"\n"},
      {"a root", {move("/etc/.passwd.tmp-77-0", "/etc/passwd", temp)}, "/etc/passwd\"\n"},
      {"a name in a directory no run writes", {move("x/.y.tmp-77-0", "x/y", temp)}, "x/y\"\n"},
      {"a replace onto the old kelprc", {replace(rc_temp, "kelprc", temp, rc)}, "kelprc\"\n"},
      {"a new file onto a backup", {move(rc_temp, "kelprc.bak", temp)}, "kelprc.bak\"\n"},
      {"an old file moved but to a backup", {move("kelprc", "notes", rc)}, "notes\"\n"},
      {"a backup of a file no run backs up",
       {move("colorschemes", "colorschemes.bak", id_of(in_dir("colorschemes")))},
       "colorschemes.bak\"\n"},
      {"a scheme file to another's backup name",
       {move("colors/Dark", "colors.bak/Light.bak", rc)},
       "colors.bak/Light.bak\"\n"},
      {"a new file into colors.bak",
       {move(rc_temp, "colors.bak/kelprc", temp)},
       "colors.bak/kelprc\"\n"},
      {"a new file from another's temporary name",
       {move(".other.tmp-77-0", "kelprc", temp)},
       "kelprc\"\n"},
  };
  const auto check_nothing_changed = [&](const decltype(memory_disk::entries)& planted) {
    EXPECT_EQ(disk.entries.size(), planted.size());
    for (const auto& [path, e] : planted) EXPECT_EQ(disk.content(path), e.content) << path;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    memory_disk before = disk;
    journal_record j;
    j.entries = c.entries;
    add_record(journal, journal_with(j));
    add_record(intent, intent_with({{0, rc_temp}}));
    const auto planted = disk.entries;
    err.clear();
    EXPECT_FALSE(mend());
    EXPECT_EQ(err.text(), mismatch + c.message_end);
    check_nothing_changed(planted);
    disk = before;
  }
  // Written for another directory, or naming an outside directory that another now
  // stands in for: the identities differ.
  for (const char* moved : {"/h/.kelp", "/out"}) {
    SCOPED_TRACE(moved);
    memory_disk before = disk;
    journal_record j;
    j.entries = {move(rc_temp, "kelprc", temp)};
    add_record(journal, journal_with(j));
    // The same name, another directory: what a moved or replaced home looks like.
    memory_disk::entry dir = disk.entries[at(moved)];
    disk.entries.erase(at(moved));
    disk.add_directory(at(moved));
    const auto planted = disk.entries;
    err.clear();
    EXPECT_FALSE(mend());
    EXPECT_EQ(err.text(), mismatch + at(moved) + "\"\n");
    check_nothing_changed(planted);
    disk = before;
  }
  // An intent naming anything but a temporary name in a place a run writes.
  for (const recorded_name& name :
       {recorded_name{0, "kelprc"}, recorded_name{0, "../.x.tmp-1-1"}, recorded_name{1, "rc"}}) {
    SCOPED_TRACE(name.name);
    memory_disk before = disk;
    add_record(intent, intent_with({{0, rc_temp}, name}));
    const auto planted = disk.entries;
    err.clear();
    EXPECT_FALSE(mend());
    EXPECT_EQ(err.text(),
              "Can't mend a killed run: \"" + intent + "\" does not match \"" + name.name + "\"\n");
    check_nothing_changed(planted);
    disk = before;
  }
  // Records of the earlier formats: absolute paths, and the first had no direction.
  for (const auto& [record, text] :
       {std::pair{intent, "kelprc-converter intent 2\npid 77\nfile 0:\nend\n"},
        std::pair{journal, "kelprc-converter journal 1\nend\n"}}) {
    SCOPED_TRACE(text);
    memory_disk before = disk;
    add_record(record, text);
    const auto planted = disk.entries;
    err.clear();
    EXPECT_FALSE(mend());
    EXPECT_EQ(err.text(), "Can't mend a killed run: \"" + record + "\" does not match \"" +
                              paths.config_dir + "\"\n");
    check_nothing_changed(planted);
    disk = before;
  }
}

TEST_F(Mending, AReplaceTakesOnlyTheFileItRecordedAndAMoveOnlyAFreeName) {
  // After the kill the user put files of their own at the new files' names.
  const std::string scheme_temp = temporary_name("colors/Dark", 77, 0);
  const std::string rc_temp = temporary_name("kelprc", 77, 0);
  disk.add_file(in_dir(scheme_temp), "new scheme");
  disk.add_file(in_dir("colors/Dark"), "the scheme it replaced");
  disk.add_file(in_dir(rc_temp), "new rc");
  journal_record j;
  j.entries = {
      replace(scheme_temp, "colors/Dark", id_of(in_dir(scheme_temp)), id_of(in_dir("colors/Dark"))),
      move(rc_temp, "kelprc", id_of(in_dir(rc_temp)))};
  disk.remove_file(in_dir("colors/Dark"));
  disk.add_file(in_dir("colors/Dark"), "edited since");
  const std::string journal = journal_record_path(paths.config_dir);
  add_record(journal, journal_with(j));
  EXPECT_FALSE(mend());
  // The first check that failed is told; kelprc holds the old file, not free either.
  EXPECT_EQ(err.text(), "Can't mend a killed run: \"" + journal + "\" does not match \"" +
                            in_dir("colors/Dark") + "\"\n");
  EXPECT_EQ(disk.content(in_dir("colors/Dark")), "edited since");
  EXPECT_EQ(disk.content(paths.kelprc_path), "old rc");
  EXPECT_EQ(disk.content(in_dir(rc_temp)), "new rc");
  // Nothing was replaced: the killed run is taken back, which here changes nothing.
  EXPECT_FALSE(disk.entry_exists(journal));
}

// A link the user made at a new file's name since the kill, to a file that is there,
// is theirs: never replaced, nor written through. (A dangling one holds no file.)
TEST_F(Mending, ALiveLinkAtANewFilesNameIsNeverReplaced) {
  const std::string temp = temporary_name("colors/Dark", 77, 0);
  disk.add_file(in_dir(temp), "new scheme");
  disk.add_file(at("/etc/mine"), "my scheme");
  journal_record j;
  j.entries = {move(temp, "colors/Dark", id_of(in_dir(temp)))};
  disk.add_link(in_dir("colors/Dark"), at("/etc/mine"));
  const std::string journal = journal_record_path(paths.config_dir);
  add_record(journal, journal_with(j));
  EXPECT_FALSE(mend());
  EXPECT_EQ(err.text(), "Can't mend a killed run: \"" + journal + "\" does not match \"" +
                            in_dir("colors/Dark") + "\"\n");
  EXPECT_EQ(disk.entries[in_dir("colors/Dark")].type, memory_disk::entry_type::link);
  EXPECT_EQ(disk.content(at("/etc/mine")), "my scheme");
  EXPECT_EQ(disk.content(in_dir(temp)), "new scheme");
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
         d.add_file(p, "kelprc-converter journal 4\nforward\nconversion\nreplace 3:abc");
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
        add_record(intent, intent_with({{0, ".kelprc.tmp-7-0"}}));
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

TEST_F(Mending, AfterAReplaceTheKilledRunOnlyGoesForward) {
  // Killed after a given output replaced its file: nothing brings that file back,
  // so a later step that cannot be taken leaves the journal saying forward, and the
  // replaced output as it is, for the user to look at.
  const std::string first = temporary_name("rc", 77, 0), second = temporary_name("info", 77, 0);
  disk.add_file(at("/out/rc"), "an earlier rc");
  disk.add_file(at("/out/info"), "an earlier info");
  disk.add_file(at("/out/") + first, "new rc");
  disk.add_file(at("/out/") + second, "new info");
  journal_record j;
  j.entries = {replace(first, "rc", id_of(at("/out/") + first), id_of(at("/out/rc")), 1),
               replace(second, "info", id_of(at("/out/") + second), id_of(at("/out/info")), 1)};
  disk.replace_file(at("/out/") + first, at("/out/rc"));
  disk.remove_file(at("/out/info"));
  disk.add_file(at("/out/info"), "edited since");
  const std::string journal = journal_record_path(paths.config_dir);
  add_record(journal, journal_with(j));
  EXPECT_FALSE(mend());
  EXPECT_EQ(err.text(), "Can't mend a killed run: \"" + journal + "\" does not match \"" +
                            at("/out/info") + "\"\n");
  EXPECT_EQ(disk.content(at("/out/rc")), "new rc");
  EXPECT_EQ(disk.content(at("/out/info")), "edited since");
  EXPECT_EQ(read_journal(journal).way, journal_record::direction::forward);
}
