// One contract, asked of the in-memory disk, of the real one (natively and under
// wine) and of the overlay over each (the disk a preview runs on): the answers to the
// same questions must be the same, so that what the tests show on the one holds on
// the others, and a preview does what the run does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/native_path.h"
#include "platform/overlay_disk.h"
#include "platform/real_disk.h"
#include "platform/testing/memory_disk.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A disk and the means to lay out a scratch tree on it, below root().
struct disk_under_test {
  virtual ~disk_under_test() = default;
  virtual disk_interface& disk() = 0;
  virtual std::string root() = 0;
  virtual void add_file(const std::string& path, const std::string& content) = 0;
  virtual void add_directory(const std::string& path) = 0;
  virtual void make_read_only(const std::string& path) = 0;
  virtual void make_writable(const std::string& path) = 0;
  // False where this disk cannot have links.
  virtual bool add_link(const std::string& path, const std::string& target) = 0;
};

struct in_memory : disk_under_test {
  in_memory() { memory.add_directory("/r"); }
  disk_interface& disk() override { return memory; }
  std::string root() override { return "/r"; }
  void add_file(const std::string& path, const std::string& content) override {
    memory.add_file(path, content);
  }
  void add_directory(const std::string& path) override { memory.add_directory(path); }
  void make_read_only(const std::string& path) override { memory.entries[path].read_only = true; }
  void make_writable(const std::string& path) override { memory.entries[path].read_only = false; }
  bool add_link(const std::string& path, const std::string& target) override {
    memory.add_link(path, target);
    return true;
  }
  memory_disk memory;
};

struct on_the_real_disk : disk_under_test {
  on_the_real_disk() : dir(scratch.path()) {}
  disk_interface& disk() override { return real; }
  std::string root() override { return dir.u8string(); }
  void add_file(const std::string& path, const std::string& content) override {
    std::ofstream(fs::u8path(path), std::ios::binary) << content;
  }
  void add_directory(const std::string& path) override { fs::create_directories(fs::u8path(path)); }
  void make_read_only(const std::string& path) override {
    // On Windows this sets the read-only attribute.
    fs::permissions(fs::u8path(path),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  void make_writable(const std::string& path) override {
    fs::permissions(fs::u8path(path), fs::perms::owner_write, fs::perm_options::add);
  }
  bool add_link(const std::string& path, const std::string& target) override {
    std::error_code error;
    fs::create_symlink(target, fs::u8path(path), error);
    // Wine's link call reports success and makes nothing.
    return !error && fs::is_symlink(fs::symlink_status(fs::u8path(path)));
  }
  scratch_dir scratch;
  fs::path dir;
  real_disk real;
};

// Another disk with an overlay on it: the tree is laid out below, and every question
// and change goes to the overlay.
struct overlay_on : disk_under_test {
  explicit overlay_on(disk_under_test* below) : below_(below), overlay(below->disk()) {}
  disk_interface& disk() override { return overlay; }
  std::string root() override { return below_->root(); }
  void add_file(const std::string& path, const std::string& content) override {
    below_->add_file(path, content);
  }
  void add_directory(const std::string& path) override { below_->add_directory(path); }
  void make_read_only(const std::string& path) override { below_->make_read_only(path); }
  void make_writable(const std::string& path) override { below_->make_writable(path); }
  bool add_link(const std::string& path, const std::string& target) override {
    return below_->add_link(path, target);
  }
  std::unique_ptr<disk_under_test> below_;
  overlay_disk overlay;
};

class DiskContract : public ::testing::TestWithParam<std::function<disk_under_test*()>> {
 protected:
  void SetUp() override {
    under_test.reset(GetParam()());
    r = under_test->root();
  }
  disk_interface& disk() { return under_test->disk(); }
  std::string at(const std::string& name) { return r + "/" + name; }
  std::unique_ptr<disk_under_test> under_test;
  std::string r;
};

}  // namespace

TEST_P(DiskContract, KindsAndWritability) {
  under_test->add_file(at("file"), "x");
  under_test->add_directory(at("dir"));
  under_test->add_file(at("locked"), "x");
  under_test->make_read_only(at("locked"));
  const struct {
    std::string name;
    file_kind kind;
  } cases[] = {
      {"file", file_kind::regular},          {"locked", file_kind::regular},
      {"dir", file_kind::directory},         {"missing", file_kind::missing},
      {"missing/below", file_kind::missing},
  };
  for (const auto& c : cases) {
    for (bool follow : {true, false}) {
      SCOPED_TRACE(c.name + (follow ? " followed" : " itself"));
      EXPECT_EQ(disk().stat(at(c.name), follow).kind, c.kind);
    }
  }
  // Writable never says yes to a file this user may not open for writing. Root may
  // open anything on POSIX, whatever the bits say, and so may wine run as root,
  // while its read-only attribute still says no: the answer may be no where the
  // open would go through, never the other way.
  EXPECT_FALSE(disk().writable(at("missing")));
  for (const char* name : {"file", "locked"}) {
    const bool writable = disk().writable(at(name));
    EXPECT_TRUE(!writable || disk().open_write(at(name)) != nullptr) << name;
  }
  EXPECT_TRUE(disk().writable(at("file")));
}

// A directory this user may not write: a name is made, moved or removed in it
// exactly when the disk says it is writable (root on POSIX may, and on Windows the
// read-only attribute guards no directory), so that a preview refuses what the run
// would be refused.
TEST_P(DiskContract, ADirectoryThatIsNotWritableKeepsItsNames) {
  under_test->add_directory(at("shut"));
  for (const char* name : {"shut/inside", "shut/taken", "shut/replacing"})
    under_test->add_file(at(name), "x");
  under_test->add_file(at("outside"), "y");
  under_test->make_read_only(at("shut"));
  const bool writable = disk().writable(at("shut"));
  EXPECT_EQ(disk().create_new(at("shut/new"), "").file != nullptr, writable);
  EXPECT_EQ(disk().move_no_replace(at("outside"), at("shut/moved")) == move_result::moved,
            writable);
  EXPECT_EQ(disk().remove_file(at("shut/inside")), writable);
  // Nor does a name leave it, by a move or a replace.
  EXPECT_EQ(disk().move_no_replace(at("shut/taken"), at("taken")) == move_result::moved, writable);
  under_test->add_file(at("replaced"), "z");
  EXPECT_EQ(disk().replace_file(at("shut/replacing"), at("replaced")), writable);
  under_test->make_writable(at("shut"));
}

// Whether a file may be written goes with it through a move, as its identity does,
// and a name it left, or a removed one, is no file to write.
TEST_P(DiskContract, WritabilityFollowsAFileThroughAMove) {
  under_test->add_file(at("open"), "o");
  under_test->add_file(at("locked"), "l");
  under_test->make_read_only(at("locked"));
  const bool locked = disk().writable(at("locked"));  // root may, whatever the bits say
  ASSERT_EQ(disk().move_no_replace(at("open"), at("moved-open")), move_result::moved);
  ASSERT_EQ(disk().move_no_replace(at("locked"), at("moved-locked")), move_result::moved);
  EXPECT_TRUE(disk().writable(at("moved-open")));
  EXPECT_EQ(disk().writable(at("moved-locked")), locked);
  EXPECT_FALSE(disk().writable(at("open")));
  ASSERT_TRUE(disk().remove_file(at("moved-open")));
  EXPECT_FALSE(disk().writable(at("moved-open")));
  // Back where the tree below has it (an overlay moved it only in itself), to be
  // removed with the rest.
  ASSERT_EQ(disk().move_no_replace(at("moved-locked"), at("locked")), move_result::moved);
  under_test->make_writable(at("locked"));
}

TEST_P(DiskContract, IdentitiesFollowAFileThroughAMove) {
  under_test->add_file(at("a"), "a");
  under_test->add_file(at("b"), "b");
  const std::optional<file_id> a = disk().file_identity(at("a"));
  ASSERT_TRUE(a);
  EXPECT_NE(*a, *disk().file_identity(at("b")));
  EXPECT_EQ(disk().move_no_replace(at("a"), at("b")), move_result::name_taken);
  EXPECT_EQ(disk().move_no_replace(at("a"), at("c")), move_result::moved);
  EXPECT_EQ(disk().file_identity(at("c")), a);
  EXPECT_EQ(disk().file_identity(at("a")), std::nullopt);
  EXPECT_TRUE(disk().replace_file(at("c"), at("b")));
  EXPECT_EQ(disk().file_identity(at("b")), a);
  EXPECT_EQ(disk().create_new(at("b"), "").failure, create_failure::name_taken);
  EXPECT_EQ(disk().create_new(at("missing/x"), "").failure, create_failure::refused);
}

TEST_P(DiskContract, SameEntryAndCase) {
  under_test->add_directory(at("Dir"));
  under_test->add_file(at("Dir/Name"), "x");
  EXPECT_TRUE(disk().same_entry(at("Dir/new"), at("Dir/./new")));
  EXPECT_FALSE(disk().same_entry(at("Dir/new"), at("Dir/other")));
  EXPECT_FALSE(disk().same_entry(at("Dir/new"), at("new")));
  // Names that differ only in case are one file on Windows, two elsewhere.
  EXPECT_EQ(disk().same_entry(at("Dir/Name"), at("dir/NAME")), windows_path_rules);
  EXPECT_EQ(disk().exists(at("DIR/name")), windows_path_rules);
}

TEST_P(DiskContract, DirectoriesAreRemovedOnlyWhenEmpty) {
  under_test->add_directory(at("full"));
  under_test->add_file(at("full/f"), "x");
  under_test->add_directory(at("empty"));
  EXPECT_FALSE(disk().remove_directory(at("full")));
  EXPECT_TRUE(disk().remove_directory(at("empty")));
  EXPECT_FALSE(disk().entry_exists(at("empty")));
  EXPECT_FALSE(disk().remove_file(at("full")));
  EXPECT_TRUE(disk().remove_file(at("full/f")));
  EXPECT_TRUE(disk().remove_directory(at("full")));
}

TEST_P(DiskContract, LinksFollowedOrNot) {
  under_test->add_file(at("target"), "x");
  if (!under_test->add_link(at("link"), "target"))
    GTEST_SKIP() << "no symbolic links on this disk (wine's link call makes none)";
  ASSERT_TRUE(under_test->add_link(at("dangling"), "nowhere"));
  EXPECT_EQ(disk().stat(at("link"), true).kind, file_kind::regular);
  EXPECT_EQ(disk().stat(at("link"), false).kind, file_kind::link);
  EXPECT_EQ(disk().stat(at("link"), true).id, disk().stat(at("target"), false).id);
  EXPECT_EQ(disk().stat(at("dangling"), true).kind, file_kind::missing);
  EXPECT_EQ(disk().stat(at("dangling"), false).kind, file_kind::link);
  EXPECT_TRUE(disk().entry_exists(at("dangling")));
  EXPECT_FALSE(disk().exists(at("dangling")));
  EXPECT_EQ(disk().resolve_links(at("link")), at("target"));
  EXPECT_EQ(disk().resolve_links(at("target")), at("target"));
}

TEST_P(DiskContract, ADirectoryListsItsNamesAndNothingElseLists) {
  under_test->add_directory(at("dir"));
  under_test->add_file(at("dir/b"), "b");
  under_test->add_file(at("dir/a"), "a");
  under_test->add_directory(at("dir/sub"));
  std::optional<std::vector<std::string>> names = disk().list_directory(at("dir"));
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"a", "b", "sub"}));  // no "." or ".."
  EXPECT_EQ(disk().list_directory(at("dir/sub")), std::vector<std::string>());
  EXPECT_EQ(disk().list_directory(at("dir/a")), std::nullopt);
  EXPECT_EQ(disk().list_directory(at("missing")), std::nullopt);
}

TEST_P(DiskContract, ADirectoryIsLockedOnceAtATime) {
  under_test->add_directory(at("dir"));
  under_test->add_file(at("file"), "x");
  disk_interface::lock_attempt first = disk().try_lock_directory(at("dir"));
  ASSERT_EQ(first.status, lock_status::locked);
  ASSERT_NE(first.lock, nullptr);
  EXPECT_EQ(disk().try_lock_directory(at("dir")).status, lock_status::held);
  first.lock.reset();  // released with its holder
  EXPECT_EQ(disk().try_lock_directory(at("dir")).status, lock_status::locked);
  EXPECT_EQ(disk().try_lock_directory(at("missing")).status, lock_status::no_directory);
  EXPECT_EQ(disk().try_lock_directory(at("file")).status, lock_status::no_directory);
}

TEST_P(DiskContract, WritingInPlaceNeedsAPlace) {
  under_test->add_file(at("file"), "x");
  EXPECT_NE(disk().open_write(at("file")), nullptr);
  EXPECT_NE(disk().open_write(at("new")), nullptr);
  EXPECT_EQ(disk().open_write(at("missing/new")), nullptr);
}

TEST_P(DiskContract, ANewFileIsMadeWhateverItsModel) {
  under_test->add_file(at("model"), "m");
  under_test->add_directory(at("dir"));
  // A model that is a file, a directory or nothing: the new file is made all the same.
  for (const char* model : {"model", "dir", "missing"}) {
    SCOPED_TRACE(model);
    const std::string path = at(std::string("new-") + model);
    disk_interface::created made = disk().create_new(path, at(model));
    ASSERT_EQ(made.failure, create_failure::none);
    ASSERT_NE(made.file, nullptr);
    made.file->stream() << "new\n";
    EXPECT_TRUE(made.file->close());
    EXPECT_EQ(disk().stat(path, false).kind, file_kind::regular);
    EXPECT_EQ(disk().file_identity(path), made.id);  // told by the creation itself
    EXPECT_TRUE(disk().writable(path));
  }
}

TEST_P(DiskContract, AMoveOntoADanglingLink) {
  under_test->add_file(at("a"), "a");
  under_test->add_file(at("b"), "b");
  if (!under_test->add_link(at("dangling"), "nowhere"))
    GTEST_SKIP() << "no symbolic links on this disk (wine's link call makes none)";
  // The link is an entry at the name: a move that never replaces leaves it;
  // a move that replaces takes its place, and makes nothing where it led.
  EXPECT_EQ(disk().move_no_replace(at("a"), at("dangling")), move_result::name_taken);
  EXPECT_EQ(disk().stat(at("dangling"), false).kind, file_kind::link);
  EXPECT_TRUE(disk().replace_file(at("a"), at("dangling")));
  EXPECT_EQ(disk().stat(at("dangling"), false).kind, file_kind::regular);
  EXPECT_EQ(disk().stat(at("nowhere"), false).kind, file_kind::missing);
  EXPECT_EQ(disk().stat(at("a"), false).kind, file_kind::missing);
}

TEST_P(DiskContract, MadeDirectoriesAndFilesReadBack) {
  EXPECT_TRUE(disk().make_directory(at("made")));
  EXPECT_FALSE(disk().make_directory(at("made")));           // there already
  EXPECT_FALSE(disk().make_directory(at("missing/below")));  // no parent
  EXPECT_TRUE(disk().is_directory(at("made")));
  disk_interface::created made = disk().create_private(at("made/record"));
  ASSERT_NE(made.file, nullptr);
  made.file->stream() << "a line\n";
  ASSERT_TRUE(made.file->flush_to_disk());
  ASSERT_TRUE(made.file->close());
  EXPECT_EQ(disk().create_private(at("made/record")).failure, create_failure::name_taken);
  // Putting a directory's names on the disk changes nothing a caller can see.
  disk().flush_directory(at("made"));
  EXPECT_EQ(disk().list_directory(at("made")), std::vector<std::string>{"record"});
  // Read back as the disk holds it: each line end the platform's.
  const std::string line_end = disk().writes_crlf() ? "\r\n" : "\n";
  for (bool own : {false, true}) {
    std::unique_ptr<input_file> in;
    if (own) {
      disk_interface::own_file opened = disk().open_own_file(at("made/record"));
      EXPECT_EQ(opened.status, disk_interface::own_file_status::opened);
      in = std::move(opened.file);
    } else {
      in = disk().open_read(at("made/record"));
    }
    ASSERT_NE(in, nullptr);
    std::string text((std::istreambuf_iterator<char>(in->stream())),
                     std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "a line" + line_end);
    EXPECT_FALSE(in->failed());
  }
  EXPECT_EQ(disk().open_read(at("missing")), nullptr);
  EXPECT_EQ(disk().open_read(at("made")), nullptr);  // a directory is no file to read
}

TEST_P(DiskContract, OnlyARegularFileIsOpenedAsTheRunsOwn) {
  under_test->add_file(at("file"), "x");
  under_test->add_directory(at("dir"));
  EXPECT_EQ(disk().open_own_file(at("missing")).status, disk_interface::own_file_status::missing);
  EXPECT_EQ(disk().open_own_file(at("dir")).status, disk_interface::own_file_status::refused);
  EXPECT_EQ(disk().open_own_file(at("file")).status, disk_interface::own_file_status::opened);
  if (!under_test->add_link(at("link"), "file"))
    GTEST_SKIP() << "no symbolic links on this disk (wine's link call makes none)";
  const disk_interface::own_file linked = disk().open_own_file(at("link"));
  EXPECT_EQ(linked.status, disk_interface::own_file_status::refused);  // never followed
  EXPECT_EQ(linked.file, nullptr);
}

const char* const disk_names[] = {"memory", "real", "overlay_on_memory", "overlay_on_real"};

INSTANTIATE_TEST_SUITE_P(
    FourDisks, DiskContract,
    ::testing::Values([]() -> disk_under_test* { return new in_memory; },
                      []() -> disk_under_test* { return new on_the_real_disk; },
                      []() -> disk_under_test* { return new overlay_on(new in_memory); },
                      []() -> disk_under_test* { return new overlay_on(new on_the_real_disk); }),
    [](const ::testing::TestParamInfo<DiskContract::ParamType>& param) {
      return std::string(disk_names[param.index]);
    });
