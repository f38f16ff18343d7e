// Copies a piece of bytes inline. The texts written and stored here are mostly a
// few bytes long, where a call of memcpy cost more than its copy (measured: a
// tenth of a large conversion's instructions were inside such calls).
#ifndef KELP_PLATFORM_COPY_BYTES_H_
#define KELP_PLATFORM_COPY_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace copy_detail {

// A head and a tail of `Width` bytes each, which overlap for sizes below twice
// that: every size from Width to 2 * Width in the same two loads and stores.
template <size_t Width>
inline void copy_ends(char* to, const char* from, size_t size) {
  struct chunk {
    char bytes[Width];
  };
  chunk head, tail;
  std::memcpy(&head, from, Width);
  std::memcpy(&tail, from + size - Width, Width);
  std::memcpy(to, &head, Width);
  std::memcpy(to + size - Width, &tail, Width);
}

}  // namespace copy_detail

// memcpy's contract: `size` bytes from `from` to `to`, which do not overlap.
// Inlined always: a call costs what the copy of a short text does, and in the
// writers of the lists gcc stopped inlining it (4% of a conversion's instructions).
[[gnu::always_inline]] inline void copy_bytes(char* to, const char* from, size_t size) {
  if (size >= 32) {
    std::memcpy(to, from, size);
  } else if (size >= 16) {
    copy_detail::copy_ends<16>(to, from, size);
  } else if (size >= 8) {
    copy_detail::copy_ends<8>(to, from, size);
  } else if (size >= 4) {
    copy_detail::copy_ends<4>(to, from, size);
  } else if (size >= 2) {
    copy_detail::copy_ends<2>(to, from, size);
  } else if (size == 1) {
    *to = *from;
  }
}

#endif  // KELP_PLATFORM_COPY_BYTES_H_
