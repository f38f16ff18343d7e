#include "converter/run/journal_executor.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "converter/run/run_names.h"
#include "platform/native_path.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

const std::string dir = native("/c");
std::string at(const std::string& name) { return in_config_dir(dir, name); }
const std::string journal_path = at(".kelprc-converter.journal");
const std::string rc_temp = temporary_name("kelprc", 9, 0);
const std::string out_temp = temporary_name("rc", 9, 0);
// A scheme file, spelled as the run spells it: colors/NAME after the directory.
const std::string dark = at("colors") + "/Dark";

// The disk each case starts from: an old kelprc, its new file under its temporary
// name, a given output over an earlier file in /out, a scheme file to keep.
struct start {
  memory_disk disk;
  start() {
    for (const char* d : {"/c", "/c/colors", "/out"}) disk.add_directory(native(d));
    disk.add_file(at("kelprc"), "old rc");
    disk.add_file(at(rc_temp), "new rc");
    disk.add_file(native("/out/rc"), "earlier out");
    disk.add_file(native("/out/") + out_temp, "new out");
    disk.add_file(dark, "edited scheme");
  }
  file_id id(const std::string& path) { return *disk.file_identity(path); }
  // The journal of a conversion that backs up kelprc and the scheme, names the new
  // kelprc, then replaces the given output: each kind of step, in the order a run
  // takes them.
  journal_record journal() {
    journal_record j;
    j.places = {disk.stat(dir, true).id, {{native("/out/"), disk.stat(native("/out"), true).id}}};
    journal_entry made;
    made.how = journal_entry::kind::directory;
    made.to = "colors.bak";
    const auto move = [](std::string from, std::string to, file_id id, size_t place = 0) {
      return journal_entry{journal_entry::kind::move, place, from, to, id, std::nullopt, {}};
    };
    j.entries = {move("kelprc", "kelprc.bak", id(at("kelprc"))),
                 made,
                 move("colors/Dark", "colors.bak/Dark.bak", id(dark)),
                 move(rc_temp, "kelprc", id(at(rc_temp))),
                 {journal_entry::kind::replace,
                  1,
                  out_temp,
                  "rc",
                  id(native("/out/") + out_temp),
                  id(native("/out/rc")),
                  {}}};
    return j;
  }
};

struct result {
  journal_executor::state state;
  std::string messages;
  memory_disk disk;
};

result run(start& s, journal_record j, const std::function<void(start&, faulty_disk&)>& disturb) {
  faulty_disk faults(s.disk);
  if (disturb) disturb(s, faults);
  run_messages messages;
  journal_executor executor(faults, dir, journal_path, j);
  EXPECT_TRUE(executor.check(messages)) << messages.text();
  if (j.way == journal_record::direction::forward) {
    EXPECT_TRUE(executor.begin(messages));
  }
  const journal_executor::state state = executor.run(messages);
  if (state == journal_executor::state::done) executor.finish();
  return {state, messages.text(), s.disk};
}

journal_record read_back(const memory_disk& disk) {
  std::istringstream in(disk.content(journal_path));
  return read_journal_record(in).record;
}

// Fails the first operation that begins with `start_of`.
std::function<void(start&, faulty_disk&)> failing(std::string start_of) {
  return [start_of](start&, faulty_disk& faults) { faults.fail_first_starting = start_of; };
}

}  // namespace

TEST(JournalExecutor, EachStepForwardThenDoneAndTheJournalGone) {
  start s;
  result r = run(s, s.journal(), nullptr);
  EXPECT_EQ(r.state, journal_executor::state::done);
  EXPECT_EQ(r.messages, "");
  EXPECT_EQ(r.disk.content(at("kelprc.bak")), "old rc");
  EXPECT_EQ(r.disk.content(at("colors.bak") + "/Dark.bak"), "edited scheme");
  EXPECT_EQ(r.disk.content(at("kelprc")), "new rc");
  EXPECT_EQ(r.disk.content(native("/out/rc")), "new out");
  EXPECT_FALSE(r.disk.entry_exists(journal_path));
}

// Each check that can fail, forward: before the replace, the journal turns back and
// every step is taken back, the directory made for them too; at the replace itself
// the same; a failure after the replace leaves the journal saying forward.
TEST(JournalExecutor, AFailureForwardTurnsBackUntilAReplaceIsTaken) {
  const struct {
    const char* what;
    std::function<void(start&, faulty_disk&)> disturb;
    journal_executor::state state;
    std::string messages;
  } cases[] = {
      {"the old file swapped since the plan",
       [](start& s, faulty_disk&) {
         s.disk.remove_file(at("kelprc"));
         s.disk.add_file(at("kelprc"), "another program's");
       },
       journal_executor::state::undone,
       "Can't mend a killed run: \"" + journal_path + "\" does not match \"" + at("kelprc") +
           "\"\n"},
      {"the new file's name taken by another file",
       [](start& s, faulty_disk& f) {
         f.before_operation = [&s, &f](size_t) {
           if (!f.operations.empty() &&
               f.operations.back().rfind("move_no_replace " + dark, 0) == 0 &&
               !s.disk.entry_exists(at("kelprc")))
             s.disk.add_file(at("kelprc"), "another program's");
         };
       },
       journal_executor::state::stuck_back,
       "Can't mend a killed run: \"" + journal_path + "\" does not match \"" + at("kelprc") +
           "\"\nCan't mend a killed run: \"" + journal_path + "\" does not match \"" +
           at("kelprc") + "\"\nCan't move \"" + at("kelprc.bak") + "\" back to \"" + at("kelprc") +
           "\": it stays there, whole, and the next run moves it back\n"},
      {"no answer for the scheme file", [](start&, faulty_disk& f) { f.unanswered.insert(dark); },
       journal_executor::state::stuck_back,
       "Can't read file \"" + dark + "\"\nCan't read file \"" + dark + "\"\nCan't move \"" +
           at("colors.bak") + "/Dark.bak" + "\" back to \"" + dark +
           "\": it stays there, whole, and the next run moves it back\n"},
      {"the directory not made", failing("make_directory "), journal_executor::state::undone,
       "Can't complete the conversion of a killed run (from \"\" to \"" + at("colors.bak") +
           "\")\n"},
      {"the replace itself failing", failing("replace_file " + native("/out/")),
       journal_executor::state::undone,
       "Can't complete the conversion of a killed run (from \"" + native("/out/") + out_temp +
           "\" to \"" + native("/out/rc") + "\")\n"},
      {"the given output changed since the plan",
       [](start& s, faulty_disk&) {
         s.disk.remove_file(native("/out/rc"));
         s.disk.add_file(native("/out/rc"), "edited since");
       },
       journal_executor::state::undone,
       "Can't mend a killed run: \"" + journal_path + "\" does not match \"" + native("/out/rc") +
           "\"\n"},
      {"a directory flush failing after every step", failing("flush_directory "),
       journal_executor::state::stuck_forward, "Can't write file \"" + dir + "\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start s;
    const auto before = s.disk.entries;
    result r = run(s, s.journal(), c.disturb);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.messages, c.messages);
    if (r.state == journal_executor::state::undone) {
      // Every step taken back, the directory made for them too; the journal gone.
      EXPECT_FALSE(r.disk.entry_exists(journal_path));
      EXPECT_FALSE(r.disk.entry_exists(at("colors.bak")));
      EXPECT_FALSE(r.disk.entry_exists(at("kelprc.bak")));
      EXPECT_NE(r.disk.content(at("kelprc")), "new rc");
      EXPECT_EQ(r.disk.content(dark), "edited scheme");
      EXPECT_NE(r.disk.content(native("/out/rc")), "new out");
    } else {
      EXPECT_EQ(read_back(r.disk).way, r.state == journal_executor::state::stuck_forward
                                           ? journal_record::direction::forward
                                           : journal_record::direction::back);
    }
  }
}

// A numbered name another program took since the plan: the next free number, in
// the journal on the disk before the move.
TEST(JournalExecutor, ATakenBackupNameTakesTheNextNumberJournaledFirst) {
  start s;
  journal_record j = s.journal();
  s.disk.add_file(at("kelprc.bak"), "another program's");
  std::string journaled_before_move;
  result r = run(s, j, [&](start& st, faulty_disk& f) {
    f.before_operation = [&st, &f, &journaled_before_move](size_t) {
      if (journaled_before_move.empty() && !f.operations.empty() &&
          f.operations.back().rfind("move_no_replace " + at("kelprc") + "\t", 0) == 0)
        journaled_before_move = st.disk.content(journal_path);
    };
  });
  EXPECT_EQ(r.state, journal_executor::state::done);
  EXPECT_EQ(r.disk.content(at("kelprc.bak")), "another program's");
  EXPECT_EQ(r.disk.content(at("kelprc.bak.1")), "old rc");
  EXPECT_NE(journaled_before_move.find("6:kelprc 12:kelprc.bak.1"), std::string::npos)
      << journaled_before_move;
}

// A journal that says back, as a killed undo left it: every step taken back in
// reverse, each checked; one that cannot be leaves the journal saying back.
TEST(JournalExecutor, BackTakesEveryStepBackOrKeepsTheJournal) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "kelprc's name taken" : "free");
    start s;
    journal_record j = s.journal();
    j.entries.pop_back();  // no replace: a journal that turned back holds none taken
    // Killed while undoing: the old kelprc and the scheme moved, the new kelprc named.
    s.disk.add_directory(at("colors.bak"));
    s.disk.move_no_replace(at("kelprc"), at("kelprc.bak"));
    s.disk.move_no_replace(dark, at("colors.bak") + "/Dark.bak");
    if (blocked)
      s.disk.add_file(at("kelprc"), "another program's");
    else
      s.disk.move_no_replace(at(rc_temp), at("kelprc"));
    j.way = journal_record::direction::back;
    s.disk.add_file(journal_path, "");  // the journal as the killed run left it
    result r = run(s, j, nullptr);
    EXPECT_EQ(r.disk.content(dark), "edited scheme");
    EXPECT_FALSE(r.disk.entry_exists(at("colors.bak")));
    if (!blocked) {
      EXPECT_EQ(r.state, journal_executor::state::undone);
      EXPECT_EQ(r.messages, "");
      EXPECT_EQ(r.disk.content(at("kelprc")), "old rc");
      EXPECT_FALSE(r.disk.entry_exists(journal_path));
    } else {
      EXPECT_EQ(r.state, journal_executor::state::stuck_back);
      EXPECT_EQ(r.disk.content(at("kelprc")), "another program's");
      EXPECT_EQ(r.disk.content(at("kelprc.bak")), "old rc");
      EXPECT_TRUE(r.disk.entry_exists(journal_path));
      EXPECT_NE(r.messages.find("Can't move \"" + at("kelprc.bak") + "\" back"), std::string::npos)
          << r.messages;
    }
  }
}

// What no run writes is refused before anything is touched.
TEST(JournalExecutor, AJournalNamingWhatNoRunWritesIsRefused) {
  start s;
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{rc_temp, "startup"},
                                                        {rc_temp, "colorschemes"},
                                                        {rc_temp, ".kelprc-converter.last"},
                                                        {"kelprc", "elsewhere"},
                                                        {"notes", "kelprc"},
                                                        {rc_temp, "../x"}}) {
    SCOPED_TRACE(from + " to " + to);
    journal_record j = s.journal();
    j.entries = {{journal_entry::kind::move, 0, from, to, {}, std::nullopt, {}}};
    run_messages messages;
    journal_executor executor(s.disk, dir, journal_path, j);
    EXPECT_FALSE(executor.check(messages));
    EXPECT_EQ(messages.text(),
              "Can't mend a killed run: \"" + journal_path + "\" does not match \"" + to + "\"\n");
  }
}

// A dangling link at a free name holds no file to keep: the new file takes the name.
TEST(JournalExecutor, ADanglingLinkAtAFreeNameIsNoFile) {
  start s;
  journal_record j = s.journal();
  j.entries = {j.entries[0], j.entries[3]};  // the backup, then the new kelprc
  s.disk.entries.erase(at("kelprc"));
  s.disk.add_link(at("kelprc"), native("/nowhere"));
  j.entries.erase(j.entries.begin());  // nothing to back up: the old file is gone
  result r = run(s, j, nullptr);
  EXPECT_EQ(r.state, journal_executor::state::done) << r.messages;
  EXPECT_EQ(r.disk.content(at("kelprc")), "new rc");
  EXPECT_TRUE(r.disk.is_file(at("kelprc")));
}
