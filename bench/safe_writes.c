/* The floor under a conversion: the same reads and safe writes with nothing else,
 * each done the fastest safe way. The old files are read once, in pieces; the
 * run's own two records (the intent, before the outputs; the journal, before the
 * moves) are written under a temporary name, flushed and renamed, as each output
 * is, in writes of PIECE bytes, the write-back started every 8 MiB; with -b the
 * two old files move to their backups; the outputs take their names; the record of
 * the last conversion is written the same way; each directory that changed is
 * flushed once, and the other records go. Bytes are zeros: only how many counts.
 * Usage: safe_writes [-p PIECE] [-b] [-l] [-r OLD_FILE]... [-R OLD_NAME]...
 *                    DIR [DIR... --] NAME:SIZE...
 *        (NAME relative to DIR, "colors/" made; PIECE 1 MiB unless given; with -l
 *        each directory's lock file is opened, made where missing, and flocked for
 *        its work; -R names an old file in each DIR. Several DIRs, ended by "--",
 *        are each done alike, one after the other, in this one process.) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char* zeros;
static size_t piece_size = 1 << 20;

/* SIZE bytes under a temporary name, flushed, then renamed to PATH. */
static int write_safely(const char* path, const char* temp, long long size, int rename_now) {
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return -1;
  long long since_hint = 0;
  for (long long left = size; left > 0;) {
    size_t piece = left < (long long)piece_size ? (size_t)left : piece_size;
    if (write(fd, zeros, piece) != (ssize_t)piece) return -1;
    left -= (long long)piece;
    /* The fastest safe way starts the write-back early, as the converter does:
       else a large file's fsync waits for all of it, and the floor is no floor. */
    since_hint += (long long)piece;
    if (since_hint >= 8 << 20) {
      sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      since_hint = 0;
    }
  }
  if (fsync(fd) != 0 || close(fd) != 0) return -1;
  return rename_now ? rename(temp, path) : 0;
}

/* Reads a whole file in pieces, as a run reads an old file once. */
static int read_whole(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return 0; /* a missing old file is read by no run either */
  ssize_t got;
  while ((got = read(fd, zeros, piece_size)) > 0) {
  }
  close(fd);
  return got < 0 ? -1 : 0;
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

static int backups = 0, lock_each = 0;
static const char* old_names[64];
static int old_name_count = 0;

/* One directory's work: its old files read, its outputs written safely. */
static int convert_one(const char* dir, char** names, long long* sizes, int count) {
  char path[4096], temp[4096], colors[4096], intent[4096], journal[4096];
  int lock = -1;
  if (lock_each) {
    snprintf(path, sizeof path, "%s/.lock", dir);
    lock = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) return 1;
  }
  for (int i = 0; i < old_name_count; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, old_names[i]);
    if (read_whole(path) != 0) return 1;
  }
  snprintf(colors, sizeof colors, "%s/colors", dir);
  snprintf(intent, sizeof intent, "%s/.intent", dir);
  snprintf(journal, sizeof journal, "%s/.journal", dir);
  snprintf(temp, sizeof temp, "%s/.intent.tmp", dir);
  if (write_safely(intent, temp, 100, 1) != 0) return 1;
  mkdir(colors, 0777);
  for (int i = 0; i < count; ++i) {
    temporary_path(temp, sizeof temp, dir, names[i]);
    if (write_safely(NULL, temp, sizes[i], 0) != 0) return 1;
  }
  snprintf(temp, sizeof temp, "%s/.journal.tmp", dir);
  if (write_safely(journal, temp, 550, 1) != 0) return 1;
  const char* moved[] = {"kelprc", "kelpinfo"};
  for (int i = 0; backups && i < 2; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, moved[i]);
    snprintf(temp, sizeof temp, "%s/%s.bak", dir, moved[i]);
    if (rename(path, temp) != 0) return 1;
  }
  for (int i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, names[i]);
    temporary_path(temp, sizeof temp, dir, names[i]);
    if (rename(temp, path) != 0) return 1;
  }
  /* The record of the last conversion, which stays, on the disk with the names before
     the journal goes: one flush of each directory holds both. */
  char last[4096];
  snprintf(last, sizeof last, "%s/.last", dir);
  snprintf(temp, sizeof temp, "%s/.last.tmp", dir);
  if (write_safely(last, temp, 600, 1) != 0) return 1;
  if (flush_directory(dir) != 0 || flush_directory(colors) != 0) return 1;
  if (unlink(journal) != 0 || unlink(intent) != 0) return 1;
  if (lock >= 0) close(lock);
  return 0;
}

int main(int argc, char** argv) {
  int option;
  const char* old_files[64];
  int old_count = 0;
  while ((option = getopt(argc, argv, "+p:blr:R:")) != -1) {
    if (option == 'p') piece_size = (size_t)atoll(optarg);
    else if (option == 'b') backups = 1;
    else if (option == 'l') lock_each = 1;
    else if (option == 'r' && old_count < 64) old_files[old_count++] = optarg;
    else if (option == 'R' && old_name_count < 64) old_names[old_name_count++] = optarg;
    else return 1;
  }
  if (argc - optind < 2 || piece_size == 0) {
    fprintf(stderr, "usage: safe_writes [-p PIECE] [-b] [-l] [-r OLD_FILE]... [-R OLD_NAME]... "
                    "DIR [DIR... --] NAME:SIZE...\n");
    return 1;
  }
  zeros = calloc(1, piece_size);
  if (!zeros) return 1;
  for (int i = 0; i < old_count; ++i)
    if (read_whole(old_files[i]) != 0) return 1;
  int dirs_end = optind + 1;
  for (int i = optind; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) dirs_end = i;
  const int first_output = dirs_end < argc && strcmp(argv[dirs_end], "--") == 0 ? dirs_end + 1
                                                                               : dirs_end;
  const int count = argc - first_output;
  long long* sizes = calloc((size_t)count + 1, sizeof *sizes);
  if (!sizes) return 1;
  for (int i = 0; i < count; ++i) {
    char* colon = strrchr(argv[first_output + i], ':');
    if (!colon) return 1;
    *colon = '\0';
    sizes[i] = atoll(colon + 1);
  }
  for (int d = optind; d < dirs_end; ++d)
    if (convert_one(argv[d], argv + first_output, sizes, count) != 0) return 1;
  return 0;
}
