// The fleet's cases only POSIX shows: times, bytes that are no UTF-8 in a name, root
// acting for each user, a stop signal.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/real_disk.h"
#include "tests/converter_fleet_e2e_test.h"

using namespace std::chrono_literals;

namespace {

// Every entry's modification and change time, and its kind and bytes.
std::map<std::string, std::string> times_of(const fs::path& d) {
  std::map<std::string, std::string> times;
  const auto note = [&](const fs::path& p) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return;
    times[p.string()] =
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
        std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
  };
  note(d);
  for (const auto& e : fs::recursive_directory_iterator(d)) note(e.path());
  return times;
}

}  // namespace

// A preview of a directory without a lock file makes none: the directory stays byte
// for byte, and every modification and change time as it was.
TEST_F(ConverterFleet, APreviewWritesNothingNotEvenALockFile) {
  const fs::path d = dir("u");
  sample_in(d);
  const tree before = snapshot(d);
  const auto times = times_of(d);
  std::this_thread::sleep_for(20ms);  // a change would show in the times
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--check"}, {"--dry-run"}, {"--check", "--restore"}}) {
    std::vector<std::string> args = options;
    args.insert(args.begin(), "--json");
    for (const std::string& a : dirs_args({d})) args.push_back(a);
    if (args.back() != "--restore") args.push_back("1");
    const spawn_result r = convert(args);
    EXPECT_NE(r.status, 3) << r.err;
    EXPECT_EQ(snapshot(d), before);
    EXPECT_EQ(times_of(d), times);
  }
  // Where flock is refused (an NFS home without its lock daemon), with a lock file a
  // run left: the preview makes no owner file either.
  const fs::path shim = fs::u8path(KELP_FLOCK_REFUSED_SHIM);
  write_file(d / ".kelprc-converter.lock", "");
  const tree locked = snapshot(d);
  const auto locked_times = times_of(d);
  std::this_thread::sleep_for(20ms);
  std::vector<std::string> args = {"--json", "--check"};
  for (const std::string& a : dirs_args({d})) args.push_back(a);
  args.push_back("1");
  const spawn_result r = run(KELP_CONVERTER_EXE, args,
                             {{"LD_PRELOAD", shim.filename().u8string()},
                              {"LD_LIBRARY_PATH", shim.parent_path().u8string()},
                              {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  keep_json(r.out);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(snapshot(d), locked);
  EXPECT_EQ(times_of(d), locked_times);
}

// Names that are no UTF-8 come out as their bytes, in base64, and name the same
// directory again.
TEST_F(ConverterFleet, ANameThatIsNoUtf8IsGivenAsItsBytes) {
  const std::string name = "caf\xE9";  // Latin-1, as an old system named it
  const fs::path d = root / name;
  fs::create_directories(d);
  const spawn_result r = convert({"--json", "--check", "--config-dir", d.string(), "1"});
  EXPECT_EQ(r.status, 2) << r.err;
  // base64 of the path's bytes, as the test's own encoder gives it.
  const std::string bytes = d.string();
  const std::string encoded = base64_of(bytes);
  EXPECT_NE(r.out.find("\"path\": {\"bytes\": \"" + encoded + "\"}"), std::string::npos) << r.out;
}

// As root, each directory of another user's is converted by a child acting as that
// user: the new files are theirs, and one directory's owner is never another's.
TEST_F(ConverterFleet, RootConvertsEachUsersDirectoryAsThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  fs::permissions(root, fs::perms(0755));
  std::vector<fs::path> dirs;
  for (unsigned uid : {4201u, 4202u}) {
    const fs::path d = dir(std::to_string(uid));
    sample_in(d);
    fs::permissions(root / "users", fs::perms(0755));
    for (const auto& e : fs::recursive_directory_iterator(d))
      ASSERT_EQ(lchown(e.path().c_str(), uid, uid), 0);
    ASSERT_EQ(lchown(d.c_str(), uid, uid), 0);
    dirs.push_back(d);
  }
  std::vector<std::string> args = {"--json"};
  for (const std::string& a : dirs_args(dirs)) args.push_back(a);
  args.push_back("1");
  const spawn_result r = convert(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(results_of(r.out), (std::vector<std::string>{"converted", "converted"}));
  for (size_t i = 0; i < dirs.size(); ++i) {
    struct stat st;
    for (const char* name : {"kelprc", "kelpinfo", "colors", ".kelprc-converter.lock"}) {
      ASSERT_EQ(lstat((dirs[i] / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_uid, 4201u + i) << dirs[i] / name;
    }
  }
}

// A stop asked for while one directory waits for its lock ends that one as a single
// run would and skips the rest: status 1.
TEST_F(ConverterFleet, AStopEndsTheCurrentDirectoryAndSkipsTheRest) {
  if (!can_interrupt) GTEST_SKIP() << "no console signals to send here";
  for (const char* name : {"a", "b", "c"}) sample_in(dir(name));
  real_disk disk;
  disk_interface::lock_attempt held = disk.try_lock_directory(dir("b").string());
  ASSERT_EQ(held.status, lock_status::locked);
  std::vector<std::string> args = {"--json", "--lock-timeout", "20"};
  for (const std::string& a : dirs_args({dir("a"), dir("b"), dir("c")})) args.push_back(a);
  args.push_back("1");
  auto program = start(KELP_CONVERTER_EXE, args, {}, root.u8string(), (root / "spawn").u8string());
  std::this_thread::sleep_for(1500ms);
  program->interrupt();
  const spawn_result r = program->wait();
  keep_json(r.out);
  EXPECT_EQ(r.status, interrupted_status);
  EXPECT_EQ(results_of(r.out), (std::vector<std::string>{"converted", "failed", "skipped"}))
      << r.out;
  EXPECT_FALSE(fs::exists(dir("c") / "kelprc.bak"));
}
