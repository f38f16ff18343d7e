// The real disk's streams over a system file of the test's own, put in at link time
// in place of the platform's calls: writes that fail at a chosen call, flushes and
// closes that are recorded. Line ends are CRLF here, as on Windows, the platform
// where a long write goes to the system in several pieces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/disk_interface.h"
#include "platform/internal/system_file.h"

namespace {

// What reached "the system", in order: each write's bytes, "(flush)", "(close)".
std::vector<std::string> calls;
size_t fail_write = 0;  // the 1-based write call that fails; 0: none
size_t writes = 0;

}  // namespace

const bool text_line_end_is_crlf = true;

std::ptrdiff_t read_system_file(system_handle, char*, size_t) { return 0; }
bool rewind_system_file(system_handle) { return true; }
std::int64_t system_file_size(system_handle) { return -1; }
bool write_system_file(system_handle, const char* data, size_t size) {
  if (++writes == fail_write) return false;
  calls.emplace_back(data, size);
  return true;
}
bool flush_system_file(system_handle) {
  calls.emplace_back("(flush)");
  return true;
}
void start_write_back(system_handle) {}
bool close_system_file(system_handle) {
  calls.emplace_back("(close)");
  return true;
}

namespace {

void start(size_t failing) {
  calls.clear();
  writes = 0;
  fail_write = failing;
}

// Lines that end on every side of the stream's buffer, three times over.
std::string long_text() {
  std::string text;
  for (int n = 0; text.size() < 3 * system_stream_buffer + 100; ++n)
    text += std::string(static_cast<size_t>(n % 97), 'x') + "\n";
  return text;
}

std::string crlf(const std::string& text) {
  std::string wide;
  for (char c : text) {
    if (c == '\n') wide += '\r';
    wide += c;
  }
  return wide;
}

std::string written() {
  std::string bytes;
  for (const std::string& call : calls)
    if (call != "(flush)" && call != "(close)") bytes += call;
  return bytes;
}

}  // namespace

TEST(SystemFileSeam, AWriteThatFailsAtAnyPieceFailsTheFileEvenWhenLaterPiecesGoThrough) {
  const std::string text = long_text();
  start(0);
  {
    std::unique_ptr<output_file> file = make_system_output(0);
    file->stream() << text;
    ASSERT_TRUE(file->flush_to_disk());
    ASSERT_TRUE(file->close());
  }
  ASSERT_EQ(written(), crlf(text));
  const size_t pieces = writes;
  ASSERT_GT(pieces, 3u);
  for (size_t failing = 1; failing <= pieces; ++failing) {
    SCOPED_TRACE("write " + std::to_string(failing) + " of " + std::to_string(pieces) + " fails");
    // Once as one long piece, once a line at a time through the buffer.
    for (bool by_lines : {false, true}) {
      start(failing);
      std::unique_ptr<output_file> file = make_system_output(0);
      if (by_lines) {
        for (size_t at = 0; at < text.size();) {
          const size_t end = text.find('\n', at) + 1;
          file->stream() << std::string_view(text).substr(at, end - at);
          at = end;
        }
      } else {
        file->stream() << text;
      }
      EXPECT_FALSE(file->flush_to_disk());
      EXPECT_FALSE(file->close());
    }
  }
}

TEST(SystemFileSeam, FlushingToDiskReachesTheSystemAfterTheLastWrite) {
  start(0);
  std::unique_ptr<output_file> file = make_system_output(0);
  file->stream() << "a line\n";
  ASSERT_TRUE(file->flush_to_disk());
  ASSERT_TRUE(file->close());
  EXPECT_EQ(calls, (std::vector<std::string>{"a line\r\n", "(flush)", "(close)"}));
  // A close alone flushes the stream's buffer, and asks the system for nothing more.
  start(0);
  file = make_system_output(0);
  file->stream() << "a line\n";
  ASSERT_TRUE(file->close());
  EXPECT_EQ(calls, (std::vector<std::string>{"a line\r\n", "(close)"}));
}
