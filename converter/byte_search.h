// Finds the next of two bytes, sixteen bytes at a time where the machine can (every
// x86-64 has SSE2). The old format's lines and the texts the writers escape are
// short: a call of memchr per byte wanted cost more than the bytes it searched.
// Measured on the 10 MB bench input, in instructions: the last sixteen bytes
// searched overlapped instead of a byte at a time, 154.0 M to 150.0 M (3%); below
// sixteen, two 8-byte words that say "neither" for most texts.
#ifndef KELP_CONVERTER_BYTE_SEARCH_H_
#define KELP_CONVERTER_BYTE_SEARCH_H_

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The same as find_either, a byte at a time: what it does on other machines, and
// what its tests hold it to.
inline const char* find_either_bytewise(const char* begin, const char* end, char a, char b) {
  for (; begin != end; ++begin)
    if (*begin == a || *begin == b) return begin;
  return end;
}

// Bit i set when byte i of the sixteen at `p` is `a` or `b`.
inline unsigned either_mask(const char* p, char a, char b) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b)))));
#else
  unsigned mask = 0;
  for (int i = 0; i < 16; ++i) mask |= static_cast<unsigned>(p[i] == a || p[i] == b) << i;
  return mask;
#endif
}

// Bit i set when byte i of the sixteen at `p` is `c`.
inline unsigned byte_mask(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
#else
  unsigned mask = 0;
  for (int i = 0; i < 16; ++i) mask |= static_cast<unsigned>(p[i] == c) << i;
  return mask;
#endif
}

// Bit i set when byte i of the sixty-four at `p` is `c`.
inline std::uint64_t byte_mask64(const char* p, char c) {
  return std::uint64_t{byte_mask(p, c)} | std::uint64_t{byte_mask(p + 16, c)} << 16 |
         std::uint64_t{byte_mask(p + 32, c)} << 32 | std::uint64_t{byte_mask(p + 48, c)} << 48;
}

// The number of the lowest bit set in a mask that is not zero (builtins of both
// compilers this builds with).
inline int lowest_bit(unsigned mask) { return __builtin_ctz(mask); }
inline int lowest_bit(std::uint64_t mask) { return __builtin_ctzll(mask); }

// True when one of the eight bytes at `p` is `a` or `b`. A byte matches where the
// word xor the wanted byte in every place has a zero byte, and (x - 0x01..01) &
// ~x & 0x80..80 is not zero exactly when x has one.
inline bool word_has_either(const char* p, char a, char b) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const std::uint64_t to_a = word ^ (ones * static_cast<unsigned char>(a));
  const std::uint64_t to_b = word ^ (ones * static_cast<unsigned char>(b));
  return (((to_a - ones) & ~to_a) | ((to_b - ones) & ~to_b)) & highs;
}

// The first byte in [begin, end) that is `a` or `b`; `end` when there is none.
// Inline: the callers search short texts, where a call costs what the search does.
// No byte outside the range is read.
inline const char* find_either(const char* begin, const char* end, char a, char b) {
#if defined(__SSE2__)
  if (end - begin >= 16) {
    for (; end - begin > 16; begin += 16)
      if (const unsigned found = either_mask(begin, a, b)) return begin + lowest_bit(found);
    // The last sixteen, some of them perhaps searched already (and found to hold neither).
    const char* last = end - 16;
    const unsigned found = either_mask(last, a, b);
    return found ? last + lowest_bit(found) : end;
  }
#endif
  // Most short texts hold neither byte: eight at a time says so, the two words
  // overlapping for fewer than sixteen.
  if (end - begin >= 8 && !word_has_either(begin, a, b) && !word_has_either(end - 8, a, b))
    return end;
  return find_either_bytewise(begin, end, a, b);
}

#endif  // KELP_CONVERTER_BYTE_SEARCH_H_
