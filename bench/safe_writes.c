/* The floor under a typical conversion: the same safe writes with nothing else.
 * A run's own two records (the intent, before the outputs; the journal, before the
 * moves) are written under a temporary name, flushed and renamed, as each output
 * is; the two old files move to their backups, the outputs to their names; each
 * directory that changed is flushed, and the records go. Bytes are zeros: only
 * how many counts.
 * Usage: safe_writes DIR NAME:SIZE...   (NAME relative to DIR, "colors/" made) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char zeros[1 << 16];

/* SIZE bytes under a temporary name, flushed, then renamed to PATH. */
static int write_safely(const char* path, const char* temp, long long size, int rename_now) {
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return -1;
  for (long long left = size; left > 0;) {
    size_t piece = left < (long long)sizeof zeros ? (size_t)left : sizeof zeros;
    if (write(fd, zeros, piece) != (ssize_t)piece) return -1;
    left -= (long long)piece;
  }
  if (fsync(fd) != 0 || close(fd) != 0) return -1;
  return rename_now ? rename(temp, path) : 0;
}

/* The hidden temporary name beside NAME (relative to DIR, maybe in colors/). */
static void temporary_path(char* temp, size_t size, const char* dir, const char* name) {
  if (strncmp(name, "colors/", 7) == 0)
    snprintf(temp, size, "%s/colors/.%s.tmp", dir, name + 7);
  else
    snprintf(temp, size, "%s/.%s.tmp", dir, name);
}

static int flush_directory(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0 || fsync(fd) != 0) return -1;
  return close(fd);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: safe_writes DIR NAME:SIZE...\n");
    return 1;
  }
  const char* dir = argv[1];
  char path[4096], temp[4096], colors[4096], intent[4096], journal[4096];
  snprintf(colors, sizeof colors, "%s/colors", dir);
  snprintf(intent, sizeof intent, "%s/.intent", dir);
  snprintf(journal, sizeof journal, "%s/.journal", dir);
  snprintf(temp, sizeof temp, "%s/.intent.tmp", dir);
  if (write_safely(intent, temp, 100, 1) != 0) return 1;
  mkdir(colors, 0777);
  for (int i = 2; i < argc; ++i) {
    char* colon = strrchr(argv[i], ':');
    if (!colon) return 1;
    *colon = '\0';
    long long size = atoll(colon + 1);
    temporary_path(temp, sizeof temp, dir, argv[i]);
    if (write_safely(NULL, temp, size, 0) != 0) return 1;
  }
  snprintf(temp, sizeof temp, "%s/.journal.tmp", dir);
  if (write_safely(journal, temp, 550, 1) != 0) return 1;
  const char* old_files[] = {"kelprc", "kelpinfo"};
  for (int i = 0; i < 2; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, old_files[i]);
    snprintf(temp, sizeof temp, "%s/%s.bak", dir, old_files[i]);
    if (rename(path, temp) != 0) return 1;
  }
  for (int i = 2; i < argc; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, argv[i]);
    temporary_path(temp, sizeof temp, dir, argv[i]);
    if (rename(temp, path) != 0) return 1;
  }
  if (flush_directory(dir) != 0 || flush_directory(colors) != 0) return 1;
  return unlink(journal) != 0 || unlink(intent) != 0;
}
