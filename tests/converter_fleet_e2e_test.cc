// The converter as installers and engines run it: directories named on the command
// line, one JSON result, and the statuses a program decides on. Every JSON printed
// here is kept for the schema's check (json_results).
#include "tests/converter_fleet_e2e_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "platform/real_disk.h"
#include "tests/e2e_test_support.h"

using namespace std::chrono_literals;

// A table of directories, each in its own state, converted in one command: each gets
// its own result; one failing never stops or touches the others; the overall status
// is the worst; a second command over the same finds nothing to do.
TEST_F(ConverterFleet, EachDirectoryIsARunOfItsOwn) {
  fs::create_directories(root / "users");
  const struct {
    const char* name;
    std::function<void(ConverterFleet&, const fs::path&)> lay_out;
    const char *first, *check, *second;  // the results: run, then --check, then run again
  } cases[] = {
      {"absent", [](ConverterFleet&, const fs::path&) {}, "absent", "absent", "absent"},
      {"a file", [](ConverterFleet&, const fs::path& d) { write_file(d, "x\n"); }, "failed",
       "would_fail", "failed"},
      {"a missing parent", [](ConverterFleet&, const fs::path&) {}, "failed", "would_fail",
       "failed"},
      {"empty", [](ConverterFleet&, const fs::path& d) { fs::create_directories(d); }, "converted",
       "unchanged", "unchanged"},
      {"unconverted", [](ConverterFleet& t, const fs::path& d) { t.sample_in(d); }, "converted",
       "unchanged", "unchanged"},
      {"an old kelprc that is no old configuration (UTF-16)",
       [](ConverterFleet& t, const fs::path& d) {
         t.sample_in(d);
         write_file(d / "kelprc", std::string("\xFF\xFEV\0I\0\n\0", 8));
       },
       "failed", "would_fail", "failed"},
  };
  std::vector<fs::path> dirs;
  for (const auto& c : cases) {
    const fs::path d =
        std::string(c.name) == "a missing parent" ? dir("gone") / "kelp" : dir(c.name);
    c.lay_out(*this, d);
    dirs.push_back(d);
  }
  const tree failing_before = snapshot(dirs[5]);
  for (const char* operation : {"", "--check", "again"}) {
    SCOPED_TRACE(operation);
    std::vector<std::string> args = {"--json"};
    if (std::string(operation) == "--check") args.push_back("--check");
    for (const std::string& a : dirs_args(dirs)) args.push_back(a);
    args.push_back("1");
    const spawn_result r = convert(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(status_in(r.out), 1) << r.out;
    const std::vector<std::string> results = results_of(r.out);
    ASSERT_EQ(results.size(), std::size(cases)) << r.out;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const std::string want = std::string(operation).empty()        ? cases[i].first
                               : std::string(operation) == "--check" ? cases[i].check
                                                                     : cases[i].second;
      EXPECT_EQ(results[i], want) << cases[i].name;
    }
    // Each message names its directory.
    EXPECT_NE(r.err.find(dirs[1].u8string() + ": Can't find configuration directory \"" +
                         native_path(dirs[1].u8string()) + "\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(dirs[5].u8string() + ": Can't read file"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dirs[0])) << "an absent directory is not made";
  EXPECT_EQ(snapshot(dirs[5]), failing_before) << "a failed run changed its directory";
  EXPECT_TRUE(fs::exists(dirs[4] / "kelprc.bak"));
}

// The statuses an engine reads: --check says 2 where a run would change something;
// --detailed-exitcode makes a run and a --dry-run say so too; 0 where nothing is to
// do; and the JSON's "changed" agrees.
TEST_F(ConverterFleet, StatusesTellWhatChanged) {
  const fs::path d = dir("u");
  sample_in(d);
  const std::vector<std::string> named = dirs_args({d});
  const auto with = [&](std::vector<std::string> options, const char* mode) {
    options.insert(options.end(), named.begin(), named.end());
    options.push_back(mode);
    return options;
  };
  const tree before = snapshot(d);
  EXPECT_EQ(convert(with({"--json", "--check"}, "1")).status, 2);
  spawn_result r = convert(with({"--json", "--dry-run", "--detailed-exitcode"}, "1"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("\"diffs\": [{\"path\": "), std::string::npos) << r.out;
  EXPECT_EQ(snapshot(d), before);
  r = convert(with({"--json", "--detailed-exitcode"}, "1"));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(results_of(r.out), std::vector<std::string>{"converted"});
  EXPECT_NE(r.out.find("\"restore_command\": [{\"text\": \"kelprc-converter\"}, {\"text\": "
                       "\"--config-dir\"}, "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(convert(with({"--detailed-exitcode"}, "1")).status, 0);
  EXPECT_EQ(convert(with({"--json", "--check"}, "1")).status, 0);
  // A plain run is silent and says 0, changed or not.
  r = convert(with({}, "2"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  // The restore, and the restore once more: nothing to restore.
  std::vector<std::string> restore = {"--json", "--detailed-exitcode"};
  restore.insert(restore.end(), named.begin(), named.end());
  restore.push_back("--restore");
  r = convert(restore);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(results_of(r.out), std::vector<std::string>{"restored"});
  r = convert(restore);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(results_of(r.out), std::vector<std::string>{"nothing_to_restore"});
  const tree restored = snapshot(d);
  for (const auto& [path, bytes] : before)
    EXPECT_EQ(restored.count(path) ? restored.at(path) : "(gone)", bytes) << path;
}

// Another run holds the lock past the wait: busy, status 3, nothing changed, with
// or without JSON; a lock that cannot be had for another reason stays a failure.
TEST_F(ConverterFleet, ALockHeldPastTheWaitIsBusy) {
  const fs::path d = dir("u");
  sample_in(d);
  const tree before = snapshot(d);
  real_disk disk;
  disk_interface::lock_attempt held = disk.try_lock_directory(native_path(d.u8string()));
  ASSERT_EQ(held.status, lock_status::locked);
  std::vector<std::string> args = {"--lock-timeout", "1"};
  for (const std::string& a : dirs_args({d})) args.push_back(a);
  args.push_back("1");
  const auto started = std::chrono::steady_clock::now();
  spawn_result r = convert(args);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, redirected_message("Can't lock configuration directory \"" +
                                      native_path(d.u8string()) + "\": another run holds it\n"));
  args.insert(args.begin(), "--json");
  r = convert(args);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(results_of(r.out), std::vector<std::string>{"busy"});
  EXPECT_NE(r.out.find("\"kind\": \"lock\""), std::string::npos) << r.out;
  held.lock.reset();
  tree after = snapshot(d);
  after.erase(".kelprc-converter.lock");
  tree was = before;
  was.erase(".kelprc-converter.lock");
  EXPECT_EQ(after, was);
}

// A refused command line is a JSON result too, and the reason goes to standard
// error; output paths never go with named directories.
TEST_F(ConverterFleet, ARefusedCommandLineIsAJsonResultToo) {
  const spawn_result r = convert({"--json", "--config-dir", root.u8string(), "1", "rc", "info"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("{\"format_version\": \"1.0\"", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"failure\": {\"kind\": \"usage\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"directories\": []"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, redirected_message("kelprc-converter: output paths cannot go with "
                                      "--config-dir or --config-dirs-from\n"));
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "JSON lines end with LF on every platform";
}

// A list of directories from a file: UTF-8 with a byte-order mark, CRLF, empty lines
// and a relative name; NUL-separated; UTF-16 refused.
TEST_F(ConverterFleet, AListOfDirectoriesFromAFile) {
  for (const char* name : {"a", "b"}) fs::create_directories(dir(name));
  write_file(root / "list", "\xEF\xBB\xBF" + dir("a").u8string() + "\r\n\r\n\nusers/b\n");
  spawn_result r = convert({"--json", "--check", "--config-dirs-from", "list", "1"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(results_of(r.out), (std::vector<std::string>{"would_change", "would_change"}));
  EXPECT_NE(r.out.find("{\"text\": \"users/b\"}"), std::string::npos) << r.out;
  write_file(root / "list0",
             dir("a").u8string() + std::string(1, '\0') + "users/b" + std::string(1, '\0'));
  r = convert({"--json", "--check", "--null", "--config-dirs-from", "list0", "1"});
  EXPECT_EQ(results_of(r.out), (std::vector<std::string>{"would_change", "would_change"}));
  write_file(root / "list16", std::string("\xFF\xFE", 2) + std::string("a\0\n\0", 4));
  r = convert({"--json", "--config-dirs-from", "list16", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, redirected_message("Can't read file \"list16\"\n"));
  EXPECT_NE(r.out.find("\"failure\": {\"kind\": \"read\""), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir("a") / "kelprc"));
}

// On Windows a name may hold a UTF-16 surrogate without its partner: given on the
// command line, it comes out as its UTF-16 units (little-endian), in base64. (Wine
// keeps no such name on its disk: a directory of one cannot be made there, so the
// name goes only from the command line to the result.)
TEST_F(ConverterFleet, AWindowsNameThatIsNoUtf16TextIsGivenAsItsUnits) {
  if (has_posix_permissions) GTEST_SKIP() << "POSIX names are bytes: see the POSIX test";
  const std::string path = root.u8string() +
                           "\\a\xED\xA0\x80"
                           "b";
  const spawn_result r = convert({"--json", "--check", "--config-dir", path, "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(results_of(r.out), std::vector<std::string>{"absent"});
  std::string units;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path.compare(i, 3, "\xED\xA0\x80") == 0) {
      units += std::string("\x00\xD8", 2);
      i += 2;
      continue;
    }
    units += path[i];
    units += '\0';
  }
  const std::string encoded = base64_of(units);
  EXPECT_NE(r.out.find("\"path\": {\"bytes\": \"" + encoded + "\"}"), std::string::npos) << r.out;
}
