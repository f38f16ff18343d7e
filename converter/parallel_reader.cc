#include "converter/parallel_reader.h"

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <streambuf>
#include <string_view>
#include <vector>

#include "converter/concurrent_tasks.h"
#include "converter/legacy_reader.h"
#include "platform/copy_bytes.h"

namespace {

// Bytes read from the input; [begin, size) of them are the piece's.
struct piece_bytes {
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  size_t begin = 0;
  size_t size = 0;
};

// Room for `capacity` bytes, those held kept, and the window past them that the
// line reader may look at.
void reserve(piece_bytes& bytes, size_t capacity) {
  if (bytes.capacity >= capacity) return;
  std::unique_ptr<char[]> larger(new char[capacity + line_reader::window]);
  copy_bytes(larger.get(), bytes.data.get(), bytes.size);
  bytes.data = std::move(larger);
  bytes.capacity = capacity;
}

// Fills the room left; false when the input ended first.
bool read_to_capacity(std::streambuf& in, piece_bytes& bytes) {
  const auto wanted = static_cast<std::streamsize>(bytes.capacity - bytes.size);
  const std::streamsize got = in.sgetn(bytes.data.get() + bytes.size, wanted);
  bytes.size += static_cast<size_t>(std::max<std::streamsize>(got, 0));
  return got == wanted;
}

legacy_piece read_piece(char* data, size_t size) {
  legacy_piece piece;
  read_legacy_piece(data, size, piece);
  return piece;
}

struct begun_piece {
  piece_bytes bytes;
  std::future<legacy_piece> piece;  // after the bytes, so that it is waited for first
};

}  // namespace

text_mark read_legacy_config_in_pieces(std::istream& in, converter_settings& settings,
                                       const piece_reading& how) {
  std::streambuf& input = *in.rdbuf();
  const unsigned at_once = how.at_once ? how.at_once : tasks_at_once();
  std::vector<piece_bytes> spare;
  std::deque<begun_piece> running;
  const auto merge_oldest = [&] {
    legacy_piece piece = running.front().piece.get();
    merge_legacy_piece(piece, settings);
    spare.push_back(std::move(running.front().bytes));
    running.pop_front();
  };

  text_mark mark = text_mark::none;
  // The bytes the input holds as it tells them (a file tells its size), and those read.
  const size_t told = static_cast<size_t>(std::max<std::streamsize>(input.in_avail(), 0));
  size_t read = 0;
  piece_bytes next;
  // The first piece holds at least a mark's bytes, where the input does.
  reserve(next, std::max(line_reader::longest_mark,
                         told > 0 ? std::min(how.piece_size, told + 1) : how.piece_size));
  for (bool first = true, ended = false; !ended;) {
    piece_bytes current = std::move(next);
    // At least a piece's bytes, then up to the last line end they hold; a line longer
    // than that, whole.
    size_t cut = 0;
    for (size_t searched = current.size;;) {
      ended = !read_to_capacity(input, current);
      if (first) {
        first = false;
        mark = line_reader::mark_at_start(current.data.get(), current.size, current.begin);
        if (mark == text_mark::utf16) return mark;
        searched = std::max(searched, current.begin);
      }
      if (ended) {
        cut = current.size;
        break;
      }
      const std::string_view unsearched(current.data.get() + searched, current.size - searched);
      if (const size_t end = unsearched.rfind('\n'); end != std::string_view::npos) {
        cut = searched + end + 1;
        break;
      }
      searched = current.size;
      reserve(current, 2 * current.capacity);
    }

    if (!ended) {  // the bytes after the cut begin the next piece
      next = piece_bytes();
      if (!spare.empty()) {
        next = std::move(spare.back());
        spare.pop_back();
      }
      next.begin = next.size = 0;
      reserve(next, std::max(how.piece_size, current.size - cut));
      copy_bytes(next.data.get(), current.data.get() + cut, current.size - cut);
      next.size = current.size - cut;
    }

    char* const text = current.data.get() + current.begin;
    const size_t size = cut - current.begin;
    if (ended || at_once == 1) {
      // This thread would only wait: it reads the piece itself, while the others run.
      legacy_piece piece = read_piece(text, size);
      while (!running.empty()) merge_oldest();
      merge_legacy_piece(piece, settings);
      spare.push_back(std::move(current));
      continue;
    }
    std::future<legacy_piece> piece = begin_task([text, size] { return read_piece(text, size); });
    running.push_back({std::move(current), std::move(piece)});
    // The pieces begun take at most an eighth of the input's bytes, or of those read
    // so far where it does not tell them: a short file's reading costs little memory.
    read += size;
    const size_t input_size = std::max(told, read);
    if (running.size() >= std::clamp<size_t>(input_size / how.piece_size / 8, 1, at_once))
      merge_oldest();
  }
  return mark;
}
