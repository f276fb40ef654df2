#include "platform/files/kept_directory.h"

#include <linux/magic.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/host/beneath.h"
#include "platform/host/close_later.h"
#include "platform/host/fd.h"

namespace {
// What a directory above the kept one is watched for: its own move or removal, and an entry
// of it moved, replaced or removed (the next directory of the chain, between its opening
// and its own watch). IN_IGNORED and IN_Q_OVERFLOW come without asking.
constexpr std::uint32_t ABOVE = IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE | IN_ONLYDIR;
// The kept directory itself: its own move or removal only. Its entries are the files the
// pass deletes, and their events would end the reuse at every file.
constexpr std::uint32_t SELF = IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_ONLYDIR;

// File systems whose changes all pass through this kernel, so that inotify sees every move:
// local disks and memory. On a network file system another machine moves directories
// unseen; FUSE and overlay file systems change beneath their own layer. Everything not
// named here is resolved from the root for every path.
bool WatchesAreTrusted(const struct statfs& fileSystem) {
  switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      return true;
    default:
      return false;
  }
}

struct Level {
  std::string name;  // the host name below the level above; "" for the drive's root
  int watch = -1;
};

struct Kept {
  host::Fd events;  // the inotify instance
  host::Fd mounts;  // /proc/self/mountinfo: polling it reports each change of mounts once
  host::Fd ready;   // epoll of both: one cheap call tells whether either has news
  int base = -1;    // the drive's root the chain starts from, and its drive table
  unsigned generation = 0;
  bool trustKnown = false;
  bool trusted = false;
  std::vector<Level> chain;  // watched, the root first
  host::Fd directory;        // the deepest level of the chain, while it serves a path
  std::string text;          // the directory text of the names it serves
  std::string lastText;      // the directory text of the name resolved last
  bool refused = false;      // its watches could not be set up: not tried again for it
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // never destroyed: deletions run until the very end
  return *kept;
}

// inotify takes a path; the descriptor's own entry in /proc names the very directory that
// was opened, whatever its path is by now.
std::string PathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Reads everything the instance holds; true when all of it is the IN_IGNORED of a watch
// that was just removed.
bool OnlyRemovals(Kept& kept, const std::vector<int>& removed) {
  alignas(inotify_event) char buffer[4096];
  bool only = true;
  for (;;) {
    const ssize_t got = host::Read(kept.events.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return only && (got == 0 || errno == EAGAIN);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const bool ours = (event->mask & IN_IGNORED) != 0 &&
                        std::find(removed.begin(), removed.end(), event->wd) != removed.end();
      if (!ours) only = false;
    }
  }
}

// Removes the watches of the levels below the first `keep`.
void RemoveLevels(Kept& kept, std::size_t keep, std::vector<int>& removed) {
  while (kept.chain.size() > keep) {
    host::RemoveWatch(kept.events.Get(), kept.chain.back().watch);
    removed.push_back(kept.chain.back().watch);
    kept.chain.pop_back();
  }
}

void LetDirectoryGo(Kept& kept) {
  host::CloseLater(kept.directory.Release());
  kept.text.clear();
}

// Ends every proof: no directory kept, no watch left, nothing pending on the instance.
void Forget(Kept& kept) {
  LetDirectoryGo(kept);
  if (!kept.events.Valid()) return;
  std::vector<int> removed;
  RemoveLevels(kept, 0, removed);
  OnlyRemovals(kept, removed);
}

// True when nothing was reported since the last look: no event on any watch, no change of
// mounts. One epoll_wait() of both, which costs a third of a poll() of the two: the kernel
// puts either on the ready list before the call that moved or mounted returns.
bool Unchanged(const Kept& kept) {
  if (!kept.ready.Valid()) return true;  // no chain is watched without it
  epoll_event news[2];
  return host::EpollWait(kept.ready.Get(), news, 2, 0) == 0;
}

bool Trusted(Kept& kept) {
  if (!kept.trustKnown) {
    struct statfs fileSystem {};
    kept.trusted = host::FStatFs(kept.base, &fileSystem) == 0 && WatchesAreTrusted(fileSystem);
    kept.trustKnown = true;
  }
  return kept.trusted;
}

bool Ready(Kept& kept) {
  if (!kept.events.Valid()) {
    const int fd = host::WatchInit();
    if (fd < 0) return false;
    kept.events.Reset(fd);
  }
  if (!kept.mounts.Valid()) {
    // Opened before any directory of a chain is: a mount before it is seen by the openings
    // (no mount is crossed), one after it by the wait for news.
    const int fd = host::OpenAt(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    kept.mounts.Reset(fd);
  }
  if (!kept.ready.Valid()) {
    host::Fd ready(host::EpollCreate());
    if (!ready.Valid() || host::EpollAdd(ready.Get(), kept.events.Get(), EPOLLIN) != 0 ||
        host::EpollAdd(ready.Get(), kept.mounts.Get(), EPOLLPRI) != 0) {
      return false;
    }
    kept.ready = std::move(ready);
  }
  return true;
}

// Watches the chain from the root down to the directory at `names` and keeps it open. The
// levels the chain before shares with it stay watched; each new level is opened beneath
// the one above once that one is watched for its entries, then watched through its own
// descriptor. False where the chain cannot be proven (the caller forgets it).
bool Watch(Kept& kept, const std::vector<std::string>& names) {
  if (!Trusted(kept) || !Ready(kept)) return false;
  const int events = kept.events.Get();
  std::size_t same = 0;
  while (!kept.chain.empty() && same < names.size() && same + 1 < kept.chain.size() &&
         kept.chain[same + 1].name == names[same]) {
    ++same;
  }
  std::vector<int> removed;
  RemoveLevels(kept, kept.chain.empty() ? 0 : same + 1, removed);
  if (!OnlyRemovals(kept, removed)) {
    Forget(kept);
    same = 0;
  }
  host::Fd level;  // the deepest level reached; invalid for the root
  if (kept.chain.empty()) {
    const int watch = host::AddWatch(events, PathOf(kept.base).c_str(), ABOVE);
    if (watch < 0) return false;
    kept.chain.push_back(Level{"", watch});
  } else if (same > 0) {
    // The deepest shared level, opened by its path while its watch stands: if that path
    // leads elsewhere now, the watch that AddWatch names is not the one kept.
    std::string path = names[0];
    for (std::size_t i = 1; i < same; ++i) path += "/" + names[i];
    level.Reset(host::OpenBeneath(kept.base, path.c_str(), O_PATH | O_DIRECTORY));
    if (!level.Valid()) return false;
    const int watch =
        host::AddWatch(events, PathOf(level.Get()).c_str(), same == names.size() ? SELF : ABOVE);
    if (watch != kept.chain.back().watch) {
      if (watch >= 0) host::RemoveWatch(events, watch);
      return false;
    }
  }
  for (std::size_t i = same; i < names.size(); ++i) {
    host::Fd below(host::OpenBeneath(level.Valid() ? level.Get() : kept.base, names[i].c_str(),
                                     O_PATH | O_DIRECTORY));
    if (!below.Valid()) return false;
    const int watch =
        host::AddWatch(events, PathOf(below.Get()).c_str(), i + 1 == names.size() ? SELF : ABOVE);
    if (watch < 0) return false;
    kept.chain.push_back(Level{names[i], watch});
    level = std::move(below);
  }
  kept.directory = std::move(level);
  return true;
}
}  // namespace

int DirectoryForDeletion(const DosName& name, ResolvedDirectory& resolved) {
  Kept& kept = TheKept();
  const bool unchanged = Unchanged(kept);
  if (!unchanged) Forget(kept);
  // Only a full path of the drive names one directory for good: a relative name follows
  // the current directory, and ".." steps are resolved one by one.
  if (!name.onDrive || name.directories.empty() || HasDotParts(name)) {
    resolved = ResolveDirectory(name);
    return resolved.Fd();
  }
  if (unchanged && kept.directory.Valid() && kept.text == name.directoryText &&
      kept.generation == DriveTableGeneration()) {
    return kept.directory.Get();
  }
  resolved = ResolveDirectory(name);
  LetDirectoryGo(kept);
  // Watched from the second name in a directory on: a directory that holds one listed
  // file costs what it did before.
  const bool again = kept.lastText == name.directoryText;
  if (!again) {
    kept.lastText = std::string(name.directoryText);
    kept.refused = false;
  }
  if (resolved.base != kept.base || kept.generation != DriveTableGeneration()) {
    Forget(kept);
    kept.base = resolved.base;
    kept.generation = DriveTableGeneration();
    kept.trustKnown = false;
  }
  if (!again || kept.refused) return resolved.Fd();
  // A directory found by its letter case alone is not kept: an entry with the exact
  // spelling may appear, and would win.
  const std::vector<std::string> names = host::SplitHostPath(resolved.path);
  if (names != name.directories) return resolved.Fd();
  if (!Watch(kept, names)) {
    // Not trusted here, or inotify's limits reached: this directory is resolved from the
    // root for each of its names, as without watches.
    Forget(kept);
    kept.refused = true;
    return resolved.Fd();
  }
  kept.text = std::string(name.directoryText);
  return kept.directory.Get();
}
