#include "platform/real_disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/internal/system_file.h"
#include "platform/native_path.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class RealDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.emplace();
    dir = scratch->path();
  }
  std::string path(const std::string& name) { return (dir / name).u8string(); }
  std::string bytes(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Writes a table of pieces around a buffer of `buffer` bytes, and checks them.
  void write_pieces_at(size_t buffer);
  std::optional<scratch_dir> scratch;
  fs::path dir;
  real_disk disk;
};

}  // namespace

// The file's one buffer, which grows from its first size to its largest as it is
// filled: pieces that fill it exactly, pass it, or are far longer, with line ends
// on either side of its edges (where they become CRLF), at both sizes.
TEST_F(RealDisk, WritesEveryPieceInOrderAtAndPastItsBuffer) {
  for (const size_t buffer : {system_stream_first_buffer, system_stream_buffer})
    write_pieces_at(buffer);
}

void RealDisk::write_pieces_at(size_t buffer) {
  SCOPED_TRACE("buffer " + std::to_string(buffer));
  const std::string lines = [buffer] {
    std::string text(3 * buffer + 5, 'l');
    for (size_t i = 0; i < text.size(); i += 1000) text[i] = '\n';
    text.back() = '\n';
    return text;
  }();
  const std::vector<std::vector<std::string>> cases = {
      {"ab", std::string(buffer - 2, 'x'), "cd"},
      {"ab", std::string(buffer, 'e'), "cd"},  // a long piece after buffered bytes
      {std::string(buffer - 1, 'f'), "\n", "\n", "g"},
      {std::string(buffer - 1, 'f') + "\n", "h"},
      {std::string(buffer, '\n')},
      {"x", lines, "y", lines},
      {std::string(buffer - 3, 'p')},  // the line of pieces below then passes the edge
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const std::string name = "pieces" + std::to_string(buffer) + "-" + std::to_string(i);
    disk_interface::created made = disk.create_new(path(name), "");
    ASSERT_TRUE(made.file);
    std::string expected;
    for (const std::string& piece : cases[i]) {
      made.file->stream() << piece;
      for (char c : piece) {
        if (c == '\n' && text_line_end_is_crlf) expected += '\r';
        expected += c;
      }
    }
    // Pieces written as one, where they fit and where they do not.
    made.file->stream().write(std::string_view("wr"), 'i', "te", '\n');
    expected += text_line_end_is_crlf ? "write\r\n" : "write\n";
    made.file->stream() << -2147483647 - 1 << ' ' << size_t{18446744073709551615u};
    expected += "-2147483648 18446744073709551615";
    ASSERT_TRUE(made.file->close());
    const std::string written = bytes(name);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);  // not printed: megabytes
  }
}

// A file read a byte at a time through the stream's own buffer, which grows as it
// is filled: every byte in order, across each size's edge, and again after a
// return to the start.
TEST_F(RealDisk, ReadsEveryByteThroughItsGrowingBuffer) {
  std::string text(3 * system_stream_buffer + 5, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  std::ofstream(dir / "long", std::ios::binary) << text;
  std::unique_ptr<input_file> in = disk.open_read(path("long"));
  ASSERT_TRUE(in);
  for (int reading = 0; reading < 2; ++reading) {
    const std::string read{std::istreambuf_iterator<char>(in->stream()),
                           std::istreambuf_iterator<char>()};
    EXPECT_EQ(read.size(), text.size());
    EXPECT_TRUE(read == text);  // not printed: megabytes
    in->stream().clear();
    ASSERT_EQ(in->stream().rdbuf()->pubseekpos(0, std::ios::in), std::streampos(0));
  }
  EXPECT_FALSE(in->failed());
}

// A reader may go back to the start of a file it read from, through the same open:
// after a part, after the end, and not to anywhere else.
TEST_F(RealDisk, AFileReadCanBeReadAgainFromItsStart) {
  // The temporary stream is destroyed at the end of this statement, so all 100003 bytes are in the
  // file before it is opened for reading.
  std::ofstream(dir / "f", std::ios::binary) << std::string(100000, 'a') << "end";
  std::unique_ptr<input_file> in = disk.open_read(path("f"));
  ASSERT_TRUE(in);
  std::streambuf& bytes = *in->stream().rdbuf();
  char part[10];
  EXPECT_EQ(bytes.sgetn(part, 10), 10);
  EXPECT_EQ(bytes.pubseekpos(0, std::ios::in), std::streampos(0));
  std::string all(200000, '\0');
  // More is asked for than remains: sgetn returns 100003, and the resize drops the unused tail.
  all.resize(static_cast<size_t>(bytes.sgetn(all.data(), 200000)));
  EXPECT_TRUE(all == std::string(100000, 'a') + "end");
  EXPECT_EQ(bytes.pubseekpos(0, std::ios::in), std::streampos(0));  // after the end, too
  EXPECT_EQ(bytes.sgetn(part, 3), 3);
  EXPECT_EQ(std::string(part, 3), "aaa");
  EXPECT_EQ(bytes.pubseekpos(5, std::ios::in), std::streampos(std::streamoff(-1)));
  // Neither reaching the end nor the refused seek counts as a read failure.
  EXPECT_FALSE(in->failed());
}

TEST_F(RealDisk, StreamsWriteTextAndReadBytes) {
  disk_interface::created made = disk.create_new(path("f"), "");
  ASSERT_TRUE(made.file);
  output_stream& out = made.file->stream();
  const std::string block(200000, 'b');
  out << 'a';
  out << "\nline\n" << block << '\n';
  ASSERT_TRUE(made.file->flush_to_disk());
  ASSERT_TRUE(made.file->close());
  const std::string end = text_line_end_is_crlf ? "\r\n" : "\n";
  EXPECT_TRUE(bytes("f") == "a" + end + "line" + end + block + end);
  // The name exists now, so creation must fail and leave the content alone, as the reads below
  // confirm.
  EXPECT_EQ(disk.create_new(path("f"), "").failure, create_failure::name_taken);

  // Read back a character at a time and in one large piece.
  std::unique_ptr<input_file> in = disk.open_read(path("f"));
  ASSERT_TRUE(in);
  std::string first;
  std::getline(in->stream(), first);
  // getline removes only the line feed, so with CRLF the carriage return stays: "a\r", otherwise
  // "a".
  EXPECT_EQ(first, "a" + end.substr(0, end.size() - 1));
  std::string rest(300000, '\0');
  rest.resize(static_cast<size_t>(in->stream().rdbuf()->sgetn(rest.data(), 300000)));
  EXPECT_TRUE(rest == "line" + end + block + end);
  EXPECT_FALSE(in->failed());
  EXPECT_EQ(disk.open_read(dir.u8string()), nullptr);  // a directory is no readable file
  EXPECT_EQ(disk.open_read(path("missing")), nullptr);
}

TEST_F(RealDisk, MovesAndIdentities) {
  std::ofstream(dir / "a") << "a";
  std::ofstream(dir / "b") << "b";
  const std::optional<file_id> a = disk.file_identity(path("a"));
  ASSERT_TRUE(a);
  // A refused move must leave both files in place: b keeps its content, and a is still there for
  // the next move.
  EXPECT_EQ(disk.move_no_replace(path("a"), path("b")), move_result::name_taken);
  EXPECT_EQ(bytes("b"), "b");
  EXPECT_EQ(disk.move_no_replace(path("a"), path("c")), move_result::moved);
  EXPECT_EQ(disk.file_identity(path("c")), a);  // the same file, moved
  EXPECT_TRUE(disk.replace_file(path("c"), path("b")));
  EXPECT_EQ(bytes("b"), "a");
  EXPECT_FALSE(disk.entry_exists(path("c")));
  fs::create_directories(dir / "d");
  EXPECT_EQ(disk.move_no_replace(path("d"), path("b")), move_result::name_taken);
  EXPECT_EQ(disk.move_no_replace(path("d"), path("e")), move_result::moved);
  EXPECT_TRUE(disk.is_directory(path("e")));
  EXPECT_EQ(disk.kind(path("e")), file_kind::directory);
  EXPECT_EQ(disk.kind(path("b")), file_kind::regular);
  EXPECT_EQ(disk.kind(path("missing")), file_kind::missing);
  // Neither name exists in the directory: entries are compared by where they would be, and a "."
  // in the spelling makes no difference.
  EXPECT_TRUE(disk.same_entry(path("x"), (dir / "." / "x").u8string()));
  EXPECT_FALSE(disk.same_entry(path("x"), path("y")));
}

TEST_F(RealDisk, LinksAreResolvedToTheirLastTarget) {
  std::error_code error;
  fs::create_directories(dir / "sub");
  fs::create_symlink("sub/two", dir / "one", error);
  // The call may report success and still create nothing, so the link itself is checked too.
  if (error || !fs::is_symlink(dir / "one")) GTEST_SKIP() << "no symbolic links here";
  fs::create_symlink("../target", dir / "sub" / "two");
  fs::create_symlink("loop", dir / "loop");
  // On POSIX, one leads to sub/two, whose "../target" is joined to sub's path as text. The ".."
  // therefore stays in the result, and the missing target is no error.
  EXPECT_EQ(disk.resolve_links(path("one")), (dir / "sub" / "../target").u8string());
  EXPECT_EQ(disk.resolve_links(path("plain")), path("plain"));
  // A link to itself never reaches an end; the POSIX loop gives up after 40 hops.
  EXPECT_EQ(disk.resolve_links(path("loop")), std::nullopt);
  EXPECT_TRUE(disk.entry_exists(path("one")));  // dangling, but there
  EXPECT_FALSE(disk.exists(path("one")));
}
