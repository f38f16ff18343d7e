// Makes each file operation of a real conversion fail in turn, and then each
// operation of its undo too, and checks the message and the status against a table
// by the kind of operation and the file it touched, and the promise as a user would
// check it: a run that leaves no journal leaves the configuration as it was or as
// one whole run makes it; whatever it left, the next run ends with one whole run's
// tree, never the defaults; no file is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "converter/driver.h"
#include "converter/run/pending_file.h"
#include "converter/run/run_names.h"
#include "converter/test_support.h"
#include "platform/native_path.h"
#include "platform/real_disk.h"
#include "platform/testing/faulty_disk.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct outcome {
  int status;
  std::string message;
};

// One run's layout: the old configuration, and the command line.
struct layout {
  std::string mode;
  bool given_outputs;  // into out/, where out/rc is an earlier file to replace
  bool colors_exist;   // colors/Dark is an earlier scheme file
};

// What a file operation touched, as the expectations name it.
enum class touched {
  scheme_backup,
  old_kelprc,
  old_kelpinfo,
  colorschemes,
  startup,
  new_kelprc,
  new_kelpinfo,
  colors_dir,
  scheme,
  record,       // the intent record or the journal, or one of their temporary files
  last_record,  // the record of the last conversion, or its temporary file
};

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.emplace();
    home = scratch->path() / "home";
    config = home / ".kelp";
  }

  void lay_out(const layout& l) {
    fs::remove_all(home);
    fs::create_directories(config);
    fs::create_directories(home / "out");
    const tree files = {
        {".kelp/kelprc", read_testdata("rich/kelprc")},
        {".kelp/kelpinfo", "SAVE_LOCATION=0\r\nBOOKMARKS=a=/x=y\r\n"},
        {".kelp/kelprc.bak", "an older backup\n"},
        {".kelp/startup", "set sort=+name\n"},
        {".kelp/colorschemes", "COLORSCHEME=Dark\nCOLOR=WIN=red=black\nCOLORSCHEME=Light\n"},
        {"out/rc", "an earlier output\n"},
    };
    for (const auto& [name, content] : files)
      std::ofstream(home / name, std::ios::binary) << content;
    if (l.colors_exist) {
      fs::create_directories(config / "colors");
      std::ofstream(config / "colors" / "Dark", std::ios::binary) << "an earlier scheme\n";
    }
  }

  std::vector<std::string> args(const layout& l) {
    if (!l.given_outputs) return {l.mode};
    return {l.mode, (home / "out" / "rc").u8string(), (home / "out" / "info").u8string()};
  }

  outcome convert(const layout& l, const std::set<int>& fail_at,
                  std::vector<std::string>* operations) {
    lay_out(l);
    real_disk real;
    faulty_disk disk(real);
    disk.fail_at = fail_at;
    const std::string home_text = home.u8string();
    std::ostringstream out, err;
    int status = convert_or_report(
        args(l),
        [&](const char* name) -> std::optional<std::string> {
          if (std::string(name) == "HOME") return home_text;
          return std::nullopt;
        },
        disk, out, err);
    EXPECT_EQ(out.str(), "");
    if (operations) *operations = disk.operations;
    return {status, err.str()};
  }

  config_paths paths() { return build_config_paths({home.u8string(), ".kelp"}); }
  std::string new_kelprc(const layout& l) {
    return l.given_outputs ? (home / "out" / "rc").u8string() : paths().kelprc_path;
  }
  std::string new_kelpinfo(const layout& l) {
    return l.given_outputs ? (home / "out" / "info").u8string() : paths().kelpinfo_path;
  }

  // What an operation's first path is, and the path its message shows.
  std::pair<touched, std::string> what(const layout& l, const std::string& path) {
    const config_paths p = paths();
    const unsigned long pid = default_run_id;
    const std::map<std::string, touched> named = {
        {p.kelprc_path, touched::old_kelprc},
        {p.kelpinfo_path, touched::old_kelpinfo},
        {p.colorschemes_path, touched::colorschemes},
        {p.startup_path, touched::startup},
        {temporary_name(new_kelprc(l), pid, 0), touched::new_kelprc},
        {temporary_name(new_kelpinfo(l), pid, 0), touched::new_kelpinfo},
        {p.colors_dir, touched::colors_dir},
    };
    auto it = named.find(path);
    if (it != named.end()) {
      if (it->second == touched::new_kelprc) return {it->second, new_kelprc(l)};
      if (it->second == touched::new_kelpinfo) return {it->second, new_kelpinfo(l)};
      return {it->second, path};
    }
    // The record of the last conversion, written once every file has its name.
    const std::string last = last_record_path(p.config_dir);
    if (path == last || path == fresh_record_path(last)) return {touched::last_record, last};
    for (const char* record : {".kelprc-converter.intent", ".kelprc-converter.journal"}) {
      std::string file = p.config_dir + "/" + record;
      to_native_separators(file);
      if (path == file || path == fresh_record_path(file)) return {touched::record, file};
    }
    for (const char* scheme : {"Dark", "Light"}) {
      const std::string file = p.colors_dir + "/" + scheme;
      if (path == file || path == temporary_name(file, pid, 0)) return {touched::scheme, file};
      // An edited scheme file is kept in colors.bak/ before it is replaced.
      const std::string backup = scheme_backup_path(file);
      if (path == backup || path == directory_of(backup)) return {touched::scheme_backup, backup};
    }
    ADD_FAILURE() << "an operation on an unexpected path: " << path;
    return {touched::scheme, path};
  }

  // What the rules promise when one operation of a successful run fails alone.
  outcome expected(const layout& l, const std::string& operation) {
    const std::string kind = operation.substr(0, operation.find(' '));
    std::string path = operation.substr(kind.size() + 1), to;
    if (kind == "move_no_replace" || kind == "replace_file") {
      to = path.substr(path.find('\t') + 1);
      path = path.substr(0, path.find('\t'));
    }
    // The names given, on the disk before the run says it is done: the journal
    // stays for the next run, which flushes them again.
    if (kind == "flush_directory") return {1, "Can't write file \"" + path + "\"\n"};
    const auto [file, shown] = what(l, path);
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    const bool writing = kind == "write" || kind == "flush" || kind == "close";
    const bool naming = kind == "move_no_replace" || kind == "replace_file";
    // A new scheme file is compared with the one it replaces, to keep one that holds
    // its bytes already; a comparison that cannot be made stops the run (the user's
    // file is named either way).
    // An old file that is there but cannot be opened is never taken for a missing one.
    if (kind == "open_read" || kind == "read")
      return {1, "Can't read file " + quoted(shown) + "\n"};
    const auto scheme_backup = [&](const std::string& backup) -> outcome {
      const std::string scheme = paths().colors_dir + "/" + backup.substr(backup.rfind('/') + 1);
      return {1, "Can't move color scheme file to make a backup copy (from " +
                     quoted(scheme.substr(0, scheme.size() - 4)) + " to " + quoted(backup) + ")\n"};
    };
    if (file == touched::scheme_backup) return scheme_backup(shown);
    if (kind == "make_directory")
      return {1, "Can't create colors directory at " + quoted(shown) + "\n"};
    switch (file) {
      case touched::old_kelprc:
      case touched::old_kelpinfo:
        return {1, std::string("Can't move ") +
                       (file == touched::old_kelprc ? "kelprc" : "kelpinfo") +
                       " file to make a backup copy (from " + quoted(path) + " to " + quoted(to) +
                       ")\n"};
      // A file that could not take its name was not written: its rename failed.
      case touched::new_kelprc:
        return {1, writing || naming
                       ? "Can't write configuration file " + quoted(shown) + "\n"
                       : "Can't open configuration file " + quoted(shown) + " for writing\n"};
      case touched::new_kelpinfo:
        return {1, writing || naming ? "Can't write info file " + quoted(shown) + "\n"
                                     : "Can't open info file " + quoted(shown) + " for writing\n"};
      case touched::last_record:
        // Every step is done; the journal stays for the next run, which writes it.
        if (kind == "remove_file") return {0, ""};
        return {1, "Can't write file " + quoted(shown) + "\n"};
      case touched::record:
        // A record left at the end of a completed run is cleared by the next one.
        if (kind == "remove_file") return {0, ""};
        return {1, "Can't write file " + quoted(shown) + "\n"};
      case touched::scheme:
        // Creating fails as a full disk does: a write failure; so does a name that
        // cannot be taken.
        if (kind == "move_no_replace" && what(l, to).first == touched::scheme_backup)
          return scheme_backup(to);
        return {1, "Can't write color scheme file at " + quoted(shown) + "\n"};
      default:
        ADD_FAILURE() << "no expectation for " << operation;
        return {-1, ""};
    }
  }

  outcome clean_run(const layout& l) {
    real_disk real;
    std::ostringstream out, err;
    const std::string home_text = home.u8string();
    const int status = convert_or_report(
        args(l),
        [&](const char* name) -> std::optional<std::string> {
          if (std::string(name) == "HOME") return home_text;
          return std::nullopt;
        },
        real, out, err);
    return {status, out.str() + err.str()};
  }

  // The promise after a failed run `got`: with no journal left, the configuration is
  // as it was (status 1) or as one whole run makes it (status 0); with one, no file
  // is lost; and either way the next run ends with one whole run's tree.
  void expect_promise(const layout& l, const outcome& got, const tree& before, const tree& whole,
                      bool double_fault = false) {
    const tree after = snapshot(home);
    const bool journal = after.count(".kelp/.kelprc-converter.journal") != 0;
    if (!journal) {
      if (got.status == 0)
        EXPECT_EQ(as_the_user_sees(after), as_the_user_sees(whole))
            << "status 0 for a run that did not convert";
      else
        EXPECT_EQ(as_the_user_sees(after, double_fault), as_the_user_sees(before, double_fault))
            << "a failed run changed the configuration";
    }
    for (const std::string& broken : promise_broken(before, after, {"out/rc"}))
      if (broken.rfind("left: ", 0) != 0) ADD_FAILURE() << broken;
    const outcome next = clean_run(l);
    EXPECT_EQ(next.status, 0) << next.message;
    EXPECT_EQ(snapshot(home), whole) << "the run after it";
  }

  void fail_each_operation(const layout& l) {
    std::vector<std::string> operations;
    ASSERT_EQ(convert(l, {}, &operations).status, 0);
    ASSERT_FALSE(operations.empty());
    const tree whole = snapshot(home);
    lay_out(l);
    const tree before = snapshot(home);
    for (size_t i = 0; i < operations.size(); ++i) {
      const std::string& operation = operations[i];
      SCOPED_TRACE("mode " + l.mode + ", failing " + operation);
      std::vector<std::string> failed_run;
      outcome got = convert(l, {static_cast<int>(i + 1)}, &failed_run);
      outcome want = expected(l, operation);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.message, want.message);
      expect_promise(l, got, before, whole);
      // Then each operation after it (the undo, the rest) failing too: still the
      // promise holds, and a failure is never said to be a success.
      for (size_t j = i + 1; j < failed_run.size(); ++j) {
        SCOPED_TRACE("and " + failed_run[j]);
        outcome both = convert(l, {static_cast<int>(i + 1), static_cast<int>(j + 1)}, nullptr);
        if (both.status == 0)
          EXPECT_EQ(both.message, "");
        else
          EXPECT_EQ(both.status, 1);
        expect_promise(l, both, before, whole, true);
      }
    }
  }

  std::optional<scratch_dir> scratch;
  fs::path home, config;
};

}  // namespace

// The order as a rule: the old files are read before the first file is created;
// the intent record is in place before the first temporary file; every new file
// is written, and the journal in place, before the first old file moves.
TEST_F(FaultInjection, EveryOperationOfAModeOneRun) {
  const layout l{"1", false, false};
  std::vector<std::string> operations;
  ASSERT_EQ(convert(l, {}, &operations).status, 0);
  const config_paths p = paths();
  std::string intent = p.config_dir + "/.kelprc-converter.intent";
  std::string journal = p.config_dir + "/.kelprc-converter.journal";
  to_native_separators(intent);
  to_native_separators(journal);
  const auto first = [&](const std::string& start) { return first_starting(operations, start); };
  const auto last = [&](const std::string& start) { return last_starting(operations, start); };
  const size_t first_old_move = first("move_no_replace " + p.kelprc_path + "\t");
  EXPECT_LT(last("read " + p.colorschemes_path), first("create_new "));
  EXPECT_LT(first("replace_file " + fresh_record_path(intent)),
            first("create_new " + temporary_name(p.kelprc_path, default_run_id, 0)));
  EXPECT_LT(last("close " + p.colors_dir), first_old_move);
  EXPECT_LT(first("replace_file " + fresh_record_path(journal)), first_old_move);
  // Each file, the records too, is flushed to the disk before it takes its name.
  for (size_t i = 0; i < operations.size(); ++i) {
    const std::string& op = operations[i];
    if (op.rfind("move_no_replace ", 0) != 0 && op.rfind("replace_file ", 0) != 0) continue;
    const std::string from = op.substr(op.find(' ') + 1, op.find('\t') - op.find(' ') - 1);
    if (from.find(".tmp-") == std::string::npos) continue;  // an old file to its backup
    SCOPED_TRACE(op);
    EXPECT_LT(first("flush " + from), i);
  }
  fail_each_operation(l);
}

TEST_F(FaultInjection, EveryOperationOfAModeZeroRunWithGivenOutputs) {
  fail_each_operation({"0", true, true});
}

TEST_F(FaultInjection, EveryOperationOfAModeTwoRun) { fail_each_operation({"2", false, true}); }

TEST_F(FaultInjection, EveryOperationOfAModeTwoRunThatMakesTheColorsDirectory) {
  fail_each_operation({"2", false, false});
}
