// The settings lists, packed: each entry's fields end to end in blocks that never
// move, each text as its length and then its bytes. Measured on a 100 MB old
// kelprc, a deque of entries of views into a pool of texts took 1.5 times the
// input in memory at its peak; packed, the whole run takes two thirds of it.
#ifndef KELP_CONVERTER_PACKED_LIST_H_
#define KELP_CONVERTER_PACKED_LIST_H_

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/copy_bytes.h"

// How a text is packed: its length plus one, 0 for no text at all (an absent field,
// as opposed to the empty text), in 7-bit groups lowest first, then its bytes.
namespace packing {

// The most bytes a length takes (of a size_t, 64 bits in 7-bit groups).
constexpr size_t most_length_size = 10;
// The most bytes a text of `size` bytes takes packed.
constexpr size_t most_packed_size(size_t size) { return most_length_size + size; }
// A text of up to this many bytes has a length of one byte.
constexpr size_t one_byte_length = 126;

// Where the text's bytes go.
inline char* put_length(char* out, size_t length) {
  size_t n = length + 1;
  for (; n >= 0x80; n >>= 7) *out++ = static_cast<char>((n & 0x7f) | 0x80);
  *out++ = static_cast<char>(n);
  return out;
}
// The same for a length of at most one_byte_length, which takes one byte: without
// the loop's test (measured: 0.5 M of 119 M instructions on the 10 MB bench input).
inline char* put_short_length(char* out, size_t length) {
  *out = static_cast<char>(length + 1);
  return out + 1;
}
inline char* put(char* out, std::optional<std::string_view> text) {
  if (!text) {
    *out = 0;
    return out + 1;
  }
  out = put_length(out, text->size());
  copy_bytes(out, text->data(), text->size());
  return out + text->size();
}

inline std::optional<std::string_view> take(const char*& at) {
  size_t n = static_cast<unsigned char>(*at++);
  if (n >= 0x80) {  // a text of 127 bytes or more
    n &= 0x7f;
    for (int shift = 7;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*at++);
      n |= static_cast<size_t>(byte & 0x7f) << shift;
      if (byte < 0x80) break;
    }
  }
  if (n == 0) return std::nullopt;
  const std::string_view text(at, n - 1);
  at += n - 1;
  return text;
}
inline std::string_view take_text(const char*& at) {
  const std::optional<std::string_view> text = take(at);
  return text ? *text : std::string_view();
}

}  // namespace packing

// Entries of one kind in the order they were added. An Entry has a static
// `unpack(const char*& at)` that reads one back and moves `at` past it.
template <class Entry>
class packed_list {
  struct block {
    std::unique_ptr<char[]> bytes;
    size_t used;
  };

 public:
  // Adds an entry of at most `most` packed bytes, which `fill(char*)` writes,
  // returning where they end: an entry is written once, its size found as it is.
  // A `most` computed wrong would let an entry write past its block: that ends the
  // program at once, in every build, rather than go on over the heap (one
  // comparison an entry: 1.4 M of 119 M instructions on the 10 MB bench input).
  template <class Fill>
  void append(size_t most, Fill&& fill) {
    if (blocks_.empty() || capacity_ - blocks_.back().used < most) add_block(most);
    block& last = blocks_.back();
    char* const at = last.bytes.get() + last.used;
    const size_t used = static_cast<size_t>(fill(at) - at);
    if (used > most) std::abort();
    last.used += used;
    ++count_;
  }

  // Moves every entry of `other` after this list's, in order, without copying them.
  void append_all(packed_list&& other) {
    blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
    count_ += other.count_;
    if (!other.blocks_.empty()) capacity_ = other.capacity_;
    next_capacity_ = std::max(next_capacity_, other.next_capacity_);
    other = packed_list();
  }

  // Every block from the next one of `size` bytes, or an entry's when that is more.
  void use_blocks_of(size_t size) { next_capacity_ = largest_capacity_ = size; }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    iterator() = default;
    const Entry& operator*() const { return entry_; }
    const Entry* operator->() const { return &entry_; }
    iterator& operator++() {
      if (at_ == block_->bytes.get() + block_->used && ++block_ != end_) at_ = block_->bytes.get();
      if (block_ == end_)
        at_ = nullptr;
      else
        entry_ = Entry::unpack(at_);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    friend class packed_list;
    iterator(const block* first, const block* end) : block_(first), end_(end) {
      if (first == end) return;
      at_ = first->bytes.get();
      entry_ = Entry::unpack(at_);
    }
    const block* block_ = nullptr;
    const block* end_ = nullptr;
    const char* at_ = nullptr;  // past the current entry; null at the end
    Entry entry_{};
  };

  iterator begin() const { return {blocks_.data(), blocks_.data() + blocks_.size()}; }
  iterator end() const { return {}; }

  // Calls `visit(const Entry&)` for each entry in order: what the iterators do,
  // with the reading place kept where the compiler can hold it in a register (the
  // writers visit every entry once or twice; as an iterator's member it was
  // reloaded and stored for each).
  template <class Visit>
  void for_each(Visit&& visit) const {
    visit_blocks(blocks_.data(), blocks_.data() + blocks_.size(), visit);
  }

  // Consecutive blocks of the list: the parts of a long list that threads write apart.
  class part {
   public:
    // As the list's for_each, over the part's entries.
    template <class Visit>
    void for_each(Visit&& visit) const {
      visit_blocks(first_, last_, visit);
    }

   private:
    friend class packed_list;
    part(const block* first, const block* last) : first_(first), last_(last) {}
    const block* first_;
    const block* last_;
  };
  // The list in parts of at least `bytes` packed bytes each but the last: the whole
  // list in one part when it holds less, none when it is empty.
  std::vector<part> parts(size_t bytes) const {
    std::vector<part> result;
    const block* first = blocks_.data();
    const block* const end = first + blocks_.size();
    size_t held = 0;
    for (const block* b = first; b != end;) {
      held += b->used;
      if (++b == end || held >= bytes) {
        result.push_back(part(first, b));
        first = b;
        held = 0;
      }
    }
    return result;
  }

 private:
  template <class Visit>
  static void visit_blocks(const block* first, const block* last, Visit& visit) {
    for (const block* b = first; b != last; ++b) {
      const char* const end = b->bytes.get() + b->used;
      for (const char* at = b->bytes.get(); at != end;) visit(Entry::unpack(at));
    }
  }

  // Blocks double from small to 1 MB, so that a short list costs little and a
  // long one few allocations; an entry larger than that gets a block of its own.
  void add_block(size_t size) {
    const size_t capacity = std::max(size, next_capacity_);
    block fresh{std::unique_ptr<char[]>(new char[capacity]), 0};
    blocks_.push_back(std::move(fresh));
    capacity_ = capacity;
    next_capacity_ = std::min(next_capacity_ * 2, largest_capacity_);
  }

  std::vector<block> blocks_;
  size_t capacity_ = 0;  // of the last block
  size_t next_capacity_ = 256;
  size_t largest_capacity_ = 1 << 20;
  size_t count_ = 0;
};

#endif  // KELP_CONVERTER_PACKED_LIST_H_
