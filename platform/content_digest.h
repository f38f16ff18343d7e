// A 128-bit digest of a file's bytes, taken as they stream past: how a preview
// tells whether a file too large to hold would change what it replaces, without
// holding either. Not for an adversary, only against chance: two different texts
// of one size share a digest with a chance near 2^-128.
#ifndef KELP_PLATFORM_CONTENT_DIGEST_H_
#define KELP_PLATFORM_CONTENT_DIGEST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

class content_digest {
 public:
  void add(const char* data, size_t size) {
    size_ += size;
    if (carried_ > 0) {
      const size_t more = std::min(size, sizeof carry_ - carried_);
      std::memcpy(carry_ + carried_, data, more);
      carried_ += more;
      data += more;
      size -= more;
      if (carried_ < sizeof carry_) return;
      mix(carry_);
      carried_ = 0;
    }
    // Eight bytes a step: the digest costs a fraction of the writes it stands for.
    for (; size >= 8; data += 8, size -= 8) mix(data);
    std::memcpy(carry_, data, size);
    carried_ = size;
  }
  // The digest of every byte added, with their count: texts of other sizes differ.
  std::pair<std::uint64_t, std::uint64_t> value() const {
    std::uint64_t a = a_, b = b_;
    for (size_t i = 0; i < carried_; ++i) {
      a = (a ^ static_cast<unsigned char>(carry_[i])) * 0x100000001b3u;
      b = rotate(b ^ static_cast<unsigned char>(carry_[i]), 29) * 0xff51afd7ed558ccdu;
    }
    return {finish(a ^ size_), finish(b + size_)};
  }
  bool operator==(const content_digest& other) const { return value() == other.value(); }

 private:
  static std::uint64_t rotate(std::uint64_t x, int by) { return (x << by) | (x >> (64 - by)); }
  static std::uint64_t finish(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53u;
    return x ^ (x >> 33);
  }
  void mix(const char* eight) {
    std::uint64_t word;
    std::memcpy(&word, eight, 8);
    a_ = rotate((a_ ^ word) * 0x9e3779b97f4a7c15u, 31);
    b_ = rotate(b_ + word, 27) * 0xff51afd7ed558ccdu + 0x52dce729u;
  }

  std::uint64_t a_ = 0xcbf29ce484222325u, b_ = 0x2545f4914f6cdd1du, size_ = 0;
  char carry_[8] = {};
  size_t carried_ = 0;
};

#endif  // KELP_PLATFORM_CONTENT_DIGEST_H_
