// Finds the next of two bytes, sixteen bytes at a time where the machine can (every
// x86-64 has SSE2). The old format's lines and the texts the writers escape are
// short: a call of memchr per byte wanted cost more than the bytes it searched.
#ifndef KELP_CONVERTER_BYTE_SEARCH_H_
#define KELP_CONVERTER_BYTE_SEARCH_H_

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

// The number of the lowest bit set in a mask that is not zero (a builtin of both
// compilers this builds with).
inline int lowest_bit(unsigned mask) { return __builtin_ctz(mask); }

// The first byte in [begin, end) that is `a` or `b`; `end` when there is none.
// Inline: the callers search short texts, where a call costs what the search does.
inline const char* find_either(const char* begin, const char* end, char a, char b) {
#if defined(__SSE2__)
  for (; end - begin >= 16; begin += 16)
    if (const unsigned found = either_mask(begin, a, b)) return begin + lowest_bit(found);
#endif
  return find_either_bytewise(begin, end, a, b);
}

#endif  // KELP_CONVERTER_BYTE_SEARCH_H_
