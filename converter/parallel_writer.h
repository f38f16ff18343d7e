// Writes the entries of a long list on several threads at once: each entry's lines
// depend on the entry alone, so parts of the list written apart, each to memory,
// and handed to the file in the list's order give the bytes one writer does. This
// thread meanwhile hands each part on as it is done. Writing the lists was three
// fifths of a 100 MB conversion's time once its reading was spread over threads.
#ifndef KELP_CONVERTER_PARALLEL_WRITER_H_
#define KELP_CONVERTER_PARALLEL_WRITER_H_

#include <algorithm>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/concurrent_tasks.h"
#include "converter/packed_list.h"
#include "platform/copy_bytes.h"
#include "platform/output_stream.h"

// What a part of a list wrote, kept in memory until it is handed on; then the next
// part's, in the same chunks (a chunk's memory is made once).
class chunked_output : public output_stream {
 public:
  chunked_output() { begin_chunk(); }
  // Every byte written, to `out`, a chunk as one piece, without a copy; then none.
  void hand_to(output_stream& out) {
    last_ = true;
    flush_buffer();
    for (const chunk& c : chunks_) out.write_whole(std::string_view(c.bytes.get(), c.size));
    for (chunk& c : chunks_)
      if (c.size <= chunk_size) spare_.push_back(std::move(c.bytes));
    chunks_.clear();
    last_ = false;
    begin_chunk();
  }

 private:
  static constexpr size_t chunk_size = size_t{2} << 20;
  struct chunk {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };

  void begin_chunk() {
    if (spare_.empty()) {
      current_.reset(new char[chunk_size]);
    } else {
      current_ = std::move(spare_.back());
      spare_.pop_back();
    }
    set_buffer(current_.get(), chunk_size);
  }
  void write_out(const char* data, size_t size) override {
    if (data == current_.get()) {  // the chunk is full, or the last
      chunks_.push_back({std::move(current_), size});
      if (!last_) begin_chunk();
      return;
    }
    // A piece as long as a chunk or longer: a chunk of its own (kept for the next
    // part only when it is a chunk's size).
    std::unique_ptr<char[]> piece(new char[size]);
    copy_bytes(piece.get(), data, size);
    chunks_.push_back({std::move(piece), size});
  }

  std::vector<chunk> chunks_;
  std::vector<std::unique_ptr<char[]>> spare_;
  std::unique_ptr<char[]> current_;
  bool last_ = false;
};

// The entries of one part, to `out`. Never inlined, so that the writing of an entry
// is one copy, into which the compiler inlines the pieces of its lines: with a copy
// in each caller gcc inlined neither, at 10% more instructions for a conversion.
template <class Part, class Write>
[[gnu::noinline]] void write_part(output_stream& out, const Part& part, const Write& write_entry) {
  part.for_each([&](const auto& entry) { write_entry(out, entry); });
}

// Parts of 1 MiB of entries, a part's bytes in about one chunk: on the 100 MB bench
// inputs, parts of 256 KiB were slower.
constexpr size_t list_part_size = size_t{1} << 20;

// Each entry of `list`, in order, by `write_entry(output_stream&, const Entry&)`, to
// `out`: a list of many parts (see packed_list::parts), a part a task (see
// concurrent_tasks.h). `write_entry` is called on several threads at once: it
// writes the entry, nothing else.
template <class Entry, class Write>
void write_entries(output_stream& out, const packed_list<Entry>& list, const Write& write_entry,
                   size_t part_size = list_part_size) {
  const std::vector<typename packed_list<Entry>::part> parts = list.parts(part_size);
  // At most a quarter of the list in memory at once: a short list is written here.
  const size_t at_once = std::min<size_t>(tasks_at_once(), parts.size() / 4);
  if (at_once <= 1) {
    for (const auto& part : parts) write_part(out, part, write_entry);
    return;
  }
  // The outputs, made once, go from part to part: a task writes to the one it is
  // given, this thread takes the bytes from it once the task is done.
  struct begun_part {
    std::unique_ptr<chunked_output> written;
    std::future<void> done;  // after the output, so that it is waited for first
  };
  std::vector<std::unique_ptr<chunked_output>> spare;
  std::deque<begun_part> running;
  const auto hand_oldest = [&] {
    begun_part& oldest = running.front();
    oldest.done.get();
    oldest.written->hand_to(out);
    spare.push_back(std::move(oldest.written));
    running.pop_front();
  };
  for (const auto& part : parts) {
    std::unique_ptr<chunked_output> written;
    if (spare.empty()) {
      written = std::make_unique<chunked_output>();
    } else {
      written = std::move(spare.back());
      spare.pop_back();
    }
    chunked_output* const to = written.get();
    std::future<void> done =
        begin_task([&write_entry, part, to] { write_part(*to, part, write_entry); });
    running.push_back({std::move(written), std::move(done)});
    if (running.size() >= at_once) hand_oldest();
  }
  while (!running.empty()) hand_oldest();
}

#endif  // KELP_CONVERTER_PARALLEL_WRITER_H_
