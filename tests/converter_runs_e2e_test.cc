// The real converter as installers and users run it: many runs at once on one
// configuration, runs killed at any moment, runs interrupted, a lock held by
// another run. Whatever happens, the tree ends as one uninterrupted run leaves it,
// with nothing of the others left.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/real_disk.h"
#include "tests/e2e_test_support.h"

namespace {

using namespace std::chrono_literals;

// Fewer rounds under wine, where each start costs about 50 ms.
const int rounds = text_files_use_crlf ? 10 : 50;

class ConverterRuns : public e2e_test {
 protected:
  fs::path home(const std::string& name = "home") { return root / name; }
  fs::path config(const std::string& name = "home") { return home(name) / ".kelp"; }

  void write_old_config(const std::string& name, const std::string& kelprc) {
    fs::remove_all(home(name));
    write_file(config(name) / "kelprc", kelprc);
    write_file(config(name) / "kelpinfo", "SAVE_LOCATION=0\nBOOKMARKS=a=/x=y\n");
    write_file(config(name) / "startup", read_testdata("rich/startup"));
    write_file(config(name) / "colorschemes",
               "COLORSCHEME=Dark\nCOLOR=WIN=red=black\nCOLORSCHEME=Light\n");
  }

  std::unique_ptr<running_program> start_run(const std::string& name, int slot,
                                             const std::string& mode = "1") {
    const fs::path scratch = root / ("spawn-" + std::to_string(slot));
    fs::create_directories(scratch);
    env_changes env = extra_env;
    env["HOME"] = home(name).u8string();
    env["APPDATA"] = std::nullopt;
    return start(KELP_CONVERTER_EXE, {mode}, env, root.u8string(), scratch.u8string());
  }

  env_changes extra_env;  // for every run started

  // A run of the converter killed by the system at its `kill_at`-th move that never
  // replaces (an old file to its backup, a new kelprc or kelpinfo to its free name):
  // inside the window the journal covers. `what` the system does instead, as strace
  // injects it: a kill, or an error.
  spawn_result killed_among_the_moves(const fs::path& home, int kill_at,
                                      std::vector<std::string> args,
                                      const std::string& what = "signal=SIGKILL") {
    std::vector<std::string> traced = {
        "-f",
        "-qq",
        "-o",
        "/dev/null",
        "-e",
        "trace=renameat2",
        "-e",
        "inject=renameat2:" + what + ":when=" + std::to_string(kill_at),
        KELP_CONVERTER_EXE};
    traced.insert(traced.end(), args.begin(), args.end());
    // A leak check cannot run under ptrace: the sanitized build would abort.
    return run(
        "/usr/bin/strace", traced,
        {{"HOME", home.u8string()}, {"APPDATA", std::nullopt}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  }

  // The tree one uninterrupted run leaves on this old configuration.
  tree one_run(const std::string& kelprc) {
    write_old_config("reference", kelprc);
    EXPECT_EQ(start_run("reference", 99)->wait().status, 0);
    return snapshot(home("reference"));
  }
};

// A few MB of old configuration: a run takes long enough to be caught in the middle.
std::string large_kelprc() {
  std::string text = read_testdata("rich/kelprc");
  for (int i = 0; i < 60000; ++i)
    text += "COMMAND=cmd" + std::to_string(i) + "=echo " + std::string(40, 'x') + "\n";
  return text;
}

}  // namespace

TEST_F(ConverterRuns, ManyAtOnceActAsOneAfterAnother) {
  const std::string kelprc = read_testdata("rich/kelprc");
  const tree want = one_run(kelprc);
  for (int runs : {8, 16}) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::to_string(runs) + " runs at once, round " + std::to_string(round));
      write_old_config("home", kelprc);
      std::vector<std::unique_ptr<running_program>> started;
      for (int i = 0; i < runs; ++i) started.push_back(start_run("home", i));
      for (auto& program : started) {
        const spawn_result r = program->wait();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
      }
      ASSERT_EQ(snapshot(home()), want);
    }
  }
}

TEST_F(ConverterRuns, ARunKilledAtAnyMomentIsMendedByTheNext) {
  const std::string kelprc = large_kelprc();
  const tree want = one_run(kelprc);
  // How long a run takes here: the kills fall anywhere within it.
  write_old_config("home", kelprc);
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(start_run("home", 0)->wait().status, 0);
  const auto length = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - began);
  std::mt19937 random(12345);
  const int kills = text_files_use_crlf ? 5 : 20;
  int converted_before_the_kill = 0;
  for (int k = 0; k < kills; ++k) {
    const auto when = std::chrono::microseconds(random() % (length.count() + 1));
    SCOPED_TRACE("killed after " + std::to_string(when.count()) + " us");
    write_old_config("home", kelprc);
    auto program = start_run("home", 0);
    std::this_thread::sleep_for(when);
    program->kill();
    if (program->wait().status == 0) ++converted_before_the_kill;
    const spawn_result next = start_run("home", 1)->wait();
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out + next.err, "");
    ASSERT_EQ(snapshot(home()), want);
  }
  RecordProperty("kills that came after the run had ended", converted_before_the_kill);
}

TEST_F(ConverterRuns, AnInterruptedRunEndsByTheSignalLosingNothing) {
  if (!can_interrupt) GTEST_SKIP() << "wine has no console signals to send a program";
  const std::string kelprc = large_kelprc();
  write_old_config("home", kelprc);
  const tree before = snapshot(home());
  auto program = start_run("home", 0);
  // Interrupted once its first temporary file is there: while it writes.
  const fs::path temp_prefix = ".kelprc.tmp-";
  bool seen = false;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !seen && std::chrono::steady_clock::now() < deadline;) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(config(), ignored))
      if (entry.path().filename().u8string().rfind(temp_prefix.u8string(), 0) == 0) seen = true;
  }
  ASSERT_TRUE(seen);
  program->interrupt();
  const spawn_result r = program->wait();
  EXPECT_EQ(r.status, interrupted_status);
  EXPECT_EQ(r.out + r.err, "");
  // Undone; or, where the signal fell in a read of an old file, which may block
  // without end, ended there at once: then every file it had is still there, beside
  // the temporary files and the intent that names them, which the next run removes.
  const tree after = snapshot(home());
  for (const auto& [name, content] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name), content) << name;
  }
  for (const auto& [name, content] : after) {
    if (before.count(name)) continue;
    const std::string last = fs::u8path(name).filename().u8string();
    EXPECT_TRUE(last.find(".tmp-") != std::string::npos || last == ".kelprc-converter.intent" ||
                last == ".kelprc-converter.lock")
        << name;
  }
  const tree want = one_run(kelprc);
  const spawn_result next = start_run("home", 1)->wait();
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(snapshot(home()), want);
}

TEST_F(ConverterRuns, ARunWaitsForTheLockOfAnother) {
  write_old_config("home", read_testdata("rich/kelprc"));
  const tree before = snapshot(home());
  real_disk disk;
  disk_interface::lock_attempt held = disk.try_lock_directory(config().u8string());
  ASSERT_EQ(held.status, lock_status::locked);
  auto program = start_run("home", 0);
  std::this_thread::sleep_for(500ms);
  // It waits, touching nothing (on Windows the lock is a file, there while held).
  tree waiting = snapshot(home());
  waiting.erase(".kelp/.kelprc-converter.lock");
  EXPECT_EQ(waiting, before);
  held.lock.reset();
  const spawn_result r = program->wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(snapshot(home()), before);
}

TEST_F(ConverterRuns, WhereFlockIsRefusedAnOwnerFileLocksAndAKilledRunIsMended) {
  if (std::string(KELP_FLOCK_REFUSED_SHIM).empty()) GTEST_SKIP() << "flock is POSIX's";
  const std::string kelprc = read_testdata("rich/kelprc");
  const tree want = one_run(kelprc);
  // Every flock refused, as on an NFS home without its lock daemon; the sanitized
  // build's runtime must still come first. LD_PRELOAD takes no blank in a path, so
  // the library goes by its name, found in its folder like any other.
  const fs::path shim = fs::u8path(KELP_FLOCK_REFUSED_SHIM);
  const env_changes refused = {{"LD_PRELOAD", shim.filename().u8string()},
                               {"LD_LIBRARY_PATH", shim.parent_path().u8string()},
                               {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  extra_env = refused;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("8 runs at once, round " + std::to_string(round));
    write_old_config("home", kelprc);
    std::vector<std::unique_ptr<running_program>> started;
    for (int i = 0; i < 8; ++i) started.push_back(start_run("home", i));
    for (auto& program : started) {
      const spawn_result r = program->wait();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out + r.err, "");
    }
    ASSERT_EQ(snapshot(home()), want);
  }
  // A run killed while it holds the owner file: the next one takes the lock over
  // (its holder runs no more) and mends what the killed run left.
  const std::string large = large_kelprc();
  extra_env.clear();
  const tree large_want = one_run(large);
  extra_env = refused;
  std::mt19937 random(54321);
  int owner_files_left = 0;  // by a killed holder: the fallback was the lock
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k));
    write_old_config("home", large);
    auto program = start_run("home", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
    program->kill();
    program->wait();
    if (fs::exists(config() / ".kelprc-converter.lock.pid")) ++owner_files_left;
    const spawn_result r = start_run("home", 1)->wait();
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(snapshot(home()), large_want);
    EXPECT_FALSE(fs::exists(config() / ".kelprc-converter.lock.pid"));
  }
  EXPECT_GT(owner_files_left, 0);
}

// Killed while its old files move and its new files take their names, then run
// with HOME spelled another way: the records name files by their names in the
// configuration directory, not by the spelling, so the next run completes the
// killed one and converts nothing over it.
TEST_F(ConverterRuns, AKillAmongTheMovesIsCompletedWhateverHomeIsSpelled) {
  if (!has_posix_permissions || !fs::exists("/usr/bin/strace"))
    GTEST_SKIP() << "no strace here (POSIX only)";
  const std::string kelprc = read_testdata("rich/kelprc");
  const tree want = one_run(kelprc);
  fs::create_directory_symlink(home(), root / "link to home");
  const std::string spellings[] = {home().u8string() + "/", "/" + home().u8string(),
                                   (root / "." / "home").u8string(),
                                   (root / "link to home").u8string()};
  // The four moves: kelprc and kelpinfo to their backups, the new ones to their names.
  for (int kill_at = 1; kill_at <= 4; ++kill_at) {
    for (const std::string& spelled : spellings) {
      SCOPED_TRACE("killed at move " + std::to_string(kill_at) + ", then HOME=" + spelled);
      write_old_config("home", kelprc);
      EXPECT_NE(killed_among_the_moves(home(), kill_at, {"1"}).status, 0);
      ASSERT_TRUE(fs::exists(config() / ".kelprc-converter.journal"));
      env_changes env = {{"HOME", spelled}, {"APPDATA", std::nullopt}};
      const spawn_result next = run(KELP_CONVERTER_EXE, {"1"}, env);
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(next.out + next.err, "");
      ASSERT_EQ(snapshot(home()), want);
    }
  }
}

// Killed with given outputs, then run without them: the killed run's outputs are
// completed all the same, and no temporary file is left beside them.
TEST_F(ConverterRuns, AKilledRunsGivenOutputsAreCompletedByARunWithoutThem) {
  if (!has_posix_permissions || !fs::exists("/usr/bin/strace"))
    GTEST_SKIP() << "no strace here (POSIX only)";
  const std::string kelprc = read_testdata("rich/kelprc");
  const auto outputs = [&](const char* dir) {
    fs::remove_all(root / dir);
    fs::create_directories(root / dir);
    return std::vector<std::string>{"1", (root / dir / "rc").u8string(),
                                    (root / dir / "info").u8string()};
  };
  // What a whole run with the outputs, then one without, leaves.
  write_old_config("reference", kelprc);
  const env_changes reference = {{"HOME", home("reference").u8string()}, {"APPDATA", std::nullopt}};
  ASSERT_EQ(run(KELP_CONVERTER_EXE, outputs("out-reference"), reference).status, 0);
  ASSERT_EQ(run(KELP_CONVERTER_EXE, {"1"}, reference).status, 0);
  const tree want = snapshot(home("reference")), want_out = snapshot(root / "out-reference");
  // The two backups are the moves that never replace: killed at either.
  for (int kill_at = 1; kill_at <= 2; ++kill_at) {
    SCOPED_TRACE("killed at move " + std::to_string(kill_at));
    write_old_config("home", kelprc);
    EXPECT_NE(killed_among_the_moves(home(), kill_at, outputs("out")).status, 0);
    const spawn_result next =
        run(KELP_CONVERTER_EXE, {"1"}, {{"HOME", home().u8string()}, {"APPDATA", std::nullopt}});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out + next.err, "");
    EXPECT_EQ(snapshot(home()), want);
    EXPECT_EQ(snapshot(root / "out"), want_out);
  }
}

// The system refuses a new file its name once every backup is made (a medium error):
// nothing has been replaced yet, so the run takes itself back, says which file
// failed and ends with status 1, the configuration as it was; the next run converts.
TEST_F(ConverterRuns, ANameRefusedAfterTheBackupsTakesTheRunBack) {
  if (!has_posix_permissions || !fs::exists("/usr/bin/strace"))
    GTEST_SKIP() << "no strace here (POSIX only)";
  const std::string kelprc = read_testdata("rich/kelprc");
  const tree want = one_run(kelprc);
  // The third and fourth moves name the new kelprc and kelpinfo.
  for (const auto& [move, file] : {std::pair{3, "configuration"}, std::pair{4, "info"}}) {
    SCOPED_TRACE(file);
    write_old_config("home", kelprc);
    const tree before = snapshot(home());
    const std::string name = std::string(file) == "info" ? "kelpinfo" : "kelprc";
    const spawn_result failed = killed_among_the_moves(home(), move, {"1"}, "error=EIO");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, std::string("Can't write ") + file + " file \"" +
                              (config() / name).u8string() + "\"\n");
    EXPECT_EQ(snapshot(home()), before);
    const spawn_result next =
        run(KELP_CONVERTER_EXE, {"1"}, {{"HOME", home().u8string()}, {"APPDATA", std::nullopt}});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out + next.err, "");
    EXPECT_EQ(snapshot(home()), want);
  }
}

namespace {

std::string record_text(const std::string& text) {
  return std::to_string(text.size()) + ":" + text;
}

std::string record_id(const fs::path& path, bool follow = false) {
  const file_id id = real_disk().stat(native_path(path.u8string()), follow).id;
  return std::to_string(id.device) + " " + std::to_string(id.number);
}

}  // namespace

// A run killed after its first backup, its records as it wrote them (names in the
// configuration directory, the identities of the files): the next run, its
// configuration directory spelled another way (a trailing separator, a doubled one,
// a link; on Windows another case and the \\?\ form), completes it.
TEST_F(ConverterRuns, AKilledRunsRecordsAreMendedWhateverTheDirectoryIsSpelled) {
  const bool windows = !has_posix_permissions;
  const std::string dir_name = windows ? "Kelp" : ".kelp";
  const fs::path base = root / "base";
  const fs::path dir = base / dir_name;
  const std::string old_kelprc = read_testdata("rich/kelprc");
  const std::string old_kelpinfo = "SAVE_LOCATION=0\nBOOKMARKS=a=/x=y\n";
  const std::string colorschemes = "COLORSCHEME=Dark\nCOLOR=WIN=red=black\n";
  const auto lay_out_old = [&] {
    fs::remove_all(base);
    write_file(dir / "kelprc", old_kelprc);
    write_file(dir / "kelpinfo", old_kelpinfo);
    write_file(dir / "colorschemes", colorschemes);
  };
  const auto env_for = [&](const std::string& spelled) {
    env_changes env = {{"HOME", std::nullopt}, {"APPDATA", std::nullopt}};
    env[windows ? "APPDATA" : "HOME"] = spelled;
    return env;
  };
  // What one whole run makes of it.
  lay_out_old();
  ASSERT_EQ(run(KELP_CONVERTER_EXE, {"1"}, env_for(native_path(base.u8string()))).status, 0);
  const tree want = snapshot(base);
  const std::string new_kelprc = read_file(dir / "kelprc");
  const std::string new_kelpinfo = read_file(dir / "kelpinfo");
  const std::string new_dark = read_file(dir / "colors" / "Dark");

  std::vector<std::string> spellings;
  const std::string plain = native_path(base.u8string());
  if (windows) {
    std::string upper = plain;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    spellings = {plain + "\\", upper, "\\\\?\\" + plain};
  } else {
    fs::create_directory_symlink(base, root / "link to base");
    spellings = {plain + "/", "/" + plain, (root / "." / "base").u8string(),
                 (root / "link to base").u8string()};
  }
  for (const std::string& spelled : spellings) {
    SCOPED_TRACE(spelled);
    lay_out_old();
    fs::create_directories(dir / "colors");
    const std::string rc_temp = ".kelprc.tmp-7-11", info_temp = ".kelpinfo.tmp-7-12";
    const std::string dark_temp = "colors/.Dark.tmp-7-13";
    write_file(dir / rc_temp, new_kelprc);
    write_file(dir / info_temp, new_kelpinfo);
    write_file(dir / "colors" / ".Dark.tmp-7-13", new_dark);
    const std::string old_rc = record_id(dir / "kelprc"), old_info = record_id(dir / "kelpinfo");
    fs::rename(dir / "kelprc", dir / "kelprc.bak");  // killed after this
    const std::string places = "directory " + record_id(dir, true) + "\n";
    write_file(dir / ".kelprc-converter.intent",
               "kelprc-converter intent 3\n" + places + "file 0 " + record_text(rc_temp) +
                   "\nfile 0 " + record_text(info_temp) + "\nfile 0 " + record_text(dark_temp) +
                   "\nend\n");
    write_file(dir / ".kelprc-converter.journal",
               "kelprc-converter journal 4\nforward\nconversion\n" + places + "move 0 " + old_rc +
                   " " + record_text("kelprc") + " " + record_text("kelprc.bak") + "\nmove 0 " +
                   old_info + " " + record_text("kelpinfo") + " " + record_text("kelpinfo.bak") +
                   "\nmove 0 " + record_id(dir / rc_temp) + " " + record_text(rc_temp) + " " +
                   record_text("kelprc") + "\nmove 0 " + record_id(dir / info_temp) + " " +
                   record_text(info_temp) + " " + record_text("kelpinfo") + "\nreplace 0 " +
                   record_id(dir / "colors" / ".Dark.tmp-7-13") + " " + record_text(dark_temp) +
                   " " + record_text("colors/Dark") + " none\nend\n");
    const spawn_result next = run(KELP_CONVERTER_EXE, {"1"}, env_for(spelled));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out + next.err, "");
    EXPECT_EQ(snapshot(base), want);
  }
}
