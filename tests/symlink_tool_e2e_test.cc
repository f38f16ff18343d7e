// The real symlink-tool, run in a scratch directory.
#include <gtest/gtest.h>

#include "tests/e2e_test_support.h"

namespace {

class SymlinkToolE2E : public e2e_test {
 protected:
  spawn_result link(const std::vector<std::string>& args) {
    return run(KELP_SYMLINK_TOOL_EXE, args);
  }
};

}  // namespace

TEST_F(SymlinkToolE2E, CommandLineRules) {
  const std::string message = native_text("Invalid number of arguments, should be 3\n");
  // The message is due only when the first argument is exactly "-s" and the count is wrong: "-s t"
  // has two arguments, so it is printed. Any other first word fails with status 1 and prints
  // nothing.
  const struct {
    std::vector<std::string> args;
    bool message;
  } cases[] = {
      {{}, false},
      {{"-S", "t", "l"}, false},
      {{"--s", "t", "l"}, false},
      {{"-sx", "t", "l"}, false},
      {{"s", "t", "l"}, false},
      {{"", "t", "l"}, false},
      {{"-S"}, false},
      {{"-x", "a", "b", "c", "d"}, false},
      {{"-s"}, true},
      {{"-s", "t"}, true},
      {{"-s", "t", "l", "extra"}, true},
      {{"--help", "t", "l"}, false},  // a switch only as the one argument
      {{"--version", "x"}, false},
  };
  for (const auto& c : cases) {
    spawn_result r = link(c.args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.message ? message : "") << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, "");
  }
  // Most rows name "l" where a link would go, so a row wrongly accepted would leave it behind.
  EXPECT_FALSE(fs::exists(root / "l"));
}

TEST_F(SymlinkToolE2E, HelpAndVersion) {
  spawn_result help = link({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // text after the usage line may change freely.
  EXPECT_EQ(help.out.rfind(native_text("Usage: symlink-tool -s TARGET LINK\n"), 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  spawn_result version = link({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, native_text(std::string("symlink-tool ") + KELP_VERSION + "\n"));
  EXPECT_EQ(version.err, "");
}

TEST_F(SymlinkToolE2E, CreatesLinksToTheTargetTextUnchanged) {
  fs::create_directories(root / "dir");
  write_file(root / "file", "x");
  fs::create_directories(root / "sub" / "inner");
  const struct {
    std::string target, link;
  } cases[] = {
      {(root / "dir").u8string(), "to-dir"},
      {(root / "file").u8string(), "to-file"},
      {(root / "missing").u8string(), "to-missing"},
      {"dir", "to-relative-dir"},
      // Names a directory only from the link's own directory: looked up from here.
      {"inner", "sub/to-inner"},
  };
  for (const auto& c : cases) {
    spawn_result r = link({"-s", c.target, c.link});
    EXPECT_EQ(r.status, 0) << c.link;
    EXPECT_EQ(r.out + r.err, "");
    if (!links_are_observable) continue;
    // Stops the test here because read_symlink throws on a path that is not a link.
    ASSERT_TRUE(fs::is_symlink(root / c.link)) << c.link;
    // The stored text is read without resolving it, so a missing or relative target must come back
    // exactly as it was given.
    EXPECT_EQ(fs::read_symlink(root / c.link).u8string(), c.target);
  }
  if (links_are_observable) {
    // Unlike the check above, is_directory follows the link: "inner" is resolved from sub, where
    // the link lies, and so reaches sub/inner.
    EXPECT_TRUE(fs::is_directory(root / "to-dir"));
    EXPECT_TRUE(fs::is_directory(root / "sub" / "to-inner"));
  }
}

TEST_F(SymlinkToolE2E, RefusedLinks) {
  if (!links_are_observable) GTEST_SKIP() << "the link call here is a stub that always succeeds";
  write_file(root / "existing", "kept");
  // One path has no parent directory, the other is already taken by a file.
  for (const std::string& link_path : {std::string("no/such/dir/link"), std::string("existing")}) {
    spawn_result r = link({"-s", "target", link_path});
    EXPECT_EQ(r.status, link_refused_status) << link_path;
    EXPECT_EQ(r.out, "");
    // The system's reason, from strerror: "File exists", "No such file or directory".
    const std::string start = "Can't create symbolic link \"" + link_path + "\": ";
    // The checks below count from the end of this prefix, and back() needs a non-empty string, so
    // a mismatch ends the test.
    ASSERT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    // The 1 is the closing newline: a message of only the prefix and a newline has exactly that
    // size and fails, so some reason must be given.
    EXPECT_GT(r.err.size(), start.size() + 1);
    EXPECT_EQ(r.err.back(), '\n');
    // The first newline is also the last byte, so the error is a single line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
  }
  EXPECT_EQ(read_file(root / "existing"), "kept");
}
