// The real converter on what users and installers really have: old files it may
// not read, things at old names that are no files, private permissions, root acting
// for a user, a startup file far larger than memory.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "tests/e2e_test_support.h"

namespace {

using namespace std::chrono_literals;

class UserFiles : public e2e_test {
 public:
  void SetUp() override {
    e2e_test::SetUp();
    home = root / "home";
  }
  fs::path config() { return home / ".kelp"; }

  void write_old_config() {
    write_file(config() / "kelprc", read_testdata("rich/kelprc"));
    write_file(config() / "kelpinfo", "SAVE_LOCATION=0\nBOOKMARKS=a=/x=y\n");
    write_file(config() / "startup", read_testdata("rich/startup"));
    write_file(config() / "colorschemes", "COLORSCHEME=Dark\nCOLORSCHEME=Light\n");
  }

  // A home in a fresh directory open to every user (as the scratch directory is), so
  // that a run acting as another user can reach it; given to `owner` when one is named.
  void home_outside(std::optional<std::pair<unsigned, unsigned>> owner) {
    outside = root / "outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::permissions(root, fs::perms(0755));
    fs::permissions(outside, fs::perms(0755));
    home = outside / "home";
    write_old_config();
    if (!owner) return;
    for (const fs::path& p : {home, config()}) set_owner(p.u8string(), owner->first, owner->second);
    for (const auto& entry : fs::directory_iterator(config()))
      set_owner(entry.path().u8string(), owner->first, owner->second);
  }

  // A run that must end promptly: a run that blocks (on a FIFO, say) fails here.
  spawn_result convert(const std::vector<std::string>& args, const spawn_limits& limits = {}) {
    auto program =
        start(KELP_CONVERTER_EXE, args, {{"HOME", home.u8string()}, {"APPDATA", std::nullopt}},
              root.u8string(), (root / "spawn").u8string(), limits);
    std::optional<spawn_result> r = program->wait_for(20s);
    if (!r) {
      program->kill();
      ADD_FAILURE() << "the run did not end";
      return program->wait();
    }
    return *r;
  }
  std::string config_path(const std::string& name) {
    return native_path(home.u8string() + "/.kelp/" + name);
  }

  fs::path home;
  fs::path outside;
};

const char* const old_names[] = {"kelprc", "kelpinfo", "startup", "colorschemes"};

}  // namespace

TEST_F(UserFiles, AnOldFileThatIsNoFileIsAReadErrorAndNeverOpened) {
  if (!make_fifo((root / "probe").u8string()))
    GTEST_SKIP() << "no FIFOs, sockets or device links here";
  const struct {
    const char* what;
    std::function<bool(const fs::path&)> make;
    bool read_error;
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { return make_fifo(p.u8string()); }, true},
      {"a socket", [](const fs::path& p) { return make_socket(p.u8string()); }, true},
      {"a link to /dev/zero",
       [](const fs::path& p) { return fs::create_symlink("/dev/zero", p), true; }, true},
      {"a link to /dev/null",
       [](const fs::path& p) { return fs::create_symlink("/dev/null", p), true; }, true},
      {"a directory", [](const fs::path& p) { return fs::create_directory(p); }, false},
      {"a dangling link", [](const fs::path& p) { return fs::create_symlink("nowhere", p), true; },
       false},
  };
  for (const auto& c : cases) {
    for (const char* name : old_names) {
      SCOPED_TRACE(std::string(name) + " is " + c.what);
      fs::remove_all(home);
      write_old_config();
      fs::remove(config() / name);
      ASSERT_TRUE(c.make(config() / name));
      const tree before = snapshot(home);
      const spawn_result r = convert({"1"});
      if (c.read_error) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Can't read file \"" + config_path(name) + "\"\n");
        EXPECT_EQ(snapshot(home), before);
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

TEST_F(UserFiles, SomethingElseAtARecordsNameIsNeverFollowedNorWaitedOn) {
  if (!make_fifo((root / "probe").u8string())) GTEST_SKIP() << "no FIFOs or links here";
  // A link to a file outside, a FIFO: the run stops at once, writes nothing through
  // it, and changes nothing.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a link", [this](const fs::path& p) { fs::create_symlink(root / "elsewhere", p); }},
      {"a FIFO", [](const fs::path& p) { make_fifo(p.u8string()); }},
  };
  for (const auto& c : cases) {
    for (const char* name : {".kelprc-converter.journal", ".kelprc-converter.intent",
                             ".kelprc-converter.journal.new", ".kelprc-converter.intent.new"}) {
      SCOPED_TRACE(std::string(c.what) + " at " + name);
      fs::remove_all(home);
      write_old_config();
      write_file(root / "elsewhere", "kelprc-converter intent 1\npid 1\nend\n");
      c.make(config() / name);
      const tree before = snapshot(home);
      const spawn_result r = convert({"1"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "Can't read file \"" + config_path(name) + "\"\n");
      EXPECT_EQ(snapshot(home), before);
      EXPECT_EQ(read_file(root / "elsewhere"), "kelprc-converter intent 1\npid 1\nend\n");
    }
  }
}

TEST_F(UserFiles, TheLockIsAFileOfItsOwnLeftEmptyAndPrivateAndNeverFollowed) {
  if (!has_posix_permissions) GTEST_SKIP() << "Windows locks with a file removed on close";
  const fs::path lock = config() / ".kelprc-converter.lock";
  write_old_config();
  ASSERT_EQ(convert({"1"}).status, 0);
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
  EXPECT_EQ(static_cast<unsigned>(fs::status(lock).permissions()) & 07777, 0600u);
  EXPECT_EQ(fs::file_size(lock), 0u);
  // A run on what it converted, and a check of it, change nothing: the lock file is
  // no change.
  const tree converted = snapshot(home);
  EXPECT_EQ(convert({"--check", "1"}).status, 0);
  fs::remove(lock);
  EXPECT_EQ(convert({"--check", "1"}).status, 0);
  EXPECT_EQ(convert({"1"}).status, 0);
  EXPECT_EQ(snapshot(home), converted);
  // A link at its name is no lock: the run stops, and nothing is made through it.
  fs::remove(lock);
  write_file(root / "elsewhere", "");
  fs::create_symlink(root / "elsewhere", lock);
  const spawn_result r = convert({"1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't lock configuration directory \"" + config().u8string() + "\"\n");
  EXPECT_EQ(snapshot(home), converted);
  EXPECT_EQ(fs::file_size(root / "elsewhere"), 0u);
  // Nor a FIFO, which is never waited on.
  fs::remove(lock);
  ASSERT_TRUE(make_fifo(lock.u8string()));
  const spawn_result fifo = convert({"1"});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.err, r.err);
}

TEST_F(UserFiles, AnOldFileThatCannotBeOpenedIsAReadError) {
  const auto nobody = unprivileged_user();
  if (!nobody)
    GTEST_SKIP() << "needs root and an unprivileged user: to root a mode-000 file is readable";
  for (const char* name : old_names) {
    SCOPED_TRACE(name);
    home_outside(nobody);
    fs::permissions(config() / name, fs::perms::none);
    const tree before = snapshot(home);
    // As root on a tree that is nobody's, the run acts as nobody.
    const spawn_result r = convert({"1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Can't read file \"" + config_path(name) + "\"\n");
    EXPECT_EQ(snapshot(home), before);
  }
}

TEST_F(UserFiles, AnOldFileTheSystemWillNotTellOfIsAReadErrorNotAMissingFile) {
  const auto nobody = unprivileged_user();
  if (!nobody)
    GTEST_SKIP() << "needs root and an unprivileged user: root may look into any directory";
  // The configuration directory may be listed, or not even that, but not searched:
  // the names in it get no answer (EACCES), so anything may be there. Not even its
  // lock can be had (the run never goes on unlocked); a preview says the same.
  for (unsigned mode : {0600u, 0000u}) {
    for (const char* option : {"", "--dry-run"}) {
      SCOPED_TRACE(std::to_string(mode) + " " + option);
      home_outside(nobody);
      fs::permissions(config(), fs::perms(mode));
      const spawn_result r =
          convert(*option ? std::vector<std::string>{option, "1"} : std::vector<std::string>{"1"});
      fs::permissions(config(), fs::perms(0755));
      const tree after = snapshot(home);
      home_outside(nobody);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "Can't lock configuration directory \"" + config().u8string() + "\"\n");
      EXPECT_EQ(after, snapshot(home));
    }
  }
}

TEST_F(UserFiles, NewFilesKeepTheirPredecessorsPermissions) {
  if (!has_posix_permissions) GTEST_SKIP() << "new files on Windows take their folder's ACL";
  const auto mode_of = [](const fs::path& p) {
    return static_cast<unsigned>(fs::status(p).permissions()) & 07777;
  };
  // The group one the user belongs to: as root, any; else the user's own.
  const auto nobody = unprivileged_user();
  for (unsigned mode : {0600u, 0640u, 02640u}) {
    SCOPED_TRACE(std::to_string(mode));
    fs::remove_all(home);
    write_old_config();
    for (const char* name : {"kelprc", "kelpinfo", "colorschemes"}) {
      if (nobody)
        set_owner((config() / name).u8string(), owner_of(config().u8string()).first,
                  nobody->second);
      fs::permissions(config() / name, fs::perms(mode));
    }
    ASSERT_EQ(convert({"1"}).status, 0);
    for (const char* name : {"kelprc", "kelpinfo", "colors/Dark", "colors/Light"}) {
      EXPECT_EQ(mode_of(config() / name), mode) << name;
      if (nobody) {
        EXPECT_EQ(owner_of((config() / name).u8string()).second, nobody->second) << name;
      }
    }
  }
  // A given output keeps its own bits; a new one takes the old file's.
  fs::remove_all(home);
  write_old_config();
  fs::permissions(config() / "kelpinfo", fs::perms(0600));
  write_file(root / "out" / "rc", "an earlier output\n");
  fs::permissions(root / "out" / "rc", fs::perms(0604));
  ASSERT_EQ(
      convert({"1", (root / "out" / "rc").u8string(), (root / "out" / "info").u8string()}).status,
      0);
  EXPECT_EQ(mode_of(root / "out" / "rc"), 0604u);
  EXPECT_EQ(mode_of(root / "out" / "info"), 0600u);
}

// Where no file comes before it, a new file gets what any new file of the user's
// gets, 0666 less the umask, and a new directory 0777 less the umask; a scheme file's
// predecessor is colorschemes.
TEST_F(UserFiles, WithoutAPredecessorNewFilesAndDirectoriesFollowTheUmask) {
  if (!has_posix_permissions) GTEST_SKIP() << "new files on Windows take their folder's ACL";
  const auto mode_of = [](const fs::path& p) {
    return static_cast<unsigned>(fs::status(p).permissions()) & 07777;
  };
  const auto convert_under_umask = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "umask 021 && exec \"$0\" \"$@\"", KELP_CONVERTER_EXE});
    return run("/bin/sh", args, {{"HOME", home.u8string()}});
  };
  write_old_config();
  fs::remove(config() / "kelpinfo");
  fs::permissions(config() / "kelprc", fs::perms(0600));
  fs::permissions(config() / "colorschemes", fs::perms(0604));
  // An edited scheme file, so that colors.bak/ is made for its backup.
  // The scheme file it replaces is its predecessor.
  write_file(config() / "colors" / "Dark", "edited by hand\n");
  fs::permissions(config() / "colors" / "Dark", fs::perms(0620));
  ASSERT_EQ(convert_under_umask({"1"}).status, 0);
  EXPECT_EQ(mode_of(config() / "kelprc"), 0600u);
  EXPECT_EQ(mode_of(config() / "kelpinfo"), 0646u);
  EXPECT_EQ(mode_of(config() / "colors" / "Light"), 0604u);
  EXPECT_EQ(mode_of(config() / "colors" / "Dark"), 0620u);
  ASSERT_TRUE(fs::exists(config() / "colors.bak" / "Dark.bak"));
  EXPECT_EQ(mode_of(config() / "colors.bak"), 0756u);
  // colors/ made by the run.
  fs::remove_all(home);
  write_old_config();
  fs::remove(config() / "kelpinfo");
  const fs::path out = root / "out";
  fs::create_directories(out);
  ASSERT_EQ(convert_under_umask({"0", (out / "rc").u8string(), (out / "info").u8string()}).status,
            0);
  EXPECT_EQ(mode_of(config() / "colors"), 0756u);
  EXPECT_EQ(mode_of(out / "info"), 0646u);
}

TEST_F(UserFiles, AnOldFileBehindALinkGivesItsPermissionsToItsSuccessor) {
  if (!has_posix_permissions) GTEST_SKIP() << "new files on Windows take their folder's ACL";
  // Old files kept elsewhere (a dotfiles folder) and linked in: the file the link
  // leads to is the model, not the link's own bits.
  write_old_config();
  for (const char* name : {"kelprc", "kelpinfo"}) {
    const fs::path kept = root / "dotfiles" / name;
    write_file(kept, read_file(config() / name));
    fs::permissions(kept, fs::perms(0600));
    fs::remove(config() / name);
    fs::create_symlink(kept, config() / name);
  }
  ASSERT_EQ(convert({"1"}).status, 0);
  for (const char* name : {"kelprc", "kelpinfo"}) {
    EXPECT_FALSE(fs::is_symlink(config() / name)) << name;
    EXPECT_EQ(static_cast<unsigned>(fs::status(config() / name).permissions()) & 07777, 0600u)
        << name;
  }
}

TEST_F(UserFiles, RootActsAsTheOwnerOfTheConfiguration) {
  const auto nobody = unprivileged_user();
  if (!nobody) GTEST_SKIP() << "needs root and an unprivileged user (POSIX only)";
  const struct {
    const char* what;
    const char* mode;
    std::function<void(UserFiles&)> plant;
    std::function<std::string(UserFiles&)> message;
    int status;
  } cases[] = {
      {"startup linked to a secret", "1",
       [](UserFiles& t) {
         fs::remove(t.config() / "startup");
         fs::create_symlink(t.outside / "secret", t.config() / "startup");
       },
       [](UserFiles& t) { return "Can't read file \"" + t.config_path("startup") + "\"\n"; }, 1},
      {"colors/Dark linked to a file outside", "1",
       [](UserFiles& t) {
         fs::create_directories(t.config() / "colors");
         set_owner((t.config() / "colors").u8string(), 65534, 65534);
         fs::create_symlink(t.outside / "secret", t.config() / "colors" / "Dark");
       },
       [](UserFiles& t) {
         return "Can't create color scheme file at \"" + t.config_path("colors") + "/Dark\"\n";
       },
       0},
      {"colors linked to a directory outside", "2",
       [](UserFiles& t) { fs::create_directory_symlink(t.outside / "dir", t.config() / "colors"); },
       [](UserFiles& t) {
         return "Can't create color scheme file at \"" + t.config_path("colors") +
                "/Dark\"\nCan't create color scheme file at \"" + t.config_path("colors") +
                "/Light\"\n";
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    home_outside(nobody);
    write_file(outside / "secret", "root's secret\n");
    fs::permissions(outside / "secret", fs::perms(0600));
    fs::create_directories(outside / "dir");
    c.plant(*this);
    const tree outside_before = snapshot(outside / "dir");
    const spawn_result r = convert({c.mode});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message(*this));
    EXPECT_EQ(read_file(outside / "secret"), "root's secret\n");
    EXPECT_EQ(snapshot(outside / "dir"), outside_before);
    if (c.status == 0 && std::string(c.mode) != "2") {  // a conversion took place
      EXPECT_EQ(owner_of((config() / "kelprc").u8string()), *nobody);
      EXPECT_EQ(read_file(config() / "kelprc").find("root's secret"), std::string::npos);
    }
  }
}

TEST_F(UserFiles, RootRefusesAUsersLinkToSomeoneElsesDirectory) {
  const auto nobody = unprivileged_user();
  if (!nobody) GTEST_SKIP() << "needs root and an unprivileged user (POSIX only)";
  // Another user's ~/.kelp links to a directory of root's: as whom would the run act?
  home_outside(nobody);
  const fs::path roots = outside / "roots";
  fs::rename(config(), roots);
  for (const auto& entry : fs::directory_iterator(roots)) set_owner(entry.path().u8string(), 0, 0);
  set_owner(roots.u8string(), 0, 0);
  fs::create_directory_symlink(roots, config());
  ASSERT_TRUE(set_link_owner(config().u8string(), nobody->first, nobody->second));
  const tree before = snapshot(roots);
  const spawn_result r = convert({"1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't act as the owner of \"" + config().u8string() + "\"\n");
  EXPECT_EQ(snapshot(roots), before);
  EXPECT_EQ(owner_of(roots.u8string()), (std::pair<unsigned, unsigned>(0, 0)));
}

TEST_F(UserFiles, RootTakesTheOwnersOwnGroupNotTheDirectorysGroup) {
  const auto nobody = unprivileged_user();
  if (!nobody) GTEST_SKIP() << "needs root and an unprivileged user (POSIX only)";
  // The directory's group is one the owner is no member of: the run acts as the
  // owner would, with the owner's primary group.
  home_outside(nobody);
  const unsigned other_group = nobody->second == 1 ? 2 : 1;
  ASSERT_TRUE(set_owner(config().u8string(), nobody->first, other_group));
  const spawn_result r = convert({"1"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"colors", "kelprc", "kelpinfo", "colors/Dark"})
    EXPECT_EQ(owner_of((config() / name).u8string()), *nobody) << name;
}

TEST_F(UserFiles, AStartupFarLargerThanMemoryIsCopiedWhole) {
  if (KELP_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
  if (!can_limit_processes) GTEST_SKIP() << "no memory limit for a child here";
  write_old_config();
  // Sparse: 160 MB of zeros that cost the disk nothing, under a 64 MB limit.
  const std::uintmax_t size = 160ull << 20;
  { std::ofstream(config() / "startup", std::ios::binary) << "set sort=+name\n"; }
  fs::resize_file(config() / "startup", size);
  const spawn_result r = convert({"1"}, {std::nullopt, 64ul << 20});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(fs::file_size(config() / "kelprc"), size);
}

TEST_F(UserFiles, ReadOnlyOutputsAreRefusedAndLeftAsTheyAre) {
  if (unprivileged_user()) GTEST_SKIP() << "run as root on POSIX, which may write a read-only file";
  write_old_config();
  write_file(root / "out" / "rc", "an earlier output\n");
  write_file(config() / "colors" / "Dark", "an earlier scheme\n");
  const auto read_only = [](const fs::path& p) {
    // On Windows: the read-only attribute.
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  };
  read_only(root / "out" / "rc");
  read_only(config() / "colors" / "Dark");
  const tree before = snapshot(root / "out"), home_before = snapshot(home);
  const std::string rc = native_path((root / "out" / "rc").u8string());
  spawn_result r = convert({"1", rc, native_path((root / "out" / "info").u8string())});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            redirected_message("Can't open configuration file \"" + rc + "\" for writing\n"));
  EXPECT_EQ(snapshot(root / "out"), before);
  EXPECT_EQ(snapshot(home), home_before);
  // A read-only scheme file is refused and skipped, and stays.
  r = convert({"2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, redirected_message("Can't create color scheme file at \"" +
                                      config_path("colors") + "/Dark\"\n"));
  EXPECT_EQ(read_file(config() / "colors" / "Dark"), "an earlier scheme\n");
  fs::permissions(root / "out" / "rc", fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(config() / "colors" / "Dark", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(UserFiles, AnOutputNamingAnOldFileInAnotherCase) {
  // On Windows KELPRC is the old kelprc, as the system itself takes it; elsewhere it
  // is a file of its own beside it.
  write_old_config();
  const std::string upper = config_path("KELPRC");
  ASSERT_EQ(convert({"1", upper, native_path((root / "info").u8string())}).status, 0);
  const tree after = snapshot(home);
  EXPECT_EQ(read_file(config() / "kelprc.bak"), read_testdata("rich/kelprc"));
  if (text_files_use_crlf) {
    EXPECT_EQ(after.count(".kelp/KELPRC"), 0u);
    EXPECT_EQ(after.at(".kelp/kelprc").rfind("\" vim: filetype=kelp :", 0), 0u);
  } else {
    EXPECT_EQ(after.count(".kelp/kelprc"), 0u);
    EXPECT_EQ(after.at(".kelp/KELPRC").rfind("\" vim: filetype=kelp :", 0), 0u);
  }
}

// Places the user may not write, and a name the file system cannot hold: the
// preview says what the run then does (the same actions, message and status), and
// --check is 0 exactly when the run changes nothing.
TEST_F(UserFiles, APreviewForeseesWhatTheDiskWillRefuse) {
  const auto nobody = unprivileged_user();
  if (!nobody) GTEST_SKIP() << "needs root and an unprivileged user: root may write anywhere";
  const auto converted = [&](UserFiles& t) {
    ASSERT_EQ(t.convert({"1"}).status, 0);  // as the configuration's owner
  };
  const struct {
    const char* name;
    std::string mode;
    std::function<void(UserFiles&)> lay_out;
  } cases[] = {
      {"a configuration directory it may not write", "1",
       [](UserFiles& t) { fs::permissions(t.config(), fs::perms(0555)); }},
      {"a colors directory it may not write", "1",
       [&](UserFiles& t) {
         converted(t);
         fs::remove(t.config() / "colors" / "Dark");
         fs::permissions(t.config() / "colors", fs::perms(0555));
       }},
      {"a restore out of a colors directory it may not write", "--restore",
       [&](UserFiles& t) {
         converted(t);
         fs::permissions(t.config() / "colors", fs::perms(0555));
       }},
      {"a scheme file it may not write", "2",
       [&](UserFiles& t) {
         converted(t);
         fs::permissions(t.config() / "colors" / "Dark", fs::perms(0444));
       }},
      {"a scheme name longer than a name may be", "1",
       [](UserFiles& t) {
         write_file(t.config() / "colorschemes",
                    "COLORSCHEME=" + std::string(256, 'n') + "\nCOLORSCHEME=Light\n");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home_outside(nobody);
    c.lay_out(*this);
    const tree before = snapshot(home);
    const spawn_result preview = convert({"--dry-run", "--verbose", c.mode});
    const spawn_result check = convert({"--check", c.mode});
    EXPECT_EQ(snapshot(home), before);
    const spawn_result done = convert({"--verbose", c.mode});
    EXPECT_EQ(preview.status, done.status);
    EXPECT_EQ(preview.err, done.err);
    EXPECT_EQ(preview_in_the_past(preview.out), done.out);
    if (done.status == 1)
      EXPECT_EQ(check.status, 1);
    else
      EXPECT_EQ(check.status, snapshot(home) == before ? 0 : 2);
    for (const fs::path& p : {config(), config() / "colors"})
      if (fs::exists(p)) fs::permissions(p, fs::perms(0755));
  }
}

// A scheme name as long as a name may be: its file converts, and a restore sets it
// aside under a name cut short to fit (NAME.converted is past the limit); the
// preview says that very move, and the restore then does it.
TEST_F(UserFiles, ARestoreSetsALongestNameAsideCutShort) {
  write_old_config();
  const std::string name(250, 'n');
  write_file(config() / "colorschemes", "COLORSCHEME=" + name + "\n");
  ASSERT_EQ(convert({"1"}).status, 0);
  ASSERT_TRUE(fs::exists(config() / "colors" / name));
  const spawn_result preview = convert({"--dry-run", "--restore"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  const spawn_result restored = convert({"--restore"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.err, "");
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(config() / "colors.bak"))
    aside.push_back(entry.path().filename().u8string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].rfind(std::string(200, 'n'), 0), 0u);
  EXPECT_EQ(aside[0].substr(aside[0].size() - 10), ".converted");
  EXPECT_LE(aside[0].size(), 255u);
  EXPECT_NE(preview.out.find(aside[0]), std::string::npos) << preview.out;
  EXPECT_FALSE(fs::exists(config() / "colors"));
  EXPECT_EQ(read_file(config() / "kelprc"), read_testdata("rich/kelprc"));
}
