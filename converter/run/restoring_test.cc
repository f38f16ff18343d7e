// --restore against the real driver on an in-memory disk: a conversion and then a
// restore give back every file that was there, byte for byte, and set aside every
// file the conversion wrote; a restore that cannot be exact changes nothing; one
// killed anywhere is completed by the next run.
#include "converter/run/restoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "converter/driver.h"
#include "converter/run/run_names.h"
#include "converter/run/run_records.h"
#include "converter/test_support.h"
#include "platform/native_path.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

const std::string config = native("/home/u/.kelp");
std::string in_config(const std::string& name) { return native(config + "/" + name); }

// A tree of an in-memory disk with each path spelled natively: on Windows the run
// joins a scheme's name with "/", the test's layout with "\\", and both are one path.
tree native_tree(const memory_disk& disk) {
  tree spelled;
  for (auto& [path, content] : snapshot(disk)) spelled[native(path)] = content;
  return spelled;
}

bool is_record(const std::string& path) {
  return path.find(".kelprc-converter.") != std::string::npos;
}

// The files `after` holds under a set-aside name of `path` (NAME.converted[.N]).
std::vector<std::string> set_aside_copies(const tree& after, const std::string& path) {
  std::vector<std::string> copies;
  const std::string first = native(set_aside_path(path));
  for (const auto& [name, content] : after)
    if (name == first || name.rfind(first + ".", 0) == 0) copies.push_back(content);
  return copies;
}

// The record of the last conversion on `disk`, edited by hand with `edit`.
void edit_record(memory_disk& disk, const std::function<void(conversion_record&)>& edit) {
  const std::string path = in_config(".kelprc-converter.last");
  std::istringstream in(disk.content(path));
  record_reading<conversion_record> read = read_last_record(in);
  ASSERT_EQ(read.what, record_reading<conversion_record>::is::whole);
  edit(read.record);
  string_output out;
  write_last_record(out, read.record);
  disk.entries.erase(path);
  disk.add_file(path, out.str());
}

struct restore_case {
  const char* what;
  std::vector<std::string> args;
  std::function<void(memory_disk&)> lay_out;
};

const restore_case cases[] = {
    {"mode 1", {"1"}, [](memory_disk& d) { lay_out_old_config(d, false); }},
    {"mode 0 with given outputs",
     {"0", "/out/rc", "/out/info"},
     [](memory_disk& d) { lay_out_old_config(d, true); }},
    {"mode 2 over an edited scheme file",
     {"2"},
     [](memory_disk& d) { lay_out_old_config(d, true); }},
    {"mode 1 with earlier backups and scheme files",
     {"1"},
     [](memory_disk& d) {
       lay_out_old_config(d, true);
       d.add_file(in_config("kelpinfo.bak"), "an older info backup\n");
       d.add_directory(in_config("colors.bak"));
       d.add_file(in_config("colors.bak/Dark.bak"), "an older scheme backup\n");
     }},
};

// A case converted, then a copy of it restored whole: the trees a restore starts
// from and ends with, and the restore's operations that can fail, in order.
struct converted_and_restored {
  memory_disk converted, whole;
  std::vector<std::string> operations;
};

void convert_and_restore(const restore_case& c, converted_and_restored& r) {
  c.lay_out(r.converted);
  ASSERT_EQ(run_at_home(r.converted, c.args).first, 0);
  r.whole.entries = r.converted.entries;
  faulty_disk counting(r.whole);
  ASSERT_EQ(run_at_home(counting, {"--restore"}).first, 0);
  r.operations = counting.operations;
}

}  // namespace

// Convert, then restore: every file that was there is back at its name with its
// bytes (but a given output's earlier file, which a conversion replaces); every file
// the conversion wrote is set aside, never lost; a second restore changes nothing;
// converting again writes the first conversion's files.
TEST(Restore, GivesBackEveryFileAndSetsAsideWhatTheConversionWrote) {
  for (const restore_case& c : cases) {
    SCOPED_TRACE(c.what);
    memory_disk disk;
    c.lay_out(disk);
    const tree before = native_tree(disk);
    ASSERT_EQ(run_at_home(disk, c.args).first, 0);
    const tree converted = native_tree(disk);
    const auto [status, said] = run_at_home(disk, {"--verbose", "--restore"});
    ASSERT_EQ(status, 0) << said;
    const tree restored = native_tree(disk);
    const bool given = c.args.size() > 1;
    for (const auto& [path, content] : before) {
      if (given && path == native("/out/rc")) continue;
      EXPECT_EQ(restored.count(path) ? restored.at(path) : "(gone)", content) << path;
    }
    if (given) {
      EXPECT_NE(said.find("\"/out/rc\" replaced a file that was not kept"), std::string::npos);
    }
    // Nothing was touched between the two: no file is said to have changed since.
    EXPECT_EQ(said.find(" since"), std::string::npos) << said;
    for (const auto& [path, content] : converted) {
      if (content == "(dir)" || is_record(path)) continue;
      // Not a file that was there before: one kept as it was, or moved to a backup.
      const std::string& bytes = content;
      if (std::any_of(before.begin(), before.end(),
                      [&](const auto& was) { return was.second == bytes; }))
        continue;
      const std::vector<std::string> copies = set_aside_copies(restored, path);
      EXPECT_NE(std::find(copies.begin(), copies.end(), content), copies.end())
          << path << " is not set aside";
    }
    // The colors directory the conversion made is gone again; one that was there stays.
    EXPECT_EQ(restored.count(in_config("colors")), before.count(in_config("colors")));
    // Nothing more to do.
    EXPECT_EQ(run_at_home(disk, {"--verbose", "--restore"}),
              std::make_pair(0, std::string("nothing to restore\n")));
    EXPECT_EQ(run_at_home(disk, {"--check", "--restore"}).first, 0);
    EXPECT_EQ(native_tree(disk), restored);
    // Converted again: the same files as the first time.
    ASSERT_EQ(run_at_home(disk, c.args).first, 0);
    const tree again = native_tree(disk);
    for (const auto& [path, content] : converted) {
      if (content == "(dir)" || is_record(path)) continue;
      if (path.find(native("colors.bak/")) != std::string::npos) continue;
      EXPECT_EQ(again.count(path) ? again.at(path) : "(gone)", content) << path;
    }
  }
}

// A preview of a restore changes nothing and says what the restore then does;
// --check says 2 before it and 0 after.
TEST(Restore, APreviewIsTheRestore) {
  memory_disk disk;
  lay_out_old_config(disk, true);
  ASSERT_EQ(run_at_home(disk, {"1"}).first, 0);
  const tree converted = snapshot(disk);
  const auto [preview_status, preview] = run_at_home(disk, {"--dry-run", "--verbose", "--restore"});
  EXPECT_EQ(preview_status, 0);
  EXPECT_EQ(run_at_home(disk, {"--check", "--restore"}).first, 2);
  EXPECT_EQ(snapshot(disk), converted);
  const auto [status, done] = run_at_home(disk, {"--verbose", "--restore"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(preview_in_the_past(preview), done);
  EXPECT_NE(done.find("moved \"" + in_config("kelprc") + "\" to \"" +
                      in_config("kelprc.converted") + "\"\n"),
            std::string::npos)
      << done;
}

// A colors directory the conversion made goes once the restore has emptied it, but
// not when the user put a file of their own in it since.
TEST(Restore, AColorsDirectoryTheConversionMadeGoesOnceEmpty) {
  for (const bool own_file : {false, true}) {
    for (const bool verbose : {false, true}) {
      SCOPED_TRACE(std::string(own_file ? "a file of the user's in it" : "empty") +
                   (verbose ? ", told" : ", silent"));
      memory_disk disk;
      lay_out_old_config(disk, false);
      ASSERT_EQ(run_at_home(disk, {"1"}).first, 0);
      if (own_file) disk.add_file(in_config("colors") + native("/Mine"), "my scheme\n");
      std::vector<std::string> args = {"--restore"};
      if (verbose) args.insert(args.begin(), "--verbose");
      const auto [status, said] = run_at_home(disk, args);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(disk.is_directory(in_config("colors")), own_file);
      EXPECT_EQ(said.find("removed \"" + in_config("colors") + "\"\n") != std::string::npos,
                verbose && !own_file)
          << said;
      if (own_file) {
        EXPECT_EQ(disk.content(in_config("colors") + native("/Mine")), "my scheme\n");
      }
    }
  }
}

// A mode 2 run after a conversion adds to its record: a restore then gives back what
// was there before the conversion, kelprc and kelpinfo too, and of a scheme backed up
// twice brings back the first backup (the file from before); the second, the user's
// edit of the converted scheme, stays where the later run kept it.
TEST(Restore, AModeTwoRunAfterAConversionIsRestoredWithIt) {
  memory_disk disk;
  lay_out_old_config(disk, true);
  const tree before = native_tree(disk);
  ASSERT_EQ(run_at_home(disk, {"1"}).first, 0);
  const std::string dark = native(config + "/colors/Dark");
  disk.entries[dark].content = "the converted scheme, edited\n";
  ASSERT_EQ(run_at_home(disk, {"2"}).first, 0);
  ASSERT_EQ(disk.content(native(config + "/colors.bak/Dark.bak.1")),
            "the converted scheme, edited\n");
  const auto [status, said] = run_at_home(disk, {"--restore"});
  ASSERT_EQ(status, 0) << said;
  const tree restored = native_tree(disk);
  for (const auto& [path, content] : before)
    EXPECT_EQ(restored.count(path) ? restored.at(path) : "(gone)", content) << path;
  EXPECT_EQ(disk.content(native(config + "/colors.bak/Dark.bak.1")),
            "the converted scheme, edited\n");
}

// The directories a run or a restore moves names in and out of, as the run sees them
// in its log: each is flushed after the last move into or out of it (or, removed,
// its parent after the removal).
std::vector<std::string> unflushed_after_their_last_move(const std::vector<std::string>& log) {
  std::map<std::string, size_t> last_moved, last_flushed;
  for (size_t i = 0; i < log.size(); ++i) {
    std::istringstream words(log[i]);
    std::string op, from, to;
    words >> op >> from >> to;
    if (op == "flush_directory") last_flushed[from] = i;
    // A directory removed after its moves is gone with them: its parent's flush
    // holds the removal.
    if (op == "remove_directory") {
      last_moved.erase(from);
      last_moved[directory_of(from)] = i;
    }
    if (op != "move_no_replace" && op != "replace_file") continue;
    for (const std::string* path : {&from, &to}) last_moved[directory_of(*path)] = i;
  }
  std::vector<std::string> unflushed;
  for (const auto& [dir, at] : last_moved)
    if (!last_flushed.count(dir) || last_flushed[dir] < at) unflushed.push_back(dir);
  return unflushed;
}

// Each name is on the disk before the run says it is done: the configuration
// directory, colors/ and colors.bak/ (after the scheme files' backups) are flushed
// after their last move, in a conversion and in its restore. A flush that fails is
// the restore's failure, told with the directory; the journal stays, and the next
// run completes the restore.
TEST(Restore, EachDirectoryIsFlushedAfterItsLastMoveAndAFailedFlushFailsTheRun) {
  for (const restore_case& c : cases) {
    SCOPED_TRACE(c.what);
    converted_and_restored r;
    convert_and_restore(c, r);
    if (HasFatalFailure()) return;
    const memory_disk& converted = r.converted;
    const memory_disk& whole = r.whole;
    EXPECT_EQ(unflushed_after_their_last_move(converted.log), std::vector<std::string>{});
    EXPECT_EQ(unflushed_after_their_last_move(whole.log), std::vector<std::string>{});
    size_t flushes = 0;
    for (size_t j = 1; j <= r.operations.size(); ++j) {
      const std::string& op = r.operations[j - 1];
      const std::string flushing = "flush_directory ";
      if (op.rfind(flushing, 0) != 0) continue;
      ++flushes;
      SCOPED_TRACE("failing " + op);
      memory_disk disk;
      disk.entries = converted.entries;
      faulty_disk faults(disk);
      faults.fail_at = {static_cast<int>(j)};
      const auto [status, said] = run_at_home(faults, {"--restore"});
      EXPECT_EQ(status, 1);
      EXPECT_NE(said.find("Can't write file \"" + op.substr(flushing.size()) + "\"\n"),
                std::string::npos)
          << said;
      EXPECT_TRUE(disk.entry_exists(in_config(".kelprc-converter.journal")));
      const auto [next, next_said] = run_at_home(disk, {"--restore"});
      EXPECT_EQ(next, 0) << next_said;
      EXPECT_EQ(snapshot(disk), snapshot(whole));
    }
    EXPECT_GE(flushes, 2u) << "the moves' directories, then the record's";
  }
}

// A file saved at a converted name since the conversion (an editor writes a new
// file), or one edited in place, is set aside all the same, and --verbose says so.
TEST(Restore, AFileSavedSinceIsSetAsideAndTold) {
  memory_disk disk;
  lay_out_old_config(disk, false);
  ASSERT_EQ(run_at_home(disk, {"1"}).first, 0);
  disk.entries.erase(in_config("kelpinfo"));
  disk.add_file(in_config("kelpinfo"), "saved by an editor\n");
  disk.entries[in_config("kelprc")].content += "\" edited in place\n";  // its identity kept
  const auto [status, said] = run_at_home(disk, {"--verbose", "--restore"});
  EXPECT_EQ(status, 0);
  EXPECT_NE(said.find("\"" + in_config("kelpinfo") +
                      "\" is not the file the conversion wrote: saved since?\n"),
            std::string::npos)
      << said;
  EXPECT_NE(
      said.find("\"" + in_config("kelprc") + "\" was changed since the conversion wrote it\n"),
      std::string::npos)
      << said;
  EXPECT_EQ(said.find("\"" + in_config("colors") + native("/Dark") + "\" was changed"),
            std::string::npos)
      << said;
  EXPECT_EQ(disk.content(in_config("kelpinfo.converted")), "saved by an editor\n");
}

// A restore that cannot be exact stops before it changes anything, and says which
// file and why.
TEST(Restore, ARestoreThatCannotBeExactChangesNothing) {
  const struct {
    const char* what;
    std::vector<std::string> conversion;  // none: never converted
    std::function<void(memory_disk&)> disturb;
    std::string message;
  } refusals[] = {
      {"no conversion recorded",
       {},
       [](memory_disk&) {},
       "Can't restore: no conversion is recorded in \"" + config + "\"\n"},
      {"a backup replaced since",
       {"1"},
       [](memory_disk& d) {
         d.entries.erase(in_config("kelprc.bak.1"));
         d.add_file(in_config("kelprc.bak.1"), "another file\n");
       },
       "Can't restore: \"" + in_config("kelprc.bak.1") +
           "\" is not the file the conversion moved there\n"},
      {"a backup gone",
       {"1"},
       [](memory_disk& d) { d.entries.erase(in_config("kelpinfo.bak")); },
       "Can't restore: the backup \"" + in_config("kelpinfo.bak") + "\" is gone\n"},
      {"a file of the user's where a backup goes back",
       {"0", "/out/rc", "/out/info"},
       [](memory_disk& d) { d.add_file(in_config("kelprc"), "written by hand\n"); },
       "Can't restore: \"" + in_config("kelprc") +
           "\" holds a file the conversion did not write\n"},
      {"a record that names the startup file as written",
       {"1"},
       [](memory_disk& d) {
         edit_record(d, [](conversion_record& r) { r.entries.back().to = "startup"; });
       },
       "Can't restore: \"" + in_config(".kelprc-converter.last") + "\" names \"" +
           in_config("startup") + "\", which a conversion does not write\n"},
      {"a record that names its own lock as written",
       {"1"},
       [](memory_disk& d) {
         edit_record(d,
                     [](conversion_record& r) { r.entries.back().to = ".kelprc-converter.lock"; });
       },
       "Can't restore: \"" + in_config(".kelprc-converter.last") + "\" names \"" +
           in_config(".kelprc-converter.lock") + "\", which a conversion does not write\n"},
      {"a record whose kelprc backup entry was removed",
       {"1"},
       [](memory_disk& d) {
         edit_record(d, [](conversion_record& r) { r.entries.erase(r.entries.begin()); });
       },
       "Can't restore: \"" + in_config(".kelprc-converter.last") + "\" keeps no backup of \"" +
           in_config("kelprc") + "\" to bring back\n"},
      {"a given output replaced by another file since",
       {"0", "/out/rc", "/out/info"},
       [](memory_disk& d) {
         d.entries.erase(native("/out/rc"));
         d.add_file(native("/out/rc"), "another file\n");
       },
       // Named as the command line gave it.
       "Can't restore: \"/out/rc\" holds a file the conversion did not write\n"},
      {"colors.bak a link to another directory",
       {"1"},
       [](memory_disk& d) {
         d.add_directory(native("/elsewhere"));
         d.add_link(in_config("colors.bak"), native("/elsewhere"));
       },
       "Can't restore: \"" + in_config("colors.bak") +
           "\" holds a file the conversion did not write\n"},
      {"a record that is no file of the user's",
       {"1"},
       [](memory_disk& d) {
         d.entries.erase(in_config(".kelprc-converter.last"));
         d.add_directory(in_config(".kelprc-converter.last"));
       },
       "Can't read file \"" + in_config(".kelprc-converter.last") + "\"\n"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    memory_disk disk;
    lay_out_old_config(disk, false);
    if (!c.conversion.empty()) {
      ASSERT_EQ(run_at_home(disk, c.conversion).first, 0);
    }
    c.disturb(disk);
    const tree disturbed = snapshot(disk);
    EXPECT_EQ(run_at_home(disk, {"--check", "--restore"}), std::make_pair(1, c.message));
    EXPECT_EQ(run_at_home(disk, {"--restore"}), std::make_pair(1, c.message));
    EXPECT_EQ(snapshot(disk), disturbed);
  }
}

// A restore killed after any of its operations (the disk as it was then, nothing
// run after it): the next restore completes it, or does it whole, and the tree is
// the tree of one restore.
TEST(Restore, ARestoreKilledAnywhereIsCompletedByTheNextRun) {
  for (const restore_case& c : cases) {
    SCOPED_TRACE(c.what);
    converted_and_restored r;
    convert_and_restore(c, r);
    if (HasFatalFailure()) return;
    const memory_disk& converted = r.converted;
    const memory_disk& whole = r.whole;
    for (size_t k = 1;; ++k) {
      SCOPED_TRACE("killed after operation " + std::to_string(k));
      bool finished = false;
      const disk_entries at_kill = killed_after_operation(
          converted.entries, k, [](disk_interface& d) { run_at_home(d, {"--restore"}); }, finished);
      if (finished) break;
      memory_disk after;
      after.entries = at_kill;
      const auto [status, said] = run_at_home(after, {"--restore"});
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(snapshot(after), snapshot(whole));
      if (HasFailure()) return;
    }
  }
}

// A configuration directory copied to another place (cp -a: every identity new):
// its record of the last conversion is not this directory's. A restore says so and
// changes nothing; a conversion treats it as none and writes its own.
TEST(Restore, ARecordMadeForAnotherDirectoryIsNone) {
  memory_disk disk;
  lay_out_old_config(disk, false);
  ASSERT_EQ(run_at_home(disk, {"1"}).first, 0);
  edit_record(disk, [](conversion_record& r) { r.places.config_dir.number += 1000; });
  const tree copied = snapshot(disk);
  const std::string said = "Can't restore: the record of the last conversion in \"" + config +
                           "\" was made for another directory\n";
  for (const char* preview : {"--check", "--dry-run", ""}) {
    SCOPED_TRACE(preview);
    std::vector<std::string> args = {"--restore"};
    if (*preview) args.insert(args.begin(), preview);
    EXPECT_EQ(run_at_home(disk, args), std::make_pair(1, said));
    EXPECT_EQ(snapshot(disk), copied);
  }
  // A scheme file edited since: mode 2 writes it again, after its backup, and
  // records that run as the last conversion, which a restore then takes back.
  const std::string dark = native(config + "/colors/Dark");
  disk.entries.erase(dark);
  disk.add_file(dark, "edited\n");
  ASSERT_EQ(run_at_home(disk, {"2"}).first, 0);
  EXPECT_EQ(run_at_home(disk, {"--restore"}), std::make_pair(0, std::string()));
  EXPECT_EQ(disk.content(dark), "edited\n");
}

// A restore with each of its operations failing in turn, then the next restore:
// the failed one left the conversion as it stood, or its journal for the next run
// (never something between, and never status 0 for less than a restore); the next
// one gives the tree of one restore.
TEST(Restore, ARestoreFailingAnywhereLeavesTheConversionOrItsJournal) {
  for (const restore_case& c : cases) {
    SCOPED_TRACE(c.what);
    converted_and_restored r;
    convert_and_restore(c, r);
    if (HasFatalFailure()) return;
    const memory_disk& converted = r.converted;
    const memory_disk& whole = r.whole;
    for (size_t j = 1; j <= r.operations.size(); ++j) {
      SCOPED_TRACE("failing " + r.operations[j - 1]);
      memory_disk disk;
      disk.entries = converted.entries;
      faulty_disk faults(disk);
      faults.fail_at = {static_cast<int>(j)};
      const auto [status, said] = run_at_home(faults, {"--restore"});
      if (status == 0) {
        EXPECT_EQ(as_the_user_sees(snapshot(disk)), as_the_user_sees(snapshot(whole)));
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_NE(said, "");
        if (!disk.entry_exists(in_config(".kelprc-converter.journal"))) {
          EXPECT_EQ(as_the_user_sees(snapshot(disk)), as_the_user_sees(snapshot(converted)));
        }
      }
      const auto [next, next_said] = run_at_home(disk, {"--restore"});
      EXPECT_EQ(next, 0) << next_said;
      EXPECT_EQ(snapshot(disk), snapshot(whole));
      if (HasFailure()) return;
    }
  }
}

// A file swapped for another between the restore's plan and its move (an editor
// saving over the new kelprc) is refused at the move: the restore is taken back
// whole, the other file left as it is.
TEST(Restore, AFileSwappedAfterThePlanIsRefusedAtItsMove) {
  memory_disk disk;
  lay_out_old_config(disk, false);
  ASSERT_EQ(run_at_home(disk, {"1"}).first, 0);
  const std::string kelprc = in_config("kelprc");
  faulty_disk faults(disk);
  bool swapped = false;
  // After the plan (the record read, every file looked at), as the journal is begun.
  faults.before_operation = [&](size_t n) {
    if (!swapped && n == 3) {
      swapped = true;
      disk.entries.erase(kelprc);
      disk.add_file(kelprc, "saved by an editor this moment\n");
    }
  };
  const auto [status, said] = run_at_home(faults, {"--restore"});
  ASSERT_TRUE(swapped);
  EXPECT_EQ(faults.operations[2].rfind("create_new " + in_config(".kelprc-converter.journal"), 0),
            0u)
      << faults.operations[2];
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "Can't restore: cannot move \"" + kelprc + "\" aside to \"" + kelprc +
                      ".converted\"\n");
  EXPECT_EQ(disk.content(kelprc), "saved by an editor this moment\n");
  EXPECT_FALSE(disk.entry_exists(kelprc + ".converted"));
  EXPECT_FALSE(disk.entry_exists(in_config(".kelprc-converter.journal")));
}

// Gone back by hand, as the manual says how: the new files moved away, the backups
// renamed to their old names. A restore then finds nothing to do, marks the record
// restored and says so with --verbose; a plain one says nothing.
TEST(Restore, AfterGoingBackByHandThereIsNothingToRestore) {
  memory_disk disk;
  lay_out_old_config(disk, false);
  ASSERT_EQ(run_at_home(disk, {"1"}).first, 0);
  for (const char* name : {"kelprc", "kelpinfo"}) {
    disk.move_no_replace(in_config(name), in_config(std::string(name) + ".mine"));
  }
  disk.move_no_replace(in_config("kelprc.bak.1"), in_config("kelprc"));
  disk.move_no_replace(in_config("kelpinfo.bak"), in_config("kelpinfo"));
  // The scheme files left where they are: the restore sets them aside, and that is all.
  const memory_disk halfway = disk;
  EXPECT_EQ(run_at_home(disk, {"--restore"}), std::make_pair(0, std::string()));
  EXPECT_TRUE(disk.entry_exists(native(config + "/colors.bak/Dark.converted")));
  EXPECT_EQ(disk.content(in_config("kelprc")), read_testdata("rich/kelprc"));
  // Those removed too: nothing is left to restore.
  disk = halfway;
  for (const char* scheme : {"/colors/Dark", "/colors/Light"})
    disk.remove_file(native(config + scheme));
  disk.remove_directory(native(config + "/colors"));
  EXPECT_EQ(run_at_home(disk, {"--verbose", "--restore"}),
            std::make_pair(0, std::string("nothing to restore\n")));
  EXPECT_EQ(run_at_home(disk, {"--restore"}), std::make_pair(0, std::string()));
  EXPECT_EQ(disk.content(in_config("kelprc")), read_testdata("rich/kelprc"));
  EXPECT_EQ(disk.content(in_config("kelprc.bak")), "an older backup\n");
  // Converting again works as the first time did.
  EXPECT_EQ(run_at_home(disk, {"1"}).first, 0);
  EXPECT_EQ(disk.content(in_config("kelprc.bak.1")), read_testdata("rich/kelprc"));
}
