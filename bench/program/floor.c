/* The floor of a run: what the deletion rules cost at the least, as the whole-run benchmark
 * measures it beside tirloska and find. It does what a run does with each listed file and
 * nothing else, in the same order and on the same files:
 *
 *   - doscmd writes the listing (the same command line as a run hands it);
 *   - the log gets the header, then for each file one write of the line so far (the status
 *     of the file before, this path and its 15 full stops), as the log on disk shows a path
 *     before its file is gone;
 *   - the watches' epoll_wait (the kept directory's proof), fstatat of the entry (the kind
 *     and read-only rules), unlinkat relative to the directory held;
 *   - for each new directory: the directory opened beneath its parent and held; the levels
 *     above it watched (inotify, entries moved or removed), only those that changed.
 *
 * No screen, no case-insensitive lookup, no failure handling beyond stopping: a contender,
 * not a program. The log is written as a run writes it, one write() a record; through a
 * shared mapping reserved ahead with fallocate (--mapped-log) it is a reference line only,
 * what a log line would cost without a system call.
 *
 *   floor [--mapped-log] DOSCMD        (in the run's current directory, DOS_DRIVE_C set)
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#define ABOVE                                                                             \
  (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | \
   IN_ONLYDIR)
#define MAX_DEPTH 64
#define DOTS "..............."
#define RESERVE_STEP (1 << 20)

static void die(const char* what) {
  perror(what);
  exit(1);
}

static int open_beneath(int base, const char* path) {
  struct open_how how = {
      .flags = O_PATH | O_DIRECTORY | O_CLOEXEC,
      .resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS};
  int fd = (int)syscall(SYS_openat2, base, path, &how, sizeof how);
  if (fd < 0) die(path);
  return fd;
}

/* The log: plain writes, or a shared mapping grown ahead. */
static int logFd = -1;
static int mapped = 0;
static char* map = NULL;
static off_t mapLength = 0;
static off_t logLength = 0;
static char line[65536];
static size_t lineUsed = 0;

static void log_add(const char* bytes, size_t size) {
  memcpy(line + lineUsed, bytes, size);
  lineUsed += size;
}

static void log_flush(void) {
  if (!mapped) {
    if (write(logFd, line, lineUsed) != (ssize_t)lineUsed) die("write");
  } else {
    if (logLength + (off_t)lineUsed > mapLength) {
      off_t grown = mapLength + RESERVE_STEP;
      if (fallocate(logFd, 0, mapLength, grown - mapLength) != 0) die("fallocate");
      char* again = mremap(map, (size_t)mapLength, (size_t)grown, MREMAP_MAYMOVE);
      if (again == MAP_FAILED) die("mremap");
      map = again;
      mapLength = grown;
    }
    memcpy(map + logLength, line, lineUsed);
  }
  logLength += (off_t)lineUsed;
  lineUsed = 0;
}

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "--mapped-log") == 0) {
    mapped = 1;
    ++arg;
  }
  if (arg + 1 != argc) {
    fprintf(stderr, "usage: floor [--mapped-log] DOSCMD\n");
    return 2;
  }
  const char* rootPath = getenv("DOS_DRIVE_C");
  if (rootPath == NULL) die("DOS_DRIVE_C");

  char* child[] = {argv[arg], "/C", "dir C:\\*.bak /b /s >tirloska.dat", NULL};
  pid_t pid;
  int status;
  if ((errno = posix_spawn(&pid, argv[arg], NULL, NULL, child, environ)) != 0) die("spawn");
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 2) {
    die("doscmd");
  }

  const int root = open(rootPath, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) die(rootPath);
  logFd = open("tirloska.log", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (logFd < 0) die("tirloska.log");
  struct stat logStatus;
  if (fstat(logFd, &logStatus) != 0) die("fstat");
  logLength = logStatus.st_size;
  if (mapped) {
    mapLength = logLength + RESERVE_STEP;
    if (fallocate(logFd, 0, 0, mapLength) != 0) die("fallocate");
    map = mmap(NULL, (size_t)mapLength, PROT_READ | PROT_WRITE, MAP_SHARED, logFd, 0);
    if (map == MAP_FAILED) die("mmap");
  } else if (lseek(logFd, 0, SEEK_END) < 0) {
    die("lseek");
  }
  const int listing = open("tirloska.dat", O_RDONLY | O_CLOEXEC);
  if (listing < 0) die("tirloska.dat");

  const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const int mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  const int ready = epoll_create1(EPOLL_CLOEXEC);
  if (events < 0 || mounts < 0 || ready < 0) die("watches");
  struct epoll_event event = {.events = EPOLLIN};
  event.data.fd = events;
  if (epoll_ctl(ready, EPOLL_CTL_ADD, events, &event) != 0) die("epoll_ctl");
  event.events = EPOLLPRI;
  event.data.fd = mounts;
  if (epoll_ctl(ready, EPOLL_CTL_ADD, mounts, &event) != 0) die("epoll_ctl");

  char procPath[64];
  snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", root);
  /* The watched levels: the root, then each directory above the one held. */
  int watches[MAX_DEPTH + 1];
  size_t ends[MAX_DEPTH + 1]; /* where each level's name ends in the directory text */
  int watched = 1;
  watches[0] = inotify_add_watch(events, procPath, ABOVE);
  if (watches[0] < 0) die("inotify_add_watch");
  ends[0] = 0;

  log_add("              The following files were processed on 01-01-2000\r\n", 64);
  for (int i = 0; i < 78; ++i) log_add("-", 1);
  log_add("\r\n", 2);

  static char block[1 << 16];
  static char held[65536]; /* the directory text held, '/'-separated */
  static char wanted[65536];
  size_t heldLength = (size_t)-1;
  int directory = -1;
  const char* status_text = NULL;
  size_t carried = 0;
  for (;;) {
    const ssize_t got = read(listing, block + carried, sizeof block - carried);
    if (got < 0) die("read");
    const size_t size = carried + (size_t)got;
    size_t at = 0;
    for (;;) {
      char* end = memchr(block + at, '\n', size - at);
      if (end == NULL && got > 0) break;
      if (end == NULL && at == size) break;
      size_t length = (end != NULL ? (size_t)(end - block) : size) - at;
      char* path = block + at;
      at += length + (end != NULL);
      if (length > 0 && path[length - 1] == '\r') --length;
      if (length < 4) continue;
      /* "C:\DIR\...\NAME": the directory text and the name. */
      size_t slash = length;
      while (slash > 2 && path[slash - 1] != '\\') --slash;
      const size_t dirLength = slash > 3 ? slash - 4 : 0;
      for (size_t i = 0; i < dirLength; ++i) {
        wanted[i] = path[3 + i] == '\\' ? '/' : path[3 + i];
      }
      wanted[dirLength] = '\0';
      char name[4096];
      memcpy(name, path + slash, length - slash);
      name[length - slash] = '\0';

      if (status_text != NULL) log_add(status_text, strlen(status_text));
      log_add(path, length);
      log_add(DOTS, 15);
      log_flush();

      if (heldLength != dirLength || memcmp(held, wanted, dirLength) != 0) {
        /* The levels above the new directory: keep those it shares, watch the rest. */
        size_t parentEnds[MAX_DEPTH + 1];
        int parents = 1;
        parentEnds[0] = 0;
        for (size_t i = 0; i < dirLength; ++i) {
          if (wanted[i] == '/' && parents <= MAX_DEPTH) parentEnds[parents++] = i;
        }
        int same = 1;
        while (same < watched && same < parents && ends[same] == parentEnds[same] &&
               heldLength != (size_t)-1 && memcmp(held, wanted, ends[same]) == 0) {
          ++same;
        }
        while (watched > same) inotify_rm_watch(events, watches[--watched]);
        for (; watched < parents; ++watched) {
          wanted[parentEnds[watched]] = '\0';
          const int level = open_beneath(root, wanted);
          wanted[parentEnds[watched]] = '/';
          snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", level);
          watches[watched] = inotify_add_watch(events, procPath, ABOVE);
          if (watches[watched] < 0) die("inotify_add_watch");
          ends[watched] = parentEnds[watched];
          close(level);
        }
        if (directory >= 0) close(directory);
        directory = dirLength == 0 ? dup(root) : open_beneath(root, wanted);
        memcpy(held, wanted, dirLength + 1);
        heldLength = dirLength;
      }

      struct epoll_event news[2];
      if (epoll_wait(ready, news, 2, 0) > 0) {
        char drained[4096];
        while (read(events, drained, sizeof drained) > 0) {
        }
      }
      struct stat entry;
      if (fstatat(directory, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) die(name);
      if (S_ISREG(entry.st_mode) && (entry.st_mode & 0222) != 0) {
        if (unlinkat(directory, name, 0) != 0) die(name);
        status_text = "Deleted\r\n";
      } else {
        status_text = " SYSTEM FILE, Not Deleted!\r\n";
      }
    }
    if (got == 0) break;
    carried = size - at;
    memmove(block, block + at, carried);
  }
  if (status_text != NULL) log_add(status_text, strlen(status_text));
  for (int i = 0; i < 78; ++i) log_add("-", 1);
  log_add("\r\n", 2);
  log_flush();
  if (mapped) {
    munmap(map, (size_t)mapLength);
    if (ftruncate(logFd, logLength) != 0) die("ftruncate");
  }
  close(logFd);
  unlink("tirloska.dat");
  return 0;
}
