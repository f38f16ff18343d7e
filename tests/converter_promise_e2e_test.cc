// The real kelprc-converter against what users do to it: running it again, a disk
// that fills, files it cannot read, links and devices where it writes, two runs at
// once. Every file that was there must still be there, whole, at its name or a
// backup name, and a failed conversion must change nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e_test_support.h"

namespace {

const char new_header[] = "\" vim: filetype=kelp :";

class ConverterPromise : public e2e_test {
 protected:
  spawn_result convert(const std::vector<std::string>& args, const spawn_limits& limits = {}) {
    return run(KELP_CONVERTER_EXE, args, {{"HOME", home().u8string()}}, limits);
  }
  fs::path home() { return root / "home"; }
  fs::path config() { return home() / ".kelp"; }
  std::string config_path(const std::string& name) {
    return native_path(home().u8string() + "/.kelp/" + name);
  }

  void write_old_config() {
    write_file(config() / "kelprc", read_testdata("rich/kelprc"));
    write_file(config() / "kelpinfo", "SAVE_LOCATION=0\nBOOKMARKS=a=/x=y\n");
    write_file(config() / "startup", read_testdata("rich/startup"));
    write_file(config() / "colorschemes",
               "COLORSCHEME=Dark\nCOLOR=WIN=red=black\nCOLORSCHEME=Light\n");
  }

  static void expect_nothing_lost(const tree& before, const tree& after) {
    for (const std::string& broken : promise_broken(before, after)) ADD_FAILURE() << broken;
  }
};

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

}  // namespace

TEST_F(ConverterPromise, ASecondRunChangesNothingAndKeepsEditedSchemes) {
  const struct {
    std::vector<std::string> modes;
    bool given_outputs;
  } cases[] = {
      {{"1", "1"}, false}, {{"0", "1"}, false}, {{"1", "0"}, false},
      {{"0", "0"}, false}, {{"1", "1"}, true},  {{"0", "1"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modes[0] + " then " + c.modes[1] + (c.given_outputs ? ", given outputs" : ""));
    fs::remove_all(root / "home");
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    write_old_config();
    std::vector<std::string> args = {c.modes[0]};
    if (c.given_outputs)
      args = {c.modes[0], (root / "out" / "rc").u8string(), (root / "out" / "info").u8string()};
    ASSERT_EQ(convert(args).status, 0);
    // The user edits one scheme and removes the other.
    write_file(config() / "colors" / "Dark", "edited by hand\n");
    fs::remove(config() / "colors" / "Light");
    const tree home_before = snapshot(home()), out_before = snapshot(root / "out");

    args[0] = c.modes[1];
    spawn_result again = convert(args);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out + again.err, "");
    tree home_after = snapshot(home());
    // Only the missing scheme is written again.
    EXPECT_EQ(read_file(config() / "colors" / "Light"),
              native_text(read_testdata("golden/Default.colors")));
    home_after.erase(".kelp/colors/Light");
    EXPECT_EQ(home_after, home_before);
    EXPECT_EQ(snapshot(root / "out"), out_before);
  }
}

TEST_F(ConverterPromise, ModeTwoStillRewritesEverySchemeAsAsked) {
  write_old_config();
  ASSERT_EQ(convert({"1"}).status, 0);
  write_file(config() / "colors" / "Dark", "edited by hand\n");
  ASSERT_EQ(convert({"2"}).status, 0);
  EXPECT_TRUE(starts_with(read_file(config() / "colors" / "Dark"), new_header));
  EXPECT_TRUE(starts_with(read_file(config() / "kelprc"), new_header));
}

TEST_F(ConverterPromise, AWindowsWrittenNewKelprcIsRecognisedToo) {
  const std::string converted = "\" vim: filetype=kelp :\r\n\" edited\r\n";
  write_file(config() / "kelprc", converted);
  write_file(config() / "kelpinfo", "# state\n");
  ASSERT_EQ(convert({"1"}).status, 0);
  EXPECT_EQ(read_file(config() / "kelprc"), converted);
  EXPECT_EQ(read_file(config() / "kelpinfo"), "# state\n");
  EXPECT_FALSE(fs::exists(config() / "kelprc.bak"));
}

TEST_F(ConverterPromise, TheUsersFilesOfATemporaryShapeAreTheirs) {
  // Named as the converter names its temporary files, but no record of a run names
  // them: every run leaves them alone.
  write_old_config();
  write_file(config() / ".notes.tmp-5-3", "my notes\n");
  write_file(config() / "colors" / ".draft.tmp-7-1", "my draft\n");
  for (const char* mode : {"1", "2", "1"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(convert({mode}).status, 0);
    EXPECT_EQ(read_file(config() / ".notes.tmp-5-3"), "my notes\n");
    EXPECT_EQ(read_file(config() / "colors" / ".draft.tmp-7-1"), "my draft\n");
  }
}

TEST_F(ConverterPromise, BackupsAreNeverReplaced) {
  write_old_config();
  write_file(config() / "kelprc.bak", "the first backup\n");
  write_file(config() / "kelprc.bak.1", "the second backup\n");
  fs::create_directories(config() / "kelpinfo.bak");
  const tree before = snapshot(home());
  spawn_result r = convert({"1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(config() / "kelprc.bak.2"), read_testdata("rich/kelprc"));
  EXPECT_EQ(read_file(config() / "kelpinfo.bak.1"), "SAVE_LOCATION=0\nBOOKMARKS=a=/x=y\n");
  expect_nothing_lost(before, snapshot(home()));
}

TEST_F(ConverterPromise, AFullDiskAtAnyPointLeavesTheTreeAsItWas) {
  if (!can_limit_processes) GTEST_SKIP() << "no file size limit for a child here";
  // The limit is on any one file's size, so each new file fails at its own size: a
  // long filter makes the new kelpinfo the larger one. The messages still fit.
  const std::string long_filter(12000, 'f');
  // The run's records come first and name its directories: the smallest limit lets
  // them through wherever the scratch folder is, and still stops the new kelprc.
  const unsigned long records = 400 + 2 * config_path("colors").size();
  ASSERT_LT(records, read_testdata("golden/rich_mode1.kelprc").size());
  const struct {
    const char* mode;
    unsigned long limit;
    std::string message;
  } cases[] = {
      {"1", records, "Can't write configuration file \"" + config_path("kelprc") + "\"\n"},
      {"1", 4000, "Can't write configuration file \"" + config_path("kelprc") + "\"\n"},
      {"1", 9000, "Can't write info file \"" + config_path("kelpinfo") + "\"\n"},
      // A scheme file that fails stops the run before any other is named.
      {"2", 1000, "Can't write color scheme file at \"" + config_path("colors/Dark") + "\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode + ", limit " + std::to_string(c.limit));
    fs::remove_all(home());
    write_old_config();
    write_file(config() / "kelpinfo", "LWIN_FILTER=" + long_filter + "\n");
    write_file(config() / "colors" / "Dark", "an earlier scheme\n");
    const tree before = snapshot(home());
    spawn_result r = convert({c.mode}, {c.limit, std::nullopt});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(snapshot(home()), before);
  }
}

TEST_F(ConverterPromise, AFullFileSystemUnderTheConfiguration) {
  const fs::path disk = root / "small";
  fs::create_directories(disk);
  if (!mount_small_disk(disk.u8string(), 256 * 1024)) GTEST_SKIP() << "cannot mount a small disk";
  struct unmount_at_end {
    std::string dir;
    ~unmount_at_end() { unmount_small_disk(dir); }
  } unmount{disk.u8string()};
  const fs::path kelp = disk / ".kelp";
  for (const char* mode : {"1", "2"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    fs::remove_all(kelp);
    fs::remove(disk / "filler");
    write_file(kelp / "kelprc", "VI_COMMAND=vi\n");
    write_file(kelp / "colorschemes", "COLORSCHEME=A\nCOLORSCHEME=B\n");
    write_file(kelp / "colors" / "A", "an earlier scheme\n");
    {
      // Take every free block; making files and directories still works on tmpfs.
      std::ofstream filler(disk / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), block.size()) && filler.flush()) {
      }
    }
    const tree before = snapshot(kelp);
    spawn_result r = run(KELP_CONVERTER_EXE, {mode}, {{"HOME", disk.u8string()}});
    EXPECT_EQ(r.status, 1);
    // The first file a run writes is its intent record: there the full disk shows.
    EXPECT_EQ(r.err, "Can't write file \"" + kelp.u8string() + "/.kelprc-converter.intent\"\n");
    EXPECT_EQ(snapshot(kelp), before);
  }
}

TEST_F(ConverterPromise, AReadErrorIsAFailureNotACrash) {
  for (const char* name : {"kelprc", "kelpinfo", "startup", "colorschemes"}) {
    SCOPED_TRACE(name);
    fs::remove_all(home());
    write_old_config();
    const tree before = snapshot(home());
    std::shared_ptr<void> unreadable = make_unreadable((config() / name).u8string());
    if (!unreadable) GTEST_SKIP() << "no way to make a read fail here";
    spawn_result r = convert({"1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, redirected_message("Can't read file \"" + config_path(name) + "\"\n"));
    unreadable.reset();
    // Nothing moved or written; the unreadable file itself is left as it was made.
    tree after = snapshot(home()), was = before;
    if (fs::is_symlink(config() / name)) {
      after.erase(std::string(".kelp/") + name);
      was.erase(std::string(".kelp/") + name);
    }
    EXPECT_EQ(after, was);
  }
}

TEST_F(ConverterPromise, LinksAtTheFinalNamesStayLinks) {
  if (!links_are_observable) GTEST_SKIP() << "wine creates no symbolic links";
  write_old_config();
  fs::remove(config() / "kelpinfo");
  // Dotfiles kept in a repository, linked from where the programs look for them.
  write_file(root / "dotfiles" / "rc", "an earlier new kelprc\n");
  fs::permissions(root / "dotfiles" / "rc", fs::perms(0640));
  fs::create_directories(root / "out");
  fs::create_symlink("../dotfiles/rc", root / "out" / "rc");
  fs::create_symlink(root / "dotfiles" / "info", root / "out" / "info");  // dangling
  write_file(root / "dotfiles" / "Dark", "an earlier scheme\n");
  fs::create_directories(config() / "colors");
  fs::create_symlink(root / "dotfiles" / "Dark", config() / "colors" / "Dark");
  spawn_result r =
      convert({"1", (root / "out" / "rc").u8string(), (root / "out" / "info").u8string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(root / "out" / "rc"));
  EXPECT_TRUE(fs::is_symlink(root / "out" / "info"));
  EXPECT_TRUE(fs::is_symlink(config() / "colors" / "Dark"));
  EXPECT_EQ(read_file(root / "dotfiles" / "rc"), read_testdata("golden/rich_mode1.kelprc"));
  EXPECT_EQ(fs::status(root / "dotfiles" / "rc").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_TRUE(starts_with(read_file(root / "dotfiles" / "info"), "# You can edit"));
  EXPECT_TRUE(starts_with(read_file(root / "dotfiles" / "Dark"), new_header));
  EXPECT_EQ(snapshot(root / "dotfiles").size(), 3u);  // no temporary file left there
}

TEST_F(ConverterPromise, AStartupThatIsTheOldKelprcIsCopiedAsItStood) {
  if (!links_are_observable) GTEST_SKIP() << "wine creates no symbolic links";
  write_file(config() / "kelprc", "VI_COMMAND=vi\n");
  fs::create_symlink("kelprc", config() / "startup");
  spawn_result r = convert({"1"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string rc = read_file(config() / "kelprc");
  const std::string tail = "\n\" Here is content of your startup file\n\nVI_COMMAND=vi\n";
  ASSERT_GE(rc.size(), tail.size());
  EXPECT_EQ(rc.substr(rc.size() - tail.size()), tail);
  EXPECT_EQ(rc.find(tail), rc.size() - tail.size());  // copied once, not into itself
}

TEST_F(ConverterPromise, AnOutputThatWouldTakeAFileTheConversionReadsOrKeepsIsRefused) {
  // Replaced by a new file, each would be lost with no backup: refused before
  // anything is touched, by its name (in any case where the platform ignores case),
  // through a link and as a hard link.
  const struct {
    const char* what;
    const char* name;  // in the configuration directory; null: a hard link outside it
  } cases[] = {
      {"colorschemes", "colorschemes"},
      {"startup", "startup"},
      {"a backup", "kelprc.bak"},
      {"a numbered backup", "kelpinfo.bak.3"},
      {"a record", ".kelprc-converter.journal"},
      {"the scheme files' backups", "colors.bak/Dark"},
      // One file with startup on Windows, another file elsewhere.
      {"startup in another case", text_files_use_crlf ? "STARTUP" : "startup"},
      {"a hard link to colorschemes", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home());
    fs::remove(root / "linked");
    write_old_config();
    write_file(config() / "kelprc.bak", "the first backup\n");
    std::string output = native_path((root / "linked").u8string());
    if (c.name != nullptr)
      output = config_path(c.name);
    else
      fs::create_hard_link(config() / "colorschemes", root / "linked");
    const tree before = snapshot(home()), outside = snapshot(root / "out");
    spawn_result r = convert({"1", output, (root / "out" / "info").u8string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, redirected_message("Can't use \"" + output +
                                        "\" as an output: the conversion reads or keeps it\n"));
    EXPECT_EQ(snapshot(home()), before);
    EXPECT_EQ(snapshot(root / "out"), outside);
  }
}

TEST_F(ConverterPromise, PermissionsAndOwnerOfAReplacedOutputAreKept) {
  if (!has_posix_permissions) GTEST_SKIP() << "permission bits and owners are POSIX's";
  write_old_config();
  const fs::path rc = root / "rc", info = root / "info";
  write_file(rc, "an earlier output\n");
  fs::permissions(rc, fs::perms(0604));
  const bool owner_changed = set_owner(rc.u8string(), 4321, 4322);  // as root only
  ASSERT_EQ(convert({"1", rc.u8string(), info.u8string()}).status, 0);
  EXPECT_EQ(fs::status(rc).permissions() & fs::perms::mask, fs::perms(0604));
  if (owner_changed) {
    EXPECT_EQ(owner_of(rc.u8string()), (std::pair<unsigned, unsigned>(4321, 4322)));
  }
  // A new file gets the default mode.
  EXPECT_EQ(fs::status(info).permissions() & fs::perms::mask, fs::perms(0666 & ~current_umask()));
}

TEST_F(ConverterPromise, DevicesAreWrittenInPlaceAndNeverReplaced) {
  write_old_config();
  const fs::path null_node = root / "null", full_node = root / "full";
  if (!make_device_node(null_node.u8string(), 1, 3) ||
      !make_device_node(full_node.u8string(), 1, 7))
    GTEST_SKIP() << "cannot make device nodes here";
  if (!std::ofstream(null_node)) GTEST_SKIP() << "device nodes do not open here (nodev)";
  const tree before = snapshot(home());
  spawn_result full = convert({"1", full_node.u8string(), null_node.u8string()});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Can't write configuration file \"" + full_node.u8string() + "\"\n");
  EXPECT_EQ(snapshot(home()), before);
  spawn_result null = convert({"1", null_node.u8string(), null_node.u8string()});
  EXPECT_EQ(null.status, 0) << null.err;
  EXPECT_EQ(snapshot(root).count("null"), 1u);
  EXPECT_EQ(snapshot(root)["null"], "(special)");
  EXPECT_EQ(read_file(config() / "kelprc.bak"), read_testdata("rich/kelprc"));
}

TEST_F(ConverterPromise, WindowsDeviceNamesAsOutputsAreWrittenInPlace) {
  if (!text_files_use_crlf) GTEST_SKIP() << "NUL is a device name on Windows only";
  write_old_config();
  spawn_result r = convert({"1", "NUL", "nul"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(read_file(config() / "kelprc.bak"), read_testdata("rich/kelprc"));
  for (const auto& entry : snapshot(root))  // no file named NUL, nor a temporary one
    EXPECT_TRUE(entry.first.rfind("home", 0) == 0 || entry.first.rfind("spawn", 0) == 0)
        << entry.first;
}

TEST_F(ConverterPromise, AFifoOutputIsWrittenInPlaceAndNeverRead) {
  const fs::path fifo = root / "fifo";
  if (!make_fifo(fifo.u8string())) GTEST_SKIP() << "no FIFOs here";
  write_file(config() / "kelpinfo", "USE_SCREEN=1\n");  // and no old kelprc
  std::string received;
  std::thread reader([&] { received = read_file(fifo); });
  spawn_result r = convert({"0", fifo.u8string(), (root / "info").u8string()});
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(received, read_testdata("golden/defaults_mode0.kelprc"));
}

TEST_F(ConverterPromise, OutOfMemoryIsAMessage) {
  if (KELP_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
  if (!can_limit_processes) GTEST_SKIP() << "no memory limit for a child here";
  // One line longer than the memory the converter may have.
  write_file(config() / "kelprc", "VI_COMMAND=" + std::string(96 << 20, 'v') + "\n");
  const tree before = snapshot(home());
  spawn_result r = convert({"1"}, {std::nullopt, 64ul << 20});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Not enough memory\n");
  EXPECT_EQ(snapshot(home()), before);
}

TEST_F(ConverterPromise, TooLittleMemoryAnywhereIsAMessageNeverAnAbort) {
  if (KELP_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
  if (!can_limit_processes) GTEST_SKIP() << "no memory limit for a child here";
  // From the least memory the program loads in (the loader fails below it) to the
  // least a whole run needs, in small steps: memory runs out at every stage of a
  // run, the start-up and the runtime's own exceptions included. Each run converts
  // or says why it did not; what one cut short leaves, the next run mends.
  size_t loaded = 0;
  for (unsigned long kb = 1024;; kb += 4) {
    ASSERT_LT(kb, 64ul << 10) << "no run succeeded";
    fs::remove_all(home());
    write_old_config();
    const tree before = snapshot(home());
    const spawn_result r = convert({"1"}, {std::nullopt, kb << 10});
    // Below the least it loads in, the loader fails (127) or crashes (SIGSEGV), before
    // the program is there to say anything.
    if (loaded == 0 && (r.status == 127 || r.status == -11)) continue;
    ++loaded;
    SCOPED_TRACE(std::to_string(kb) + " KB");
    if (r.status == 0) break;
    ASSERT_EQ(r.status, 1) << r.err;
    ASSERT_TRUE(r.err.size() >= 18 &&
                r.err.compare(r.err.size() - 18, 18, "Not enough memory\n") == 0)
        << r.err;
    ASSERT_EQ(convert({"1"}).status, 0);
    expect_nothing_lost(before, snapshot(home()));
  }
  EXPECT_GT(loaded, 1u);  // some runs were cut short
}

TEST_F(ConverterPromise, TwoRunsAtOnceActAsOneAfterTheOther) {
  // Modes 1 and 0 at once: the first to take the lock converts, the other finds a
  // converted configuration. The tree is that of one of the two runs alone.
  tree alone[2];
  for (int i = 0; i < 2; ++i) {
    fs::remove_all(home());
    write_old_config();
    ASSERT_EQ(convert({i == 0 ? "1" : "0"}).status, 0);
    alone[i] = snapshot(home());
  }
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(home());
    write_old_config();
    spawn_result results[2];
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
      const fs::path scratch = root / ("spawn-" + std::to_string(i));
      fs::create_directories(scratch);
      runs[i] = std::thread([&, i, scratch] {
        results[i] = spawn(KELP_CONVERTER_EXE, {i == 0 ? "1" : "0"},
                           {{"HOME", home().u8string()}, {"APPDATA", std::nullopt}},
                           root.u8string(), scratch.u8string());
      });
    }
    for (std::thread& t : runs) t.join();
    for (const spawn_result& r : results) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out + r.err, "");
    }
    const tree after = snapshot(home());
    EXPECT_TRUE(after == alone[0] || after == alone[1]);
  }
}

TEST_F(ConverterPromise, EveryNewFileIsOnTheDiskBeforeItTakesItsNameAndItsNameAfter) {
  // As the system sees it: the flushes themselves, which a test of the disk
  // interface alone cannot show.
  const fs::path strace = "/usr/bin/strace";
  // Under wine the path names the build machine's own strace, a POSIX program.
  if (!has_posix_permissions || !fs::exists(strace)) GTEST_SKIP() << "no strace here (POSIX only)";
  write_old_config();
  const fs::path trace = root / "trace";
  spawn_result r =
      run(strace.u8string(),
          {"-f", "-y", "-qq", "-s", "4096", "-o", trace.u8string(), "-e",
           "trace=fsync,fdatasync,rename,renameat,renameat2,openat", KELP_CONVERTER_EXE, "1"},
          // A leak check cannot run under ptrace: the sanitized build would abort.
          {{"HOME", home().u8string()}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::regex flush(R"re((?:fsync|fdatasync)\(\d+<([^>]*)>\) += 0)re");
  const std::regex rename(
      R"re(rename(?:at2?)?\((?:[^,"]*, )?"([^"]*)", (?:[^,"]*, )?"([^"]*)".*\) += 0)re");
  std::istringstream lines(read_file(trace));
  std::set<std::string> flushed;
  std::map<std::string, size_t> last_named;  // a directory, and the line of its last new name
  std::map<std::string, size_t> last_flushed;
  const std::regex create(R"re(openat\([^,]*, "([^"]*)", ([^,]*O_CREAT[^,]*), (0[0-7]+)\))re");
  size_t named = 0, number = 0, records = 0;
  for (std::string line; std::getline(lines, line); ++number) {
    std::smatch m;
    if (std::regex_search(line, m, create)) {
      // What the converter makes is in the scratch tree; a coverage build's own data
      // files elsewhere are not its.
      if (m[1].str().rfind(root.string(), 0) != 0) continue;
      // Every file it makes is private from its first byte, and made exclusively; a
      // record is never made through a link.
      EXPECT_EQ(m[3].str(), "0600") << line;
      // The lock file alone is opened as it is, if there, for good.
      if (fs::path(m[1].str()).filename() != ".kelprc-converter.lock") {
        EXPECT_NE(m[2].str().find("O_EXCL"), std::string::npos) << line;
      }
      if (fs::path(m[1].str()).extension() == ".new") {
        ++records;
        EXPECT_NE(m[2].str().find("O_NOFOLLOW"), std::string::npos) << line;
      }
    } else if (std::regex_search(line, m, flush)) {
      // Each file and each directory flushed once: a second flush protects nothing.
      EXPECT_EQ(flushed.count(m[1]), 0u) << "flushed twice: " << line;
      flushed.insert(m[1]);
      last_flushed[m[1]] = number;
    } else if (std::regex_search(line, m, rename)) {
      const fs::path from = m[1].str(), to = m[2].str();
      // A new file from its temporary name, or a record from its fresh one; not a backup.
      const std::string name = from.filename().string();
      if (name.find(".tmp-") == std::string::npos && from.extension() != ".new") continue;
      ++named;
      EXPECT_EQ(flushed.count(from.string()), 1u) << "named unflushed: " << line;
      last_named[to.parent_path().string()] = number;
    }
  }
  EXPECT_GE(named, 4u) << "the new kelprc, kelpinfo and schemes, and the records";
  // Each record written once: the intent with every temporary name, the journal and
  // the record of the last conversion.
  EXPECT_EQ(records, 3u);
  for (const auto& [dir, at] : last_named)
    EXPECT_GT(last_flushed[dir], at) << "no flush of " << dir << " after its last new name";
}
