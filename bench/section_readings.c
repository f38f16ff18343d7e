/* The least work of a conversion that holds no list: the old file read once for
 * each section a new file takes from it, in 1 MiB pieces, every line end found (64
 * bytes a mask), and the lines that begin with the section's key copied out whole,
 * in 1 MiB writes (the write-back started every 8 MiB), flushed once. No field is
 * split, nothing escaped, spelled out or built: what a reading for each section
 * costs before any of the conversion's own work. A key "" is a reading that copies
 * nothing (the one for the values of one key). Lines are held to 64 KiB.
 * Usage: section_readings OLD_FILE OUTPUT KEY...    (OUTPUT must not exist) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum { piece = 1 << 20, longest_line = 1 << 16 };

/* Bit i set when byte i of the 64 at p is c. */
static uint64_t mask64(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi8(c);
  uint64_t m = 0;
  for (int i = 0; i < 4; ++i)
    m |= (uint64_t)(unsigned)_mm_movemask_epi8(
             _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(p + 16 * i)), k))
         << (16 * i);
  return m;
#else
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= (uint64_t)(p[i] == c) << i;
  return m;
#endif
}

static int out_fd;
static char* out_buffer;
static size_t out_used;
static int out_pieces;

static inline int put(const char* p, size_t size) {
  while (out_used + size > piece) {
    const size_t room = piece - out_used;
    memcpy(out_buffer + out_used, p, room);
    if (write(out_fd, out_buffer, piece) != (ssize_t)piece) return -1;
    if (++out_pieces % 8 == 0) sync_file_range(out_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    out_used = 0;
    p += room;
    size -= room;
  }
  /* Sixteen bytes at a time, past the end into the buffer's spare room: a line is a
     few dozen bytes, where a call of memcpy costs more than the copy. */
  for (size_t i = 0; i < size; i += 16) memcpy(out_buffer + out_used + i, p + i, 16);
  out_used += size;
  return 0;
}

/* The key's bytes past its first eight, which the word compared. */
static int rest_matches(const char* line, const char* key, size_t key_size) {
  for (size_t i = 8; i < key_size; ++i)
    if (line[i] != key[i]) return 0;
  return 1;
}

/* One reading: the lines of `key` copied out (none for ""). */
static int read_section(const char* path, const char* key, char* buffer) {
  const size_t key_size = strlen(key), head = key_size < 8 ? key_size : 8;
  uint64_t word = 0, head_mask = head < 8 ? ((uint64_t)1 << (8 * head)) - 1 : ~(uint64_t)0;
  memcpy(&word, key, head);
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  size_t left = 0; /* of a line not ended, before the piece */
  ssize_t got;
  while ((got = read(fd, buffer + longest_line, piece)) > 0) {
    char* data = buffer + longest_line - left;
    const size_t end = left + (size_t)got;
    size_t start = 0;
    for (size_t base = 0; base < end; base += 64) {
      uint64_t newlines = mask64(data + base, '\n');
      if (end - base < 64) newlines &= ((uint64_t)1 << (end - base)) - 1;
      for (; newlines != 0; newlines &= newlines - 1) {
        const size_t line = start, newline = base + (size_t)__builtin_ctzll(newlines);
        start = newline + 1;
        uint64_t first;
        memcpy(&first, data + line, 8);
        if (key_size != 0 && (first & head_mask) == word &&
            rest_matches(data + line, key, key_size) && put(data + line, newline + 1 - line) != 0)
          return -1;
      }
    }
    left = end - start;
    if (left > longest_line) return -1;
    memmove(buffer + longest_line - left, data + start, left);
  }
  close(fd);
  return got < 0 ? -1 : 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: section_readings OLD_FILE OUTPUT KEY...\n");
    return 1;
  }
  /* Room for a line held over before the piece, and for a mask read past its end. */
  char* buffer = malloc(longest_line + piece + 64);
  out_buffer = malloc(piece + 16);
  out_fd = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (!buffer || !out_buffer || out_fd < 0) return 1;
  for (int i = 3; i < argc; ++i)
    if (read_section(argv[1], argv[i], buffer) != 0) return 1;
  if (write(out_fd, out_buffer, out_used) != (ssize_t)out_used || fsync(out_fd) != 0 ||
      close(out_fd) != 0)
    return 1;
  return 0;
}
