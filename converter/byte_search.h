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

// The first byte in [begin, end) that is `a` or `b`; `end` when there is none.
// Inline: the callers search short texts, where a call costs what the search does.
inline const char* find_either(const char* begin, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i want_a = _mm_set1_epi8(a);
  const __m128i want_b = _mm_set1_epi8(b);
  for (; end - begin >= 16; begin += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, want_a), _mm_cmpeq_epi8(bytes, want_b)));
    if (found != 0) return begin + __builtin_ctz(static_cast<unsigned>(found));
  }
#endif
  return find_either_bytewise(begin, end, a, b);
}

#endif  // KELP_CONVERTER_BYTE_SEARCH_H_
