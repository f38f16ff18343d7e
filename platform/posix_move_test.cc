// POSIX only: the fallbacks of the move that never replaces, reached through a
// renameat2 that says the file system refuses its flag (EINVAL). Single-threaded:
// the last fallback looks and then moves, which no other process may race here.
#include "platform/internal/posix_move.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

int refused_flag(const char*, const char*) {
  errno = EINVAL;
  return -1;
}

std::string bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

TEST(MoveWithoutReplacing, WithoutTheFlagAFileGoesToOneNameAndNothingIsReplaced) {
  const scratch_dir scratch;
  const fs::path& dir = scratch.path();
  fs::create_directories(dir / "d");
  std::ofstream(dir / "a") << "a";
  std::ofstream(dir / "b") << "b";
  const posix_move_calls calls{refused_flag};
  const auto at = [&](const char* name) { return (dir / name).string(); };
  // A file: to the free name, and only there.
  EXPECT_EQ(move_without_replacing(at("a"), at("c"), calls), move_result::moved);
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(bytes(dir / "c"), "a");
  EXPECT_EQ(fs::hard_link_count(dir / "c"), 1u);
  // Never over a file or a directory.
  EXPECT_EQ(move_without_replacing(at("c"), at("b"), calls), move_result::name_taken);
  EXPECT_EQ(move_without_replacing(at("c"), at("d"), calls), move_result::name_taken);
  EXPECT_EQ(bytes(dir / "b"), "b");
  EXPECT_EQ(bytes(dir / "c"), "a");
  // A directory (no hard links for it): looked at, then moved.
  fs::create_directories(dir / "e");
  EXPECT_EQ(move_without_replacing(at("d"), at("e"), calls), move_result::name_taken);
  EXPECT_EQ(move_without_replacing(at("d"), at("f"), calls), move_result::moved);
  EXPECT_TRUE(fs::is_directory(dir / "f"));
  EXPECT_FALSE(fs::exists(dir / "d"));
  EXPECT_EQ(move_without_replacing(at("missing"), at("g"), calls), move_result::missing);
}
