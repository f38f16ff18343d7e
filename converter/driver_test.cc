#include "converter/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "converter/run/pending_file.h"
#include "converter/run/run_records.h"
#include "converter/test_support.h"
#include "platform/native_path.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"
#include "tests/support/promise_checks.h"

namespace {

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

struct fake_environment {
  std::map<std::string, std::string> values;
  environment lookup() const {
    return [this](const char* name) -> std::optional<std::string> {
      auto it = values.find(name);
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
  }
};

enum class kelp_entry { missing, directory, file };

struct converter_run {
  memory_disk disk;
  faulty_disk faults{disk};  // for the unreadable files and the full disk
  fake_environment env{{{"HOME", "/home/u"}}};
  std::ostringstream out, err;
  int run(std::vector<std::string> args) {
    return run_converter(args, env.lookup(), faults, out, err);
  }
  std::string dir() const { return native("/home/u/.kelp"); }
  std::string path(const std::string& name) const { return dir() + native("/" + name); }
  std::string temp(const std::string& name) const {
    return temporary_name(path(name), default_run_id, 0);
  }
  std::string temp_of(const std::string& path) const {
    return temporary_name(path, default_run_id, 0);
  }
};

// Every entry `before` had is there with its bytes, and no other.
void expect_unchanged(const memory_disk& disk, const decltype(memory_disk::entries)& before) {
  EXPECT_EQ(disk.entries.size(), before.size());
  for (const auto& [path, e] : before) EXPECT_EQ(disk.content(path), e.content) << path;
}

}  // namespace

TEST(FindConfigDir, ChoosesFromHomeAndAppdata) {
  const struct {
    const char* home;  // null: not in the environment
    const char* appdata;
    kelp_entry kelp;   // what APPDATA/Kelp is
    const char* base;  // null: no directory
    const char* name;
  } cases[] = {
      {"/h", "/a", kelp_entry::directory, "/a", "Kelp"},
      {"/h", "/a", kelp_entry::missing, "/h", ".kelp"},
      {"/h", "/a", kelp_entry::file, "/h", ".kelp"},
      {"/h", "", kelp_entry::directory, "/h", ".kelp"},
      {"/h", nullptr, kelp_entry::directory, "/h", ".kelp"},
      {"", "/a", kelp_entry::missing, "/a", "Kelp"},
      {nullptr, "/a", kelp_entry::file, "/a", "Kelp"},
      {"", "", kelp_entry::directory, nullptr, nullptr},
      {nullptr, nullptr, kelp_entry::missing, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    fake_environment env;
    if (c.home) env.values["HOME"] = c.home;
    if (c.appdata) env.values["APPDATA"] = c.appdata;
    memory_disk disk;
    disk.add_directory("/a");
    disk.add_directory("/h");
    disk.add_directory("/h/.kelp");  // never looked at
    if (c.kelp == kelp_entry::directory) disk.add_directory("/a/Kelp");
    if (c.kelp == kelp_entry::file) disk.add_file("/a/Kelp", "");
    std::optional<config_location> found = find_config_dir(env.lookup(), disk);
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " +
                 (c.appdata ? c.appdata : "(unset)"));
    ASSERT_EQ(found.has_value(), c.base != nullptr);
    if (found) {
      EXPECT_EQ(found->base, c.base);
      EXPECT_EQ(found->name, c.name);
    }
    // Only the APPDATA candidate is ever tested, and only when both are set.
    for (const std::string& call : disk.log) EXPECT_EQ(call, "stat /a/Kelp");
  }
}

TEST(BuildConfigPaths, MakesTheEightPathsWholeWithNativeSeparators) {
  const std::string base = "C:/Users/" + std::string(300, 'u');
  config_paths p = build_config_paths({base, ".kelp"});
  const std::string dir = native(base + "/.kelp");
  EXPECT_EQ(p.config_dir, dir);
  EXPECT_EQ(p.kelprc_path, dir + native("/kelprc"));
  EXPECT_EQ(p.kelprc_backup_path, dir + native("/kelprc.bak"));
  EXPECT_EQ(p.startup_path, dir + native("/startup"));
  EXPECT_EQ(p.kelpinfo_path, dir + native("/kelpinfo"));
  EXPECT_EQ(p.kelpinfo_backup_path, dir + native("/kelpinfo.bak"));
  EXPECT_EQ(p.colorschemes_path, dir + native("/colorschemes"));
  EXPECT_EQ(p.colors_dir, dir + native("/colors"));
}

TEST(RunConverter, RefusesBadCommandLinesWithTheUsageAndSaysWhy) {
  const struct {
    std::vector<std::string> args;
    const char* why;  // the first fault, read left to right
  } refused[] = {
      {{}, "no mode given"},
      {{"3"}, "\"3\" is no mode: use 0, 1 or 2"},
      {{"01"}, "\"01\" is no mode: use 0, 1 or 2"},
      {{"1 "}, "\"1 \" is no mode: use 0, 1 or 2"},
      {{"-1"}, "\"-1\" is no mode: use 0, 1 or 2"},
      {{""}, "\"\" is no mode: use 0, 1 or 2"},
      {{"a"}, "\"a\" is no mode: use 0, 1 or 2"},
      {{"0", "x"}, "a kelprc path needs a kelpinfo path after it"},
      {{"1", "a", "b", "c"}, "too many arguments"},
      {{"2", "x"}, "a kelprc path needs a kelpinfo path after it"},
      {{"--help", "a", "b"}, "--help goes alone"},
      {{"--version", "x", "y"}, "--version goes alone"},
      {{"1", "--verbose"}, "--verbose after the mode is a path; options come before the mode"},
      {{"--check", "--dry-run", "1"}, "--dry-run and --check cannot go together"},
      {{"--verbose", "--verbose", "1"}, "--verbose given twice"},
      {{"--foo", "1"}, "unknown option \"--foo\""},
      {{"--verbose"}, "no mode given"},
      {{"--foo", "--check", "--dry-run"}, "unknown option \"--foo\""},
      {{"--restore", "1"}, "--restore takes no mode or path"},
      {{"--restore", "--restore"}, "--restore given twice"},
      {{"1", "--restore"}, "--restore after the mode is a path; options come before the mode"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    converter_run r;
    EXPECT_EQ(r.run(c.args), 1);
    EXPECT_EQ(r.out.str(), std::string(usage_text) + "\n" + help_pointer + "\n");
    EXPECT_EQ(r.err.str(), std::string("kelprc-converter: ") + c.why + "\n");
    EXPECT_TRUE(r.disk.log.empty());
  }
  EXPECT_EQ(std::string(usage_text),
            "Usage: kelprc-converter 0|1|2 [kelprc_file kelpinfo_file]\n\n"
            "1 means comment commands in kelprc and put more things to kelpinfo\n"
            "2 means convert colorscheme file only");
}

TEST(RunConverter, HelpAndVersionAloneLookAtNothing) {
  for (const char* flag : {"--help", "--version"}) {
    converter_run r;
    bool looked = false;
    environment watched = [&](const char*) -> std::optional<std::string> {
      looked = true;
      return std::nullopt;
    };
    EXPECT_EQ(run_converter({flag}, watched, r.disk, r.out, r.err), 0);
    EXPECT_EQ(r.out.str(), std::string(flag) == "--help"
                               ? std::string(usage_text) + "\n\n" + help_text
                               : std::string("kelprc-converter ") + program_version + "\n");
    EXPECT_EQ(r.err.str(), "");
    EXPECT_FALSE(looked);
    EXPECT_TRUE(r.disk.log.empty());
  }
  // MAJOR.MINOR.PATCH and nothing after it.
  const std::string version = program_version;
  size_t dots = 0;
  for (char c : version) {
    if (c == '.') ++dots;
    EXPECT_TRUE(c == '.' || (c >= '0' && c <= '9')) << version;
  }
  EXPECT_EQ(dots, 2u);
}

TEST(RunConverter, NoConfigurationDirectory) {
  converter_run r;
  r.env.values.clear();
  EXPECT_EQ(r.run({"1"}), 1);
  EXPECT_EQ(r.out.str(), "Can't find configuration directory\n");
  EXPECT_TRUE(r.disk.log.empty());
}

TEST(RunConverter, ReadsWritesAsideBacksUpThenNamesTheNewFiles) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vim -X\nCOMMAND=ls2=ls -l\n");
  r.disk.add_file(r.path("kelpinfo"), "SAVE_LOCATION=0\n");
  r.disk.add_file(r.path("kelprc.bak"), "an older backup");
  EXPECT_EQ(r.run({"1"}), 0);
  EXPECT_EQ(r.out.str() + r.err.str(), "");
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "an older backup");
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak.1")), "VI_COMMAND=vim -X\nCOMMAND=ls2=ls -l\n");
  EXPECT_EQ(r.disk.content(r.path("kelpinfo.bak")), "SAVE_LOCATION=0\n");
  EXPECT_NE(r.disk.content(r.path("kelprc")).find("\n\" set vicmd=vim\\ -X\n"), std::string::npos);
  EXPECT_NE(r.disk.content(r.path("kelprc")).find("\n\" command lsTWO ls -l\n"), std::string::npos);
  EXPECT_EQ(r.disk.content(r.path("kelpinfo")).find("# Left window history"), std::string::npos);
  EXPECT_TRUE(r.disk.is_file(r.path("colors") + "/Default"));
  // No temporary file left; the record of the last conversion stays.
  EXPECT_EQ(r.disk.entries.size(), 9u);
  EXPECT_TRUE(r.disk.is_file(r.path(".kelprc-converter.last")));

  // The order as rules: every read before anything is created; the intent record
  // before the first temporary file; every new file and the journal before the first
  // move; the new names only after both moves; the directories flushed; the records
  // gone at the end.
  const std::string intent = r.path(".kelprc-converter.intent");
  const std::string journal = r.path(".kelprc-converter.journal");
  const std::vector<std::string>& log = r.disk.log;
  const auto first = [&](const std::string& start) { return first_starting(log, start); };
  const auto last = [&](const std::string& start) { return last_starting(log, start); };
  const size_t first_created = first("create_new ");
  EXPECT_LT(last("open_read " + r.path("kelpinfo")), first_created);
  EXPECT_LT(first("replace_file " + fresh_record_path(intent)),
            first("create_new " + r.temp("kelprc")));
  const size_t first_old_move = first("move_no_replace " + r.path("kelprc") + " ");
  EXPECT_LT(last("create_new " + r.path("colors")), first_old_move);
  EXPECT_LT(first("replace_file " + fresh_record_path(journal)), first_old_move);
  EXPECT_LT(last("move_no_replace " + r.path("kelpinfo") + " "),
            first("move_no_replace " + r.temp("kelprc")));
  EXPECT_GT(first("remove_file " + intent), last("replace_file " + r.path("colors")));
  // The directories whose names changed, flushed after the last name and before the
  // records go: a success survives a power cut.
  for (const std::string& dir : {r.dir(), r.path("colors")}) {
    EXPECT_GT(first("flush_directory " + dir), last("replace_file " + r.path("colors")));
    EXPECT_LT(first("flush_directory " + dir), first("remove_file " + intent));
  }
  EXPECT_FALSE(r.disk.entry_exists(intent));
  EXPECT_FALSE(r.disk.entry_exists(journal));
}

TEST(RunConverter, BackupsReplaceNothingAndTakeTheLowestFreeNumber) {
  const struct {
    std::vector<std::string> existing;  // backups there before the run; "dir" ones are directories
    const char* kelprc_goes_to;
  } cases[] = {
      {{}, "kelprc.bak"},
      {{"kelprc.bak"}, "kelprc.bak.1"},
      {{"kelprc.bak", "kelprc.bak.1"}, "kelprc.bak.2"},
      {{"kelprc.bak", "kelprc.bak.2"}, "kelprc.bak.1"},
      {{"kelprc.bak.1"}, "kelprc.bak"},
      {{"dir kelprc.bak"}, "kelprc.bak.1"},
      {{"link kelprc.bak"}, "kelprc.bak.1"},  // a dangling link is a name taken too
  };
  for (const auto& c : cases) {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelprc"), "old rc");
    for (const std::string& name : c.existing) {
      if (name.rfind("dir ", 0) == 0)
        r.disk.add_directory(r.path(name.substr(4)));
      else if (name.rfind("link ", 0) == 0)
        r.disk.add_link(r.path(name.substr(5)), "/nowhere");
      else
        r.disk.add_file(r.path(name), "backup " + name);
    }
    SCOPED_TRACE(c.kelprc_goes_to);
    EXPECT_EQ(r.run({"1"}), 0);
    EXPECT_EQ(r.err.str(), "");
    EXPECT_EQ(r.disk.content(r.path(c.kelprc_goes_to)), "old rc");
    for (const std::string& name : c.existing) {
      if (name.find(' ') != std::string::npos) continue;
      EXPECT_EQ(r.disk.content(r.path(name)), "backup " + name);
    }
  }
}

// The look at whether the configuration is converted and the reading share one open
// of the old kelprc, which the reading takes from its start: nothing of it is lost.
TEST(RunConverter, TheOldKelprcIsOpenedOnceAndReadWhole) {
  converter_run r;
  r.disk.add_directory(r.dir());
  // Past the first block the look reads, with the line that tells it is old first.
  std::string old = "VI_COMMAND=vim -X\n" + std::string(70000, '#') + "\nCOMMAND=ls2=ls -l\n";
  r.disk.add_file(r.path("kelprc"), old);
  EXPECT_EQ(r.run({"1"}), 0);
  EXPECT_EQ(std::count(r.disk.log.begin(), r.disk.log.end(), "open_read " + r.path("kelprc")), 1);
  const std::string kelprc = r.disk.content(r.path("kelprc"));
  EXPECT_NE(kelprc.find("set vicmd=vim\\ -X"), std::string::npos);
  EXPECT_NE(kelprc.find("command lsTWO ls -l"), std::string::npos);
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), old);
}

// Two hundred earlier backups: one reading of the directory finds the free name,
// which is journaled and then taken: one move, not one failed move each.
TEST(RunConverter, AFreeBackupNameComesFromOneReadingOfTheDirectory) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"), "old rc");
  r.disk.add_file(r.path("kelprc.bak"), "backup");
  for (int n = 1; n <= 200; ++n) r.disk.add_file(r.path("kelprc.bak." + std::to_string(n)), "b");
  EXPECT_EQ(r.run({"1"}), 0);
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak.201")), "old rc");
  const auto moves_of_kelprc =
      std::count_if(r.disk.log.begin(), r.disk.log.end(), [&](const std::string& op) {
        return op.rfind("move_no_replace " + r.path("kelprc") + " ", 0) == 0;
      });
  EXPECT_EQ(moves_of_kelprc, 1);
}

TEST(RunConverter, ADanglingLinkAtAnOldNameIsKeptAtTheBackupName) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_link(r.path("kelprc"), "/dotfiles/gone");
  EXPECT_EQ(r.run({"1"}), 0);
  EXPECT_EQ(r.err.str(), "");
  EXPECT_EQ(r.disk.entries[r.path("kelprc.bak")].type, memory_disk::entry_type::link);
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "/dotfiles/gone");
  EXPECT_TRUE(r.disk.is_file(r.path("kelprc")));
}

TEST(RunConverter, AConvertedConfigurationIsNeverConvertedAgain) {
  const struct {
    std::vector<std::string> modes;  // the runs, in order
    bool given_outputs;
  } cases[] = {
      {{"1", "1"}, false},      {{"0", "1"}, false}, {{"1", "0"}, false}, {{"0", "0"}, false},
      {{"1", "2", "1"}, false}, {{"1", "1"}, true},  {{"0", "1"}, true},
  };
  for (const auto& c : cases) {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_directory("/out");
    r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
    r.disk.add_file(r.path("kelpinfo"), "BOOKMARKS=a=/x=y\n");
    r.disk.add_file(r.path("colorschemes"), "COLORSCHEME=Dark\nCOLORSCHEME=Light\n");
    std::vector<std::string> args = {c.modes[0]};
    if (c.given_outputs) args = {c.modes[0], "/out/rc", "/out/info"};
    SCOPED_TRACE(c.modes[0] + c.modes[1] + (c.given_outputs ? " given" : ""));
    ASSERT_EQ(r.run(args), 0);
    // The user edits one scheme and removes another.
    r.disk.entries[r.path("colors") + "/Dark"].content = "edited";
    r.disk.entries.erase(r.path("colors") + "/Light");
    const auto after_first = r.disk.entries;
    for (size_t i = 1; i < c.modes.size(); ++i) {
      args[0] = c.modes[i];
      EXPECT_EQ(r.run(args), 0);
    }
    EXPECT_EQ(r.out.str() + r.err.str(), "");
    auto expected = after_first;
    expected[r.path("colors") + "/Light"] = r.disk.entries[r.path("colors") + "/Light"];
    // Mode 2 converts the schemes again, and keeps the edited one in colors.bak/.
    const bool mode_two_ran = c.modes.size() > 2;
    if (mode_two_ran) {
      expected[r.path("colors") + "/Dark"] = r.disk.entries[r.path("colors") + "/Dark"];
      expected[r.path("colors.bak")] = r.disk.entries[r.path("colors.bak")];
      expected[r.path("colors.bak") + "/Dark.bak"].content = "edited";
    }
    EXPECT_EQ(r.disk.entries.size(), expected.size());
    // The record of the last conversion grows by what a re-run wrote.
    for (const auto& [path, e] : expected) {
      if (path != r.path(".kelprc-converter.last")) {
        EXPECT_EQ(r.disk.content(path), e.content) << path;
      }
    }
    EXPECT_NE(r.disk.content(r.path("colors") + "/Light").find("highlight Win"), std::string::npos);
    EXPECT_EQ(r.disk.content(r.path("colors") + "/Dark") == "edited", !mode_two_ran);
  }
}

TEST(RunConverter, AConvertedKelprcIsKnownWhateverAnEditorDidToIt) {
  const std::string first = "\" vim: filetype=kelp :";
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string kelprc;
    bool converted;
  } cases[] = {
      {"as written", first + "\nset vicmd=vim\n", true},
      {"with CRLF", first + "\r\nset vicmd=vim\r\n", true},
      {"with a byte-order mark", mark + first + "\nset vicmd=vim\n", true},
      {"first line deleted", "\" You can edit this file by hand.\nset vicmd=vim\n", true},
      {"first line replaced", "\" my settings\n\" vim: x\nset vicmd=vim\n", true},
      {"blank lines first", "\n\r\n\" a comment\ncommand x y\n", true},
      {"the first line alone, without its end", first, true},
      // Old files that only look new: the old reader takes something from them.
      {"a comment, then old keys", "\" notes\nVI_COMMAND=vim\n", false},
      {"a comment, then a bookmark", "\"\nBOOKMARKS=a=/x=y\n", false},
      {"no comment first", " \" vim: filetype=kelp :\n", false},
      {"an old comment first", "# old\n\" x\n", false},
      {"empty", "", false},
      {"blank lines only", "\n\r\n\n", false},
      {"blank lines and a byte-order mark", mark + "\n\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelprc"), c.kelprc);
    r.disk.add_file(r.path("kelpinfo"), "BOOKMARKS=a=/x=y\n");
    EXPECT_EQ(r.run({"1"}), 0);
    EXPECT_EQ(r.err.str(), "");
    EXPECT_EQ(r.disk.content(r.path("kelprc")) == c.kelprc, c.converted);
    EXPECT_EQ(r.disk.exists(r.path("kelprc.bak")), !c.converted);
    // A converted kelprc means neither file is converted.
    EXPECT_EQ(r.disk.content(r.path("kelpinfo")) == "BOOKMARKS=a=/x=y\n", c.converted);
  }
}

TEST(RunConverter, WithTheNewKelprcDeletedTheNewKelpinfoTells) {
  const std::string header =
      "# You can edit this file by hand, but it's recommended not to do that.";
  for (const std::string& kelpinfo :
       {header + "\n\n# Bookmarks:\n'a\n\t/x\n\ty\n", "\xEF\xBB\xBF" + header + "\r\n"}) {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelpinfo"), kelpinfo);
    EXPECT_EQ(r.run({"1"}), 0);
    EXPECT_EQ(r.err.str(), "");
    EXPECT_EQ(r.disk.content(r.path("kelpinfo")), kelpinfo);
    EXPECT_FALSE(r.disk.exists(r.path("kelpinfo.bak")));
    EXPECT_FALSE(r.disk.exists(r.path("kelprc")));
  }
  // Only the whole header counts.
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelpinfo"), header + " and more\n");
  EXPECT_EQ(r.run({"1"}), 0);
  EXPECT_TRUE(r.disk.exists(r.path("kelpinfo.bak")));
}

TEST(RunConverter, AGivenOutputIsLookedAtOnlyWhenItIsARegularFile) {
  // With no old kelprc or kelpinfo, and a device as the output: never read.
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_device("/dev-out");
  r.disk.add_device("/dev-info");
  EXPECT_EQ(r.run({"1", "/dev-out", "/dev-info"}), 0);
  EXPECT_EQ(r.err.str(), "");
  for (const std::string& call : r.disk.log) EXPECT_NE(call, "open_read /dev-out");
}

TEST(RunConverter, ModeZeroKeepsOnlyBookmarksPlusWhatTheReadingAdds) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelpinfo"), "SAVE_LOCATION=1\nBOOKMARKS=a=/x=y\nUSE_ONE_WINDOW=1\n");
  EXPECT_EQ(r.run({"0"}), 0);
  EXPECT_EQ(r.disk.content(r.path("kelpinfo")),
            "# You can edit this file by hand, but it's recommended not to do that.\n"
            "\n# Bookmarks:\n'a\n\t/x\n\ty\n"
            "\n# Left window history (oldest to newest):\nd\nd\n"
            "\n# Right window history (oldest to newest):\nD\nD\n");
  EXPECT_NE(r.disk.content(r.path("kelprc")).find("\nset vicmd=vim\n"), std::string::npos);
  EXPECT_NE(r.disk.content(r.path("kelprc")).find("\nonly\n"), std::string::npos);
}

TEST(RunConverter, MissingOldFilesAreNoFailure) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelpinfo.bak"), "kept");
  EXPECT_EQ(r.run({"0"}), 0);
  EXPECT_EQ(r.out.str() + r.err.str(), "");
  EXPECT_EQ(r.disk.content(r.path("kelpinfo.bak")), "kept");
  EXPECT_FALSE(r.disk.exists(r.path("kelprc.bak")));
}

TEST(RunConverter, ExplicitOutputPaths) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/out");
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  r.disk.add_file(r.path("startup"), "startup line\n");
  EXPECT_EQ(r.run({"0", "/out/new rc", "/out/new info"}), 0);
  EXPECT_FALSE(r.disk.exists(r.path("kelprc")));
  EXPECT_FALSE(r.disk.exists(r.path("kelpinfo")));
  EXPECT_TRUE(r.disk.is_file(r.path("kelprc.bak")));
  const std::string rc = r.disk.content("/out/new rc");
  EXPECT_NE(rc.find("\nset vicmd=vi\n"), std::string::npos);
  EXPECT_EQ(rc.substr(rc.size() - 13), "startup line\n");
  EXPECT_TRUE(r.disk.is_file("/out/new info"));
  EXPECT_TRUE(r.disk.is_file(r.path("colors") + "/Default"));
}

TEST(RunConverter, ModeTwoConvertsColorsOnly) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/out");
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  EXPECT_EQ(r.run({"2", "/out/a", "/out/b"}), 0);
  EXPECT_EQ(r.disk.content(r.path("kelprc")), "VI_COMMAND=vi\n");
  EXPECT_FALSE(r.disk.exists("/out/a"));
  EXPECT_FALSE(r.disk.exists("/out/b"));
  EXPECT_FALSE(r.disk.exists(r.path("kelprc.bak")));
  EXPECT_TRUE(r.disk.is_file(r.path("colors") + "/Default"));
}

TEST(RunConverter, FailuresEndWithStatusOneAndChangeNothing) {
  const std::map<std::string, std::string> old_files = {{"kelprc", "VI_COMMAND=vi\n"},
                                                        {"kelpinfo", "BOOKMARKS=a=/x=y\n"},
                                                        {"startup", "set sort=+name\n"},
                                                        {"kelprc.bak", "older"}};
  const struct {
    const char* name;
    std::function<void(converter_run&)> spoil;
    std::function<std::string(converter_run&)> message;
  } cases[] = {
      {"old kelprc unreadable",
       [](converter_run& r) { r.faults.unreadable.insert(r.path("kelprc")); },
       [](converter_run& r) { return "Can't read file \"" + r.path("kelprc") + "\"\n"; }},
      {"old kelpinfo unreadable",
       [](converter_run& r) { r.faults.unreadable.insert(r.path("kelpinfo")); },
       [](converter_run& r) { return "Can't read file \"" + r.path("kelpinfo") + "\"\n"; }},
      {"startup unreadable",
       [](converter_run& r) { r.faults.unreadable.insert(r.path("startup")); },
       [](converter_run& r) { return "Can't read file \"" + r.path("startup") + "\"\n"; }},
      // The first file a run writes is its intent record.
      {"full disk", [](converter_run& r) { r.faults.full = true; },
       [](converter_run& r) {
         return "Can't write file \"" + r.path(".kelprc-converter.intent") + "\"\n";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    converter_run r;
    r.disk.add_directory(r.dir());
    for (const auto& [name, content] : old_files) r.disk.add_file(r.path(name), content);
    c.spoil(r);
    const auto before = r.disk.entries;
    EXPECT_EQ(r.run({"1"}), 1);
    EXPECT_EQ(r.err.str(), c.message(r));
    expect_unchanged(r.disk, before);
  }
  // Beside a given output a temporary name taken a thousand times (no run clears
  // away what it did not make there).
  {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_directory("/out");
    for (int n = 0; n < 1000; ++n)
      r.disk.add_file(temporary_name("/out/info", default_run_id, n), "");
    const auto before = r.disk.entries;
    EXPECT_EQ(r.run({"1", "/out/rc", "/out/info"}), 1);
    EXPECT_EQ(r.err.str(), "Can't open info file \"/out/info\" for writing\n");
    EXPECT_EQ(r.disk.entries.size(), before.size());
  }
  // No configuration directory: nothing to read or move, and the first file fails.
  {
    converter_run r;
    EXPECT_EQ(r.run({"0"}), 1);
    EXPECT_EQ(r.err.str(),
              "Can't open configuration file \"" + r.path("kelprc") + "\" for writing\n");
    EXPECT_TRUE(r.disk.entries.empty());
  }
  // ... and with explicit output paths the colors directory fails before any
  // output is named: nothing is written at all.
  {
    converter_run r;
    r.disk.add_directory("/out");
    EXPECT_EQ(r.run({"1", "/out/rc", "/out/info"}), 1);
    EXPECT_EQ(r.err.str(), "Can't create colors directory at \"" + r.path("colors") + "\"\n");
    EXPECT_EQ(r.disk.entries.size(), 1u);
  }
  {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_directory("/out");
    r.disk.add_file(r.path("kelprc"), "old rc");
    EXPECT_EQ(r.run({"1", "/out/rc", "/nowhere/info"}), 1);
    EXPECT_EQ(r.err.str(), "Can't open info file \"/nowhere/info\" for writing\n");
    EXPECT_EQ(r.disk.content(r.path("kelprc")), "old rc");
    EXPECT_FALSE(r.disk.exists("/out/rc"));
    EXPECT_FALSE(r.disk.exists(r.path("colors")));
  }
  // The colorschemes file unreadable: it is read with the others, before anything
  // is written, so nothing is.
  {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
    r.disk.add_file(r.path("colorschemes"), "COLORSCHEME=A\n");
    r.faults.unreadable.insert(r.path("colorschemes"));
    EXPECT_EQ(r.run({"1"}), 1);
    EXPECT_EQ(r.err.str(), "Can't read file \"" + r.path("colorschemes") + "\"\n");
    EXPECT_EQ(r.disk.content(r.path("kelprc")), "VI_COMMAND=vi\n");
    EXPECT_EQ(r.disk.entries.size(), 3u);
  }
}

TEST(RunConverter, AGivenOutputThatLeadsToAKeptFileIsRefused) {
  // Through a link, or as the name itself: the file would be replaced with no backup.
  for (const char* kept : {"colorschemes", "startup", "kelprc.bak.2", ".kelprc-converter.intent",
                           "kelpinfo.converted.1", ".kelprc-converter.last"}) {
    SCOPED_TRACE(kept);
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_directory("/out");
    r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
    r.disk.add_file(r.path("colorschemes"), "COLORSCHEME=A\n");
    r.disk.add_file(r.path("startup"), "set sort=+name\n");
    r.disk.add_link("/out/rc", r.path(kept));
    const auto before = snapshot(r.disk);
    EXPECT_EQ(r.run({"1", "/out/rc", "/out/info"}), 1);
    EXPECT_EQ(r.err.str(),
              "Can't use \"/out/rc\" as an output: the conversion reads or keeps it\n");
    EXPECT_EQ(snapshot(r.disk), before);
    r.err.str("");
    EXPECT_EQ(r.run({"0", "/out/info", r.path(kept)}), 1);
    EXPECT_EQ(r.err.str(), "Can't use \"" + r.path(kept) +
                               "\" as an output: the conversion reads or keeps it\n");
    EXPECT_EQ(snapshot(r.disk), before);
  }
}

TEST(RunConverter, GivenOutputsThatNameTheOldFilesArriveAfterTheBackups) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  r.disk.add_file(r.path("kelpinfo"), "BOOKMARKS=a=/x=y\n");
  // The outputs swapped: each names the other old file.
  EXPECT_EQ(r.run({"1", r.path("kelpinfo"), r.path("kelprc")}), 0);
  EXPECT_EQ(r.err.str(), "");
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "VI_COMMAND=vi\n");
  EXPECT_EQ(r.disk.content(r.path("kelpinfo.bak")), "BOOKMARKS=a=/x=y\n");
  EXPECT_NE(r.disk.content(r.path("kelpinfo")).find("set vicmd=vi"), std::string::npos);
  EXPECT_EQ(r.disk.content(r.path("kelprc")).rfind("# You can edit", 0), 0u);
}

TEST(RunConverter, GivenOutputsFollowLinksAndKeepPermissions) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/dotfiles");
  r.disk.add_file("/dotfiles/rc", "an earlier new kelprc of someone else's");
  r.disk.entries["/dotfiles/rc"].mode = 0640;
  r.disk.add_link("/out-rc", "dotfiles/rc");
  r.disk.add_link("/out-info", "/dotfiles/info");  // dangling: its target is made
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  EXPECT_EQ(r.run({"1", "/out-rc", "/out-info"}), 0);
  EXPECT_EQ(r.err.str(), "");
  EXPECT_EQ(r.disk.content("/out-rc"), "dotfiles/rc");
  EXPECT_EQ(r.disk.content("/out-info"), "/dotfiles/info");
  EXPECT_NE(r.disk.content("/dotfiles/rc").find("set vicmd=vi"), std::string::npos);
  EXPECT_EQ(r.disk.entries["/dotfiles/rc"].mode, 0640u);
  EXPECT_EQ(r.disk.content("/dotfiles/info").rfind("# You can edit", 0), 0u);
}

TEST(RunConverter, WaitsForTheLockThenGivesUp) {
  using std::chrono::milliseconds;
  const struct {
    const char* name;
    int released_after;  // sleeps; -1: never
    bool keeps_locks;
    int status;
    long waited_ms;  // at least, before giving up
  } cases[] = {
      {"released while waiting", 5, true, 0, 0},
      // Busy: worth trying again, and told apart from a failure.
      {"never released", -1, true, 3, 30000},
      // Where no lock at all can be had, no run goes on unlocked beside another.
      {"a file system where no lock can be had", -1, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
    r.disk.keeps_locks = c.keeps_locks;
    r.disk.locked.insert(r.dir());  // another run's
    auto now = std::chrono::steady_clock::time_point();
    int sleeps = 0;
    run_hooks hooks;
    hooks.now = [&] { return now; };
    hooks.sleep = [&](milliseconds d) {
      now += d;
      if (++sleeps == c.released_after) r.disk.locked.clear();
    };
    // A person at a terminal hears once that the run waits.
    int told = 0;
    hooks.waiting_for_lock = [&](const std::string& dir) {
      EXPECT_EQ(dir, r.dir());
      ++told;
    };
    const auto before = r.disk.entries;
    EXPECT_EQ(run_converter({"1"}, r.env.lookup(), r.faults, r.out, r.err, hooks), c.status);
    EXPECT_EQ(told, c.keeps_locks ? 1 : 0);
    if (c.status != 0) {
      EXPECT_EQ(r.err.str(), "Can't lock configuration directory \"" + r.dir() + "\"" +
                                 (c.status == 3 ? ": another run holds it" : "") + "\n");
      EXPECT_GE(now - std::chrono::steady_clock::time_point(), milliseconds(c.waited_ms));
      EXPECT_EQ(r.disk.entries.size(), before.size());
    } else {
      EXPECT_EQ(r.err.str(), "");
      EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "VI_COMMAND=vi\n");
    }
  }
  {
    // Held by an owner file that names its holder: the message names it too, so that
    // a user can remove one a crashed host left.
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.locked.insert(r.dir());
    r.disk.lock_holder =
        "process 12 on far, owner file \"" + r.path(".kelprc-converter.lock.pid") + "\"";
    run_hooks hooks;
    hooks.lock_wait = milliseconds(0);
    EXPECT_EQ(run_converter({"1"}, r.env.lookup(), r.faults, r.out, r.err, hooks), 3);
    EXPECT_EQ(r.err.str(), "Can't lock configuration directory \"" + r.dir() +
                               "\": another run holds it (" + r.disk.lock_holder + ")\n");
  }
  // A stop asked for while waiting ends the run at once, having touched nothing.
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.locked.insert(r.dir());
  run_hooks hooks;
  hooks.stop_requested = [] { return true; };
  hooks.sleep = [](milliseconds) { FAIL() << "waited after the stop"; };
  EXPECT_EQ(run_converter({"1"}, r.env.lookup(), r.faults, r.out, r.err, hooks), 1);
  EXPECT_EQ(r.err.str(), "");
}

TEST(RunConverter, AStopBeforeTheFirstMoveUndoesTheRun) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  r.disk.add_file(r.path("colorschemes"), "COLORSCHEME=A\nCOLORSCHEME=B\n");
  const auto before = r.disk.entries;
  // Asked once the run has begun writing: at the second question.
  int asked = 0;
  run_hooks hooks;
  hooks.stop_requested = [&] { return ++asked > 2; };
  EXPECT_EQ(run_converter({"1"}, r.env.lookup(), r.faults, r.out, r.err, hooks), 1);
  EXPECT_EQ(r.out.str() + r.err.str(), "");
  expect_unchanged(r.disk, before);
}

TEST(RunConverter, AStopAtAnyMomentBeforeTheMovesUndoesTheRun) {
  // A stop comes between any two operations of the run: while a new file is being
  // written (the last one too), it undoes the whole run; once the moves have begun
  // (the journal is their first step), the run completes them.
  for (const run_layout& layout : every_mode) {
    // A run on the old configuration, stopped from before its operation `at` on.
    const auto run_stopped_at = [&](size_t at, memory_disk& disk, faulty_disk& faults) {
      lay_out_old_config(disk, layout.colors_exist);
      bool stopped = false;
      faults.before_operation = [&](size_t n) { stopped = stopped || n >= at; };
      run_hooks hooks;
      hooks.stop_requested = [&] { return stopped; };
      fake_environment env{{{"HOME", "/home/u"}}};
      std::ostringstream out, err;
      const int status = run_converter(layout.args, env.lookup(), faults, out, err, hooks);
      EXPECT_EQ(out.str() + err.str(), "");
      return status;
    };
    memory_disk whole_disk;
    faulty_disk whole{whole_disk};
    ASSERT_EQ(run_stopped_at(~size_t{0}, whole_disk, whole), 0);
    const auto journal =
        std::find_if(whole.operations.begin(), whole.operations.end(), [](const std::string& op) {
          return op.find(".kelprc-converter.journal") != std::string::npos;
        });
    ASSERT_NE(journal, whole.operations.end());
    const size_t moves_begin = static_cast<size_t>(journal - whole.operations.begin()) + 1;
    for (size_t at = 1; at <= whole.operations.size(); ++at) {
      SCOPED_TRACE(layout.args[0] + ", a stop before " + whole.operations[at - 1]);
      memory_disk before_disk, disk;
      lay_out_old_config(before_disk, layout.colors_exist);
      faulty_disk faults{disk};
      const int status = run_stopped_at(at, disk, faults);
      if (at < moves_begin) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(snapshot(disk), snapshot(before_disk));
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(snapshot(disk), snapshot(whole_disk));
      }
    }
  }
}

TEST(RunConverter, AnUndoThatCannotTurnTheJournalBackLeavesItForTheNextRunToComplete) {
  // A backup move fails once the journal is on the disk: the undo first writes the
  // journal again saying "back". Where that fails too, nothing is taken back (a
  // half-taken-back tree would be worse): the next run completes the conversion.
  converter_run whole;
  lay_out_old_config(whole.disk, false);
  ASSERT_EQ(whole.run({"1"}), 0);
  const std::vector<std::string> ops = whole.faults.operations;
  const std::string journal_fresh = whole.path(".kelprc-converter.journal.new");
  const auto kelpinfo_backup = std::find_if(ops.begin(), ops.end(), [&](const std::string& op) {
    return op.rfind("move_no_replace " + whole.path("kelpinfo") + "\t", 0) == 0;
  });
  ASSERT_NE(kelpinfo_backup, ops.end());
  converter_run r;
  lay_out_old_config(r.disk, false);
  const int move = static_cast<int>(kelpinfo_backup - ops.begin()) + 1;
  // The operations after the failed move: the journal's fresh file is made again next.
  r.faults.fail_at = {move, move + 1};
  EXPECT_EQ(r.run({"1"}), 1);
  EXPECT_EQ(r.err.str(), "Can't move kelpinfo file to make a backup copy (from \"" +
                             r.path("kelpinfo") + "\" to \"" + r.path("kelpinfo.bak") + "\")\n");
  EXPECT_EQ(r.faults.operations[move], "create_new " + journal_fresh);
  r.faults.fail_at.clear();
  r.err.str("");
  EXPECT_EQ(r.run({"1"}), 0) << r.err.str();
  EXPECT_EQ(snapshot(r.disk), snapshot(whole.disk));
}

TEST(RunConverter, AnOldFileTheSystemStopsAnsweringForFailsTheRunBeforeAnyMove) {
  // Read whole, then gone quiet (an I/O error) as the journal is written: without its
  // entry a kill would leave it unmended, so the run stops there and is undone.
  converter_run whole;
  lay_out_old_config(whole.disk, false);
  ASSERT_EQ(whole.run({"1"}), 0);
  // The last new file's close, the last operation before the journal.
  const std::vector<std::string>& ops = whole.faults.operations;
  const size_t journal = static_cast<size_t>(
      std::find_if(ops.begin(), ops.end(),
                   [](const std::string& op) {
                     return op.find(".kelprc-converter.journal") != std::string::npos;
                   }) -
      ops.begin());
  ASSERT_LT(journal, ops.size());
  ASSERT_EQ(ops[journal - 1].rfind("close ", 0), 0u);
  const size_t last_close = journal;  // its 1-based number
  // Gone quiet (an I/O error), or held by another program (its kind told, its
  // identity not): either way no entry can be checked.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "gone quiet");
    converter_run r;
    lay_out_old_config(r.disk, false);
    const tree before = snapshot(r.disk);
    const std::string kelpinfo = r.path("kelpinfo");
    // From the last new file's close on: after every old file was read.
    r.faults.before_operation = [&](size_t n) {
      if (n == last_close) (held ? r.faults.unidentified : r.faults.unanswered).insert(kelpinfo);
    };
    EXPECT_EQ(r.run({"1"}), 1);
    EXPECT_EQ(r.err.str(), "Can't read file \"" + kelpinfo + "\"\n");
    r.faults.unanswered.clear();
    r.faults.unidentified.clear();
    EXPECT_EQ(snapshot(r.disk), before);
  }
}

TEST(RunConverter, NewFilesTakeThePermissionsOfThoseTheySucceed) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/out");
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  r.disk.add_file(r.path("kelpinfo"), "BOOKMARKS=a=/x=y\n");
  r.disk.add_file(r.path("colorschemes"), "COLORSCHEME=Dark\n");
  r.disk.entries[r.path("kelprc")].mode = 0600;
  r.disk.entries[r.path("kelpinfo")].mode = 0640;
  r.disk.entries[r.path("colorschemes")].mode = 02640;
  ASSERT_EQ(r.run({"1"}), 0);
  EXPECT_EQ(r.disk.entries[r.path("kelprc")].mode, 0600u);
  EXPECT_EQ(r.disk.entries[r.path("kelpinfo")].mode, 0640u);
  EXPECT_EQ(r.disk.entries[r.path("colors") + "/Dark"].mode, 02640u);
  // A scheme file that is there keeps its own; so does a given output; a new given
  // output takes the old file's.
  converter_run g;
  g.disk.add_directory(g.dir());
  g.disk.add_directory("/out");
  g.disk.add_directory(g.path("colors"));
  g.disk.add_file(g.path("colors") + "/Default", "earlier");
  g.disk.entries[g.path("colors") + "/Default"].mode = 0604;
  g.disk.add_file(g.path("kelpinfo"), "BOOKMARKS=a=/x=y\n");
  g.disk.entries[g.path("kelpinfo")].mode = 0600;
  g.disk.add_file("/out/rc", "earlier");
  g.disk.entries["/out/rc"].mode = 0660;
  ASSERT_EQ(g.run({"1", "/out/rc", "/out/info"}), 0);
  EXPECT_EQ(g.disk.entries["/out/rc"].mode, 0660u);
  EXPECT_EQ(g.disk.entries["/out/info"].mode, 0600u);
  EXPECT_EQ(g.disk.entries[g.path("colors") + "/Default"].mode, 0604u);
}

TEST(RunConverter, AnOwnerThatCannotBeTakenStopsTheRunFirst) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  const auto before = r.disk.entries;
  run_hooks hooks;
  std::string asked;
  hooks.act_as_owner = [&](const std::string& dir) {
    asked = dir;
    return owner_change::failed;
  };
  r.disk.log.clear();
  EXPECT_EQ(run_converter({"1"}, r.env.lookup(), r.faults, r.out, r.err, hooks), 1);
  EXPECT_EQ(asked, r.dir());
  EXPECT_EQ(r.err.str(), "Can't act as the owner of \"" + r.dir() + "\"\n");
  EXPECT_EQ(r.disk.entries.size(), before.size());
  for (const std::string& call : r.disk.log) EXPECT_EQ(call.rfind("stat ", 0), 0u) << call;
}

TEST(RunConverter, OptionsComeBeforeTheModeOnly) {
  const struct {
    std::vector<std::string> args;
    bool accepted;
  } cases[] = {
      {{"--dry-run", "1"}, true},
      {{"--verbose", "--dry-run", "1"}, true},
      {{"--dry-run", "--verbose", "0"}, true},
      {{"--check", "--verbose", "2"}, true},
      {{"--verbose", "1", "/out/rc", "/out/info"}, true},
      {{"--dry-run", "--dry-run", "1"}, false},
      {{"--verbose", "--verbose", "1"}, false},
      {{"--dry-run", "--check", "1"}, false},
      {{"--check", "--dry-run", "1"}, false},
      {{"--quiet", "1"}, false},
      {{"--help", "1"}, false},
      {{"--dry-run"}, false},
      {{"--dry-run", "1", "/out/rc"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_directory("/out");
    const int status = r.run(c.args);
    if (c.accepted) {
      EXPECT_NE(r.out.str().rfind("Usage:", 0), 0u);
      EXPECT_TRUE(status == 0 || status == 2) << status;
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(r.out.str(), std::string(usage_text) + "\n" + help_pointer + "\n");
    }
  }
  // After the mode every word is a path, options too.
  converter_run r;
  r.disk.add_directory(r.dir());
  EXPECT_EQ(r.run({"1", "--dry-run", "out"}), 0);
  EXPECT_TRUE(r.disk.is_file("--dry-run"));
  EXPECT_TRUE(r.disk.is_file("out"));
}

TEST(RunConverter, CheckTellsWhetherARunWouldChangeAFile) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::function<void(converter_run&)> lay_out;
    int status;
    std::function<std::string(converter_run&)> message;
  } cases[] = {
      {"an old configuration",
       {"--check", "1"},
       [](converter_run& r) { r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n"); },
       2,
       nullptr},
      {"a converted one", {"--check", "1"}, [](converter_run& r) { r.run({"1"}); }, 0, nullptr},
      {"a converted one with a scheme file missing",
       {"--check", "1"},
       [](converter_run& r) {
         r.run({"1"});
         r.disk.entries.erase(r.path("colors") + "/Default");
       },
       2,
       nullptr},
      {"a killed run's leftovers",
       {"--check", "1"},
       [](converter_run& r) {
         r.run({"1"});
         r.disk.add_file(temporary_name(r.path("kelprc"), 4242, 0), "half");
         string_output intent;
         const file_id dir = r.disk.stat(directory_of(r.path("kelprc")), true).id;
         write_intent_record(intent, {{dir, {}}, {{0, temporary_name("kelprc", 4242, 0)}}});
         r.disk.add_file(r.path(".kelprc-converter.intent"), intent.str());
       },
       2,
       nullptr},
      // A file of that shape that no record names is the user's: no change.
      {"a file of a temporary name alone",
       {"--check", "1"},
       [](converter_run& r) {
         r.run({"1"});
         r.disk.add_file(temporary_name(r.path("kelprc"), 4242, 0), "the user's");
       },
       0,
       nullptr},
      {"a killed run's records alone",
       {"--check", "1"},
       [](converter_run& r) {
         r.run({"1"});
         string_output intent;
         const file_id dir = r.disk.stat(directory_of(r.path("kelprc")), true).id;
         write_intent_record(intent, {{dir, {}}, {}});
         r.disk.add_file(r.path(".kelprc-converter.intent"), intent.str());
       },
       2,
       nullptr},
      {"no configuration directory",
       {"--check", "1"},
       [](converter_run& r) { r.disk.entries.clear(); },
       0,
       nullptr},
      {"neither HOME nor APPDATA",
       {"--check", "1"},
       [](converter_run& r) { r.env.values.clear(); },
       1,
       nullptr},
      {"an unreadable old file",
       {"--check", "1"},
       [](converter_run& r) {
         r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
         r.faults.unreadable.insert(r.path("kelprc"));
       },
       1,
       [](converter_run& r) { return "Can't read file \"" + r.path("kelprc") + "\"\n"; }},
      {"mode 2, the same scheme files",
       {"--check", "2"},
       [](converter_run& r) { r.run({"1"}); },
       0,
       nullptr},
      {"mode 2, a scheme file changed",
       {"--check", "2"},
       [](converter_run& r) {
         r.run({"1"});
         r.disk.entries[r.path("colors") + "/Default"].content += "edited\n";
       },
       2,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    converter_run r;
    r.disk.add_directory(r.dir());
    c.lay_out(r);
    r.out.str("");
    r.err.str("");
    const auto before = r.disk.entries;
    EXPECT_EQ(r.run(c.args), c.status);
    EXPECT_EQ(r.err.str(), c.message ? c.message(r) : "");
    if (c.status != 1 || c.message) {
      EXPECT_EQ(r.out.str(), "");
    }
    expect_unchanged(r.disk, before);
  }
}

TEST(RunConverter, VerboseTellsWhatTheOldFilesHeldThatTheNewOnesDoNotCarry) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"),
                  "# my settings\n"
                  "VI_COMMAND=vim\n"
                  "FOO=bar\n"
                  "VI_COMMAND vim\n"
                  "VI_COMMAND=a=b\n"
                  "\n"
                  "BOOKMARKS=a=/x\n"
                  "BOOKMARKS=!=/x=y\n"
                  "FILETYPE=a=b=c=d=e\n"  // stored: the programs keep any further "="
                  "LWIN_FILTER=*.o\n");
  r.disk.add_file(r.path("kelpinfo"),
                  "USE_SCREEN=1\r\nSAVE_LOCATION=0\r\nLWIN_PATH=/x\r\nHISTORY=3\r\n");
  std::string schemes = "DIRECTORY=/early\nCOLOR=WIN=red=black\nCOLORSCHEME=S1\n";
  schemes += "COLOR=NOSUCH=red=black\nCOLOR=WIN=red\nFOO=1\nCOLORSCHEME=a=b\n";
  for (int i = 2; i <= 10; ++i) schemes += "COLORSCHEME=S" + std::to_string(i) + "\n";
  r.disk.add_file(r.path("colorschemes"), schemes);
  memory_disk plain;
  plain.entries = r.disk.entries;
  ASSERT_EQ(r.run({"--verbose", "0"}), 0);
  const std::string out = r.out.str();
  const std::string report = out.substr(out.find("kelprc:"));
  EXPECT_EQ(report,
            "kelprc:3: ignored \"FOO=bar\": unknown key\n"
            "kelprc:4: ignored \"VI_COMMAND vim\": no key=value\n"
            "kelprc:5: ignored \"VI_COMMAND=a=b\": too many fields\n"
            "kelprc:7: ignored \"BOOKMARKS=a=/x\": wrong number of fields\n"
            "kelprc:8: ignored \"BOOKMARKS=!=/x=y\": the mark is no letter or digit\n"
            "kelprc:10: LWIN_FILTER is not written in mode 0\n"
            "kelprc: 1 comment line stays only in the backup\n"
            "kelpinfo:4: ignored \"HISTORY=3\": unknown key\n"
            "kelpinfo:1: USE_SCREEN is not written in mode 0\n"
            "kelpinfo:3: LWIN_PATH is not written in mode 0\n"
            "colorschemes:1: ignored \"DIRECTORY=/early\": before the first scheme\n"
            "colorschemes:2: ignored \"COLOR=WIN=red=black\": before the first scheme\n"
            "colorschemes:4: ignored \"COLOR=NOSUCH=red=black\": unknown highlight group\n"
            "colorschemes:5: ignored \"COLOR=WIN=red\": wrong number of fields\n"
            "colorschemes:6: ignored \"FOO=1\": unknown key\n"
            "colorschemes:7: ignored \"COLORSCHEME=a=b\": too many fields\n"
            "colorschemes:15: ignored \"COLORSCHEME=S9\": more than eight schemes\n"
            "colorschemes:16: ignored \"COLORSCHEME=S10\": more than eight schemes\n");
  EXPECT_NE(out.find("wrote \"" + r.path("kelprc") + "\"\n"), std::string::npos);
  EXPECT_NE(out.find("moved \"" + r.path("kelprc") + "\" to \"" + r.path("kelprc.bak") + "\"\n"),
            std::string::npos);
  // The files are those of a run without --verbose, byte for byte.
  converter_run quiet;
  quiet.disk.entries = plain.entries;
  ASSERT_EQ(quiet.run({"0"}), 0);
  EXPECT_EQ(quiet.out.str(), "");
  EXPECT_EQ(snapshot(r.disk), snapshot(quiet.disk));
  // A re-run says which file showed the configuration converted.
  r.out.str("");
  ASSERT_EQ(r.run({"--verbose", "1"}), 0);
  EXPECT_EQ(r.out.str().substr(0, r.out.str().find('\n') + 1),
            "already converted, as \"" + r.path("kelprc") + "\" shows\n");
}

// The order of the names and the way each arrives, each shown by the one failure
// that a slip in it would let through.
namespace {

// Fails the operation that comes right after the first one beginning with `after`.
void fail_right_after(converter_run& r, const std::string& after) {
  r.faults.before_operation = [&r, after](size_t) {
    if (r.faults.fail_at.empty() && !r.faults.operations.empty() &&
        r.faults.operations.back().rfind(after, 0) == 0)
      r.faults.fail_at = {static_cast<int>(r.faults.operations.size()) + 1};
  };
}

}  // namespace

// Until a file is replaced, a failure takes the whole run back: a new file that
// cannot take its name leaves the old files at their names again, status 1.
TEST(RunConverter, AFileThatArrivedAtAFreeNameIsNeverReplacedAndTheRunTurnsBack) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"), "old rc");
  r.disk.add_file(r.path("kelpinfo"), "old info");
  // Another program puts a kelpinfo of its own there once the old one has moved.
  r.faults.before_operation = [&](size_t) {
    if (!r.faults.operations.empty() &&
        r.faults.operations.back().rfind("move_no_replace " + r.path("kelpinfo") + "\t", 0) == 0 &&
        !r.disk.entry_exists(r.path("kelpinfo")))
      r.disk.add_file(r.path("kelpinfo"), "another program's");
  };
  EXPECT_EQ(r.run({"1"}), 1);
  // The old kelprc is back; the old kelpinfo cannot come back over the other
  // program's file, and stays whole at its backup, which the run says.
  EXPECT_EQ(r.err.str(), "Can't write info file \"" + r.path("kelpinfo") + "\"\nCan't move \"" +
                             r.path("kelpinfo.bak") + "\" back to \"" + r.path("kelpinfo") +
                             "\": it stays there, whole, and the next run moves it back\n");
  EXPECT_EQ(r.disk.content(r.path("kelpinfo")), "another program's");
  EXPECT_EQ(r.disk.content(r.path("kelpinfo.bak")), "old info");
  EXPECT_EQ(r.disk.content(r.path("kelprc")), "old rc");
  EXPECT_FALSE(r.disk.exists(r.path("kelprc.bak")));
  EXPECT_TRUE(r.disk.exists(r.path(".kelprc-converter.journal")));
  // The next run will not move the old kelpinfo over the other program's file: it
  // stops, and changes nothing, until the user has looked.
  r.faults.before_operation = nullptr;
  const auto left = r.disk.entries;
  r.err.str("");
  EXPECT_EQ(r.run({"1"}), 1);
  EXPECT_EQ(r.err.str(), "Can't mend a killed run: \"" + r.path(".kelprc-converter.journal") +
                             "\" does not match \"" + r.path("kelpinfo") + "\"\nCan't move \"" +
                             r.path("kelpinfo.bak") + "\" back to \"" + r.path("kelpinfo") +
                             "\": it stays there, whole, and the next run moves it back\n");
  expect_unchanged(r.disk, left);
}

TEST(RunConverter, ANameThatFailsAfterTheBackupsTakesTheRunBack) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/out");
  r.disk.add_file(r.path("kelpinfo"), "old info");
  r.disk.add_file("/out/rc", "an earlier output");
  // The kelpinfo output names the old kelpinfo: a free name, whose taking fails.
  const std::vector<std::string> args = {"1", "/out/rc", r.path("kelpinfo")};
  converter_run counted;
  counted.disk.entries = r.disk.entries;
  ASSERT_EQ(counted.run(args), 0);
  const std::string free_name = "move_no_replace " + r.temp("kelpinfo") + "\t" + r.path("kelpinfo");
  const auto& ops = counted.faults.operations;
  const auto at = std::find(ops.begin(), ops.end(), free_name);
  ASSERT_NE(at, ops.end());
  // The given output, which replaces a file, is named after every other file.
  const std::string replace = "replace_file " + r.temp_of("/out/rc") + "\t/out/rc";
  EXPECT_LT(at, std::find(ops.begin(), ops.end(), replace));
  const auto before = r.disk.entries;
  r.faults.fail_at = {static_cast<int>(at - ops.begin()) + 1};
  EXPECT_EQ(r.run(args), 1);
  EXPECT_EQ(r.err.str(), "Can't write info file \"" + r.path("kelpinfo") + "\"\n");
  expect_unchanged(r.disk, before);
  r.faults.fail_at.clear();
  r.err.str("");
  EXPECT_EQ(r.run(args), 0) << r.err.str();
  EXPECT_EQ(r.disk.content(r.path("kelpinfo")), counted.disk.content(r.path("kelpinfo")));
  EXPECT_EQ(r.disk.content("/out/rc"), counted.disk.content("/out/rc"));
  EXPECT_FALSE(r.disk.exists(r.path(".kelprc-converter.journal")));
}

// Once a file is replaced the run goes only forward: the journal stays, status 1,
// and the next run completes the rest.
TEST(RunConverter, AFailureAfterAReplaceIsCompletedByTheNextRun) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/out");
  r.disk.add_file(r.path("kelprc"), "old rc");
  r.disk.add_file("/out/rc", "an earlier rc");
  r.disk.add_file("/out/info", "an earlier info");
  fail_right_after(r, "replace_file " + r.temp_of("/out/rc") + "\t");
  EXPECT_EQ(r.run({"--verbose", "1", "/out/rc", "/out/info"}), 1);
  EXPECT_EQ(r.err.str(), "Can't write info file \"/out/info\"\n");
  // --verbose tells what it did and left: its moves and the files that took their names.
  EXPECT_EQ(r.out.str(), "moved \"" + r.path("kelprc") + "\" to \"" + r.path("kelprc.bak") +
                             "\"\nwrote \"/out/rc\"\nmade directory \"" + r.path("colors") +
                             "\"\nwrote \"" + r.path("colors") + "/Default\"\n");
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "old rc");
  EXPECT_EQ(r.disk.content("/out/info"), "an earlier info");
  EXPECT_TRUE(r.disk.exists(r.path(".kelprc-converter.journal")));
  r.faults.before_operation = nullptr;
  r.faults.fail_at.clear();
  r.err.str("");
  EXPECT_EQ(r.run({"1", "/out/rc", "/out/info"}), 0) << r.err.str();
  EXPECT_NE(r.disk.content("/out/info"), "an earlier info");
  EXPECT_FALSE(r.disk.exists(r.path(".kelprc-converter.journal")));
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "old rc");
}

TEST(RunConverter, AnOutputNamingAnOldFileArrivesAtTheNameItsBackupEmptied) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/out");
  r.disk.add_file(r.path("kelprc"), "old rc");
  // The kelprc output is the old kelprc; the kelpinfo output then fails its name,
  // and the run is taken back whole.
  fail_right_after(r, "move_no_replace " + r.temp("kelprc") + "\t");
  EXPECT_EQ(r.run({"1", r.path("kelprc"), "/out/info"}), 1);
  EXPECT_EQ(r.disk.content(r.path("kelprc")), "old rc");
  EXPECT_FALSE(r.disk.exists(r.path("kelprc.bak")));
  EXPECT_FALSE(r.disk.exists("/out/info"));
  r.faults.before_operation = nullptr;
  r.faults.fail_at.clear();
  EXPECT_EQ(r.run({"1", r.path("kelprc"), "/out/info"}), 0);
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "old rc");
  EXPECT_NE(r.disk.content(r.path("kelprc")), "old rc");
  EXPECT_TRUE(r.disk.exists("/out/info"));
  EXPECT_FALSE(r.disk.exists(r.path(".kelprc-converter.journal")));
}

TEST(RunConverter, ASchemeFileThatHoldsItsBytesAlreadyIsKeptInModeTwoToo) {
  converter_run r;
  lay_out_old_config(r.disk, false);
  ASSERT_EQ(r.run({"1"}), 0);
  const std::string dark = r.path("colors") + "/Dark", light = r.path("colors") + "/Light";
  r.disk.add_file(light, "edited by hand\n");
  const auto dark_id = r.disk.file_identity(dark), light_id = r.disk.file_identity(light);
  r.out.str("");
  ASSERT_EQ(r.run({"--verbose", "2"}), 0);
  // Dark is left as it is, its identity too; the edited Light is written again.
  EXPECT_EQ(r.disk.file_identity(dark), dark_id);
  EXPECT_NE(r.disk.file_identity(light), light_id);
  EXPECT_NE(r.disk.content(light), "edited by hand\n");
  // The edited one is kept in colors.bak/ first.
  const std::string backups = r.path("colors.bak");
  EXPECT_EQ(r.out.str(), "made directory \"" + backups + "\"\nmoved \"" + light + "\" to \"" +
                             backups + "/Light.bak\"\nkept \"" + dark + "\"\nwrote \"" + light +
                             "\"\n");
  EXPECT_EQ(r.disk.content(backups + "/Light.bak"), "edited by hand\n");
  // Nothing is left to do: --check says so.
  EXPECT_EQ(r.run({"--check", "2"}), 0);
}

// No edited scheme file is replaced unseen: one whose bytes the conversion would
// change is kept in colors.bak/ first (NAME.bak, else the lowest free NAME.bak.N),
// in a full conversion and in mode 2; one that holds them already is kept as it is;
// where no backup can be made, the run fails and changes nothing.
TEST(RunConverter, AnEditedSchemeFileIsKeptInColorsBak) {
  const struct {
    const char* what;
    std::string mode;
    std::function<void(converter_run&)> lay_out;
    int status;
    const char* backup;  // where the edit is then, under colors.bak/; none: at its name
  } cases[] = {
      {"a conversion", "1", [](converter_run&) {}, 0, "Dark.bak"},
      {"mode 2", "2", [](converter_run&) {}, 0, "Dark.bak"},
      {"an earlier backup", "1",
       [](converter_run& r) {
         r.disk.add_directory(r.path("colors.bak"));
         r.disk.add_file(r.path("colors.bak") + "/Dark.bak", "earlier");
       },
       0, "Dark.bak.1"},
      {"colors.bak a file", "1",
       [](converter_run& r) { r.disk.add_file(r.path("colors.bak"), "a file"); }, 1, nullptr},
      // Never through a link: the backups stay beside the configuration.
      {"colors.bak a link to a directory", "2",
       [](converter_run& r) {
         r.disk.add_directory("/elsewhere");
         r.disk.add_link(r.path("colors.bak"), "/elsewhere");
       },
       1, nullptr},
      {"colors.bak read-only", "2",
       [](converter_run& r) {
         r.disk.add_directory(r.path("colors.bak"));
         r.disk.entries[r.path("colors.bak")].read_only = true;
       },
       1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
    r.disk.add_file(r.path("colorschemes"), "COLORSCHEME=Dark\nCOLOR=WIN=red=black\n");
    r.disk.add_directory(r.path("colors"));
    const std::string dark = r.path("colors") + "/Dark";
    r.disk.add_file(dark, "edited by hand\n");
    c.lay_out(r);
    const auto before = r.disk.entries;
    EXPECT_EQ(r.run({c.mode}), c.status);
    if (c.status != 0) {
      EXPECT_EQ(r.err.str(), "Can't move color scheme file to make a backup copy (from \"" + dark +
                                 "\" to \"" + r.path("colors.bak") + "/Dark.bak\")\n");
      expect_unchanged(r.disk, before);
      continue;
    }
    EXPECT_EQ(r.err.str(), "");
    EXPECT_EQ(r.disk.content(r.path("colors.bak") + "/" + c.backup), "edited by hand\n");
    EXPECT_NE(r.disk.content(dark).find("highlight Win cterm="), std::string::npos);
    // Converted again, the scheme file holds its bytes already: kept, no backup more.
    const auto converted = r.disk.entries;
    EXPECT_EQ(r.run({"2"}), 0);
    EXPECT_EQ(r.disk.entries.size(), converted.size());
  }
}

// Two schemes of one name: the later wins, even where the file holds its bytes
// already and the earlier one differs.
TEST(RunConverter, TheLaterOfTwoSchemesOfOneNameWinsWhateverIsKept) {
  const std::string earlier = "COLORSCHEME=Dark\nCOLOR=WIN=red=black\n";
  const std::string later = "COLORSCHEME=Dark\nCOLOR=WIN=cyan=black\n";
  converter_run alone;
  alone.disk.add_directory(alone.dir());
  alone.disk.add_file(alone.path("colorschemes"), later);
  ASSERT_EQ(alone.run({"2"}), 0);
  const std::string dark = alone.path("colors") + "/Dark";
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("colorschemes"), earlier + later);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(r.run({"2"}), 0);
    EXPECT_EQ(r.disk.content(dark), alone.disk.content(dark)) << "run " << run;
    // The file there holds the later one's bytes already: nothing to keep aside.
    EXPECT_FALSE(r.disk.entry_exists(r.path("colors.bak"))) << "run " << run;
  }
}

// One path a run writes twice, by two schemes of one name or by one path given for
// both outputs, is one new file with the later bytes: one action, one diff against
// the disk, and once the file holds those bytes, nothing to do.
TEST(RunConverter, OnePathWrittenTwiceIsOneFileOneActionOneDiff) {
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  {
    SCOPED_TRACE("two schemes of one name");
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("colorschemes"),
                    "COLORSCHEME=Dark\nCOLOR=WIN=red=black\nCOLORSCHEME=Light\n"
                    "COLORSCHEME=Dark\nCOLOR=WIN=cyan=black\n");
    const std::string dark = r.path("colors") + "/Dark";
    ASSERT_EQ(r.run({"--dry-run", "2"}), 0);
    EXPECT_EQ(count(r.out.str(), "write \"" + dark + "\"\n"), 1u) << r.out.str();
    EXPECT_EQ(count(r.out.str(), "+++ colors/Dark"), 1u) << r.out.str();
    ASSERT_EQ(r.run({"2"}), 0);
    EXPECT_NE(r.disk.content(dark).find("ctermfg=cyan"), std::string::npos);
    EXPECT_EQ(r.run({"--check", "2"}), 0);
    const auto written = r.disk.file_identity(dark);
    ASSERT_EQ(r.run({"2"}), 0);
    EXPECT_EQ(r.disk.file_identity(dark), written);  // not written again
  }
  {
    SCOPED_TRACE("one path for both outputs");
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_directory("/out");
    r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
    const std::vector<std::string> args = {"1", "/out/x", "/out/x"};
    ASSERT_EQ(r.run({"--dry-run", "1", "/out/x", "/out/x"}), 0);
    EXPECT_EQ(count(r.out.str(), "write \"/out/x\"\n"), 1u) << r.out.str();
    EXPECT_EQ(count(r.out.str(), "+++ /out/x"), 1u) << r.out.str();
    ASSERT_EQ(r.run(args), 0);
    const std::string converted = r.disk.content("/out/x");
    EXPECT_EQ(converted.rfind("# You can edit this file by hand", 0), 0u) << converted;
    // Run again: the output holds a new kelpinfo, which is a converted configuration.
    EXPECT_EQ(r.run({"--check", "1", "/out/x", "/out/x"}), 0);
    ASSERT_EQ(r.run(args), 0);
    EXPECT_EQ(r.disk.content("/out/x"), converted);
  }
}

TEST(RunConverter, CheckWithVerboseSaysWhatARunWouldDoWithoutTheDiffs) {
  converter_run r;
  lay_out_old_config(r.disk, false);
  const auto before = r.disk.entries;
  EXPECT_EQ(r.run({"--check", "--verbose", "1"}), 2);
  const std::string said = r.out.str();
  EXPECT_NE(said.find("move \"" + r.path("kelprc") + "\" to \""), std::string::npos) << said;
  EXPECT_NE(said.find("write \"" + r.path("kelprc") + "\"\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("--- "), std::string::npos) << said;
  EXPECT_EQ(r.disk.entries.size(), before.size());
}

// The actions in the order a user reads them, whatever the order of the disk's
// operations (the colors directory is made, and the schemes decided, before any
// backup): the backups, the new files, the directory, then each scheme in turn.
TEST(RunConverter, TheActionsComeInTheOrderAUserReadsThem) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  r.disk.add_file(r.path("kelpinfo"), "USE_TRASH=0\n");
  r.disk.add_file(r.path("colorschemes"), "COLORSCHEME=B\nCOLORSCHEME=a/b\nCOLORSCHEME=C\n");
  ASSERT_EQ(r.run({"--verbose", "1"}), 0) << r.err.str();
  const std::string colors = r.path("colors");
  const std::string in_order =
      "moved \"" + r.path("kelprc") + "\" to \"" + r.path("kelprc.bak") + "\"\nmoved \"" +
      r.path("kelpinfo") + "\" to \"" + r.path("kelpinfo.bak") + "\"\nwrote \"" + r.path("kelprc") +
      "\"\nwrote \"" + r.path("kelpinfo") + "\"\nmade directory \"" + colors + "\"\nwrote \"" +
      colors + "/B\"\nskipped \"" + colors + "/a/b\"\nwrote \"" + colors + "/C\"\n";
  EXPECT_EQ(r.out.str(), in_order);
  // Mode 2 again: B kept as it is, C rewritten, in the schemes' order.
  r.disk.add_file(colors + "/C", "edited\n");
  r.out.str("");
  ASSERT_EQ(r.run({"--verbose", "2"}), 0);
  EXPECT_EQ(r.out.str(), "made directory \"" + r.path("colors.bak") + "\"\nmoved \"" + colors +
                             "/C\" to \"" + r.path("colors.bak") + "/C.bak\"\nkept \"" + colors +
                             "/B\"\nskipped \"" + colors + "/a/b\"\nwrote \"" + colors + "/C\"\n");
}

// A failed run's --verbose tells what it did and left, as the plan holds only
// that: an undone run nothing (a run that went forward: see
// AFailureAfterAReplaceIsCompletedByTheNextRun).
TEST(RunConverter, AFailedRunTellsWhatItDid) {
  for (const bool full : {true, false}) {
    converter_run r;
    lay_out_old_config(r.disk, false);
    r.faults.full = full;
    if (!full) fail_right_after(r, "move_no_replace " + r.temp("kelprc") + "\t");
    EXPECT_EQ(r.run({"--verbose", "1"}), 1);
    EXPECT_EQ(r.out.str(), "");
  }
}

// A byte-order mark an editor wrote: a UTF-8 one is skipped, so the first line's
// setting is kept, and the report says so; a UTF-16 file is no old configuration.
TEST(RunConverter, AByteOrderMarkIsSkippedAndUtf16TextRefused) {
  {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelprc"), "\xEF\xBB\xBFVI_COMMAND=mark-vi\n");
    r.disk.add_file(r.path("kelpinfo"), "\xEF\xBB\xBF# a comment\nSAVE_LOCATION=1\n");
    ASSERT_EQ(r.run({"--verbose", "1"}), 0) << r.err.str();
    EXPECT_NE(r.disk.content(r.path("kelprc")).find("set vicmd=mark-vi"), std::string::npos);
    const std::string report = r.out.str();
    for (const char* file : {"kelprc", "kelpinfo"})
      EXPECT_NE(report.find(std::string(file) + ": a byte-order mark at the start was skipped\n"),
                std::string::npos)
          << report;
    EXPECT_EQ(report.find("ignored"), std::string::npos) << report;
  }
  for (const char* name : {"kelprc", "kelpinfo", "colorschemes"}) {
    SCOPED_TRACE(name);
    converter_run r;
    lay_out_old_config(r.disk, false);
    r.disk.add_file(r.path(name), std::string("\xFF\xFEV\0I\0", 6));
    const auto before = r.disk.entries;
    EXPECT_EQ(r.run({"--verbose", "1"}), 1);
    EXPECT_EQ(r.err.str(), "Can't read file \"" + r.path(name) + "\"\n");
    // The failed run's report says why the file was no old configuration.
    EXPECT_NE(r.out.str().find(std::string(name) + ": UTF-16 text"), std::string::npos)
        << r.out.str();
    expect_unchanged(r.disk, before);
  }
}

// After the report a user knows what became of every line: a key given again, a
// scheme's directory, a colour that is none, a byte that would not show.
TEST(RunConverter, TheReportTellsWhatBecameOfEachLine) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"),
                  "VI_COMMAND=vi\nCOMMAND=a=ls\nCOMMAND=a=ls -l\nVI_COMMAND=vim\n"
                  "BAD\tLINE\x01\xff\n");
  r.disk.add_file(r.path("kelpinfo"), "SAVE_LOCATION=1\nVI_COMMAND=nano\n");
  r.disk.add_file(r.path("colorschemes"),
                  "COLORSCHEME=Night\nDIRECTORY=/home/user/night\nCOLOR=WIN=whte=black\n"
                  "COLOR=DIRECTORY=none=default\nCOLOR=LINK=-1=\n");
  ASSERT_EQ(r.run({"--verbose", "1"}), 0) << r.err.str();
  const std::string report = r.out.str();
  // A byte above 127 is no UTF-8 on its own; on Windows it is the ANSI code page's.
  const std::string bad_line = std::string("kelprc:5: ignored \"BAD\\tLINE\\x01") +
                               (windows_path_rules ? "\xC3\xBF" : "\\xFF") + "\": no key=value\n";
  EXPECT_NE(report.find(bad_line), std::string::npos) << report;
  for (const char* line : {
           "kelprc:4: VI_COMMAND again: replaces the value of line 1\n",
           "kelpinfo:2: VI_COMMAND again: replaces the value of kelprc:4\n",
           "colorschemes:2: DIRECTORY=/home/user/night is not carried over: the new scheme files "
           "have no directory\n",
           "colorschemes:3: \"whte\" is no colour: written as none\n",
       })
    EXPECT_NE(report.find(line), std::string::npos) << line << "\nin:\n" << report;
  // The lists add up, and the old format's own spellings of no colour are no typos.
  EXPECT_EQ(report.find(": COMMAND again"), std::string::npos) << report;
  EXPECT_EQ(report.find("colorschemes:4"), std::string::npos) << report;
  EXPECT_EQ(report.find("colorschemes:5"), std::string::npos) << report;
}

// Scheme messages come in the schemes' order, whatever refuses a name: its form, or
// its length, refused before any file is made.
TEST(RunConverter, SchemeMessagesComeInTheSchemesOrder) {
  converter_run r;
  r.disk.add_directory(r.dir());
  const std::string long_name(259, 'n');
  r.disk.add_file(r.path("colorschemes"),
                  "COLORSCHEME=" + long_name + "\nCOLORSCHEME=..\nCOLORSCHEME=Fine\n");
  EXPECT_EQ(r.run({"2"}), 0);
  const std::string colors = r.path("colors") + "/";
  EXPECT_EQ(r.err.str(), "Can't create color scheme file at \"" + colors + long_name +
                             "\"\nCan't create color scheme file at \"" + colors + "..\"\n");
  EXPECT_TRUE(r.disk.exists(colors + "Fine"));
}

// A standard output that cannot be written: where the output is the work, the
// command fails and says why; beside a conversion that stands, it is told and the
// status is the run's.
TEST(RunConverter, AFailedWriteOfTheOutputIsToldAndFailsWhereTheOutputIsTheWork) {
  // Every write fails, as on a full disk.
  struct full_buffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  };
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--help"}, 1},         {{"--version"}, 1},
      {{"--dry-run", "1"}, 1}, {{"--check", "--verbose", "1"}, 1},
      {{"--verbose", "1"}, 0}, {{"1"}, 0},
      {{"--check", "1"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    memory_disk disk;
    lay_out_old_config(disk, false);
    full_buffer full;
    std::ostream out(&full);
    std::ostringstream err;
    run_hooks hooks;
    hooks.bytes_out = &out;
    hooks.output_error = [] { return std::string("No space left on device"); };
    const fake_environment env{{{"HOME", "/home/u"}}};
    EXPECT_EQ(run_converter(c.args, env.lookup(), disk, out, err, hooks), c.status);
    const auto given = [&](const char* word) {
      return std::find(c.args.begin(), c.args.end(), word) != c.args.end();
    };
    const bool prints =
        given("--help") || given("--version") || given("--dry-run") || given("--verbose");
    EXPECT_EQ(err.str(), prints ? "kelprc-converter: write error: No space left on device\n" : "");
  }
}

namespace {

// The results of a JSON result, in order.
std::vector<std::string> json_results(const std::string& json) {
  std::vector<std::string> results;
  const std::regex result(R"re("result": "([a-z_]+)")re");
  for (std::sregex_iterator it(json.begin(), json.end(), result), end; it != end; ++it)
    results.push_back((*it)[1]);
  return results;
}

}  // namespace

// Named directories in every state a run can meet, and what each one's result and
// the command's status are: a killed run that had written every file is only
// mended; a directory another run holds is busy; the worst of them decides.
TEST(RunConverter, NamedDirectoriesEachGetTheirResultAndTheWorstDecides) {
  const std::string a = native("/home/a/.kelp"), b = native("/home/b/.kelp");
  const auto lay_out = [&](memory_disk& d) {
    for (const char* dir : {"/home", "/home/a", "/home/b"}) d.add_directory(native(dir));
    for (const std::string& dir : {a, b}) {
      d.add_directory(dir);
      d.add_file(dir + native("/kelprc"), "VI_COMMAND=vi\n");
    }
  };
  const auto run_on = [](disk_interface& d, std::vector<std::string> args) {
    std::ostringstream out, err;
    run_hooks hooks;
    hooks.lock_wait = std::chrono::milliseconds(0);
    const int status = run_converter(
        args, [](const char*) { return std::nullopt; }, d, out, err, hooks);
    return std::make_pair(status, out.str());
  };
  // A run of `a` killed after it journaled and moved the old kelprc to its backup.
  memory_disk start;
  lay_out(start);
  bool finished = false;
  size_t k = 1;
  disk_entries killed;
  for (;; ++k) {
    killed = killed_after_operation(
        start.entries, k,
        [&](disk_interface& d) {
          run_on(d, {"--config-dir", a, "1"});
        },
        finished);
    ASSERT_FALSE(finished) << "no kill after the first move";
    memory_disk probe;
    probe.entries = killed;
    if (probe.entry_exists(a + native("/kelprc.bak"))) break;
  }
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::function<void(memory_disk&)> disturb;
    std::vector<std::string> results;
    int status;
  } cases[] = {
      {"a killed run completed, then nothing more",
       {},
       [](memory_disk&) {},
       {"mended", "converted"},
       0},
      {"the same, its changes told by the status",
       {"--detailed-exitcode"},
       [](memory_disk&) {},
       {"mended", "converted"},
       2},
      {"one busy", {}, [&](memory_disk& d) { d.locked.insert(b); }, {"mended", "busy"}, 3},
      {"one busy, one failing",
       {},
       [&](memory_disk& d) {
         d.locked.insert(b);
         d.entries.erase(a + native("/kelprc.bak"));  // the killed run's backup gone
         d.add_file(a + native("/kelprc.bak"), "another file\n");
       },
       {"failed", "busy"},
       1},
      {"checked", {"--check"}, [](memory_disk&) {}, {"would_change", "would_change"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    memory_disk disk;
    disk.entries = killed;
    c.disturb(disk);
    std::vector<std::string> args = {"--json", "--lock-timeout", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    for (const std::string& dir : {a, b}) {
      args.push_back("--config-dir");
      args.push_back(dir);
    }
    args.push_back("1");
    const auto [status, json] = run_on(disk, args);
    EXPECT_EQ(json_results(json), c.results) << json;
    EXPECT_EQ(status, c.status);
    EXPECT_NE(json.find("\"status\": " + std::to_string(c.status)), std::string::npos) << json;
  }
}

// The old files are read again for each list the new files hold: one that grows,
// shrinks or is rewritten meanwhile (here once the new kelprc has begun, or the new
// kelpinfo) is a read error, and the run changes nothing.
TEST(RunConverter, AnOldFileThatChangesWhileTheRunReadsItIsAReadError) {
  const struct {
    const char* what;
    const char* changed;    // the old file that changes
    const char* once_made;  // the new file after whose creation it changes
    std::function<void(std::string&)> change;
  } cases[] = {
      {"kelprc grows", "kelprc", "kelprc", [](std::string& c) { c += "COMMAND=late=x\n"; }},
      {"kelprc shrinks", "kelprc", "kelprc", [](std::string& c) { c.resize(c.size() / 2); }},
      {"kelpinfo grows", "kelpinfo", "kelpinfo", [](std::string& c) { c += "BOOKMARKS=z=/z=\n"; }},
      {"kelprc rewritten as the last list is read", "kelprc", "kelpinfo",
       [](std::string& c) { c = "BOOKMARKS=q=/q=\n" + c.substr(16); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    converter_run r;
    lay_out_old_config(r.disk, false);
    const auto before = r.disk.entries;
    bool changed = false;
    r.faults.before_operation = [&](size_t) {
      if (changed || r.faults.operations.empty() ||
          r.faults.operations.back() != "create_new " + r.temp(c.once_made))
        return;
      changed = true;
      memory_disk::entry& e = r.disk.entries.at(r.path(c.changed));
      c.change(e.content);
      e.modified += 1000;  // as the system tells an edit
    };
    EXPECT_EQ(r.run({"1"}), 1);
    ASSERT_TRUE(changed);
    EXPECT_EQ(r.err.str(), "Can't read file \"" + r.path(c.changed) + "\"\n");
    // Nothing changed but the one old file the test wrote.
    EXPECT_EQ(r.disk.entries.size(), before.size());
    for (const auto& [path, e] : before) {
      if (path == r.path(c.changed)) continue;
      EXPECT_EQ(r.disk.content(path), e.content) << path;
    }
  }
}
