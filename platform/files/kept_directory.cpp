#include "platform/files/kept_directory.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/files/drive_holds.h"
#include "platform/files/local_file_systems.h"
#include "platform/host/beneath.h"
#include "platform/host/close_later.h"
#include "platform/host/fd.h"
#include "platform/report.h"

namespace {
// What a watched level is watched for: its own move or removal, and an entry of it moved,
// replaced or removed (the next level down, or the directory held). IN_IGNORED and
// IN_Q_OVERFLOW come without asking. The files the pass deletes lie in the directory held,
// which is below every watched level, so their removals report nothing.
constexpr std::uint32_t ABOVE = IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE | IN_ONLYDIR;

struct Level {
  std::string name;  // the host name below the level above; "" for the drive's root
  int watch = -1;
};

struct Kept {
  host::Fd events;          // the inotify instance
  host::Fd mounts;          // /proc/self/mountinfo: polling it reports each change of mounts once
  host::Fd ready;           // epoll of both: one cheap call tells whether either has news
  int base = -1;            // the drive's root the chain starts from
  unsigned char drive = 0;  // its letter, upper case
  bool trustKnown = false;
  bool trusted = false;
  // Watched, the root first, down to the parent of the directory held: siblings share
  // every level. The deepest level is held open (`parent`; the root is `base`).
  std::vector<Level> chain;
  host::Fd parent;
  host::Fd directory;        // the directory held, an entry of the deepest level
  std::string text;          // the directory text of the names it serves
  std::string lastText;      // the directory text of the name resolved last
  bool refused = false;      // its watches could not be set up: not tried again for it
  bool givenUp = false;      // the run ran out of descriptors: no watches any more
  std::vector<int> removed;  // watches removed whose IN_IGNORED is still to be read
};

Kept& TheKept() {
  static Kept* const kept = new Kept;  // never destroyed: deletions run until the very end
  return *kept;
}

// inotify takes a path; the descriptor's own entry in /proc names the very directory that
// was opened, whatever its path is by now.
std::string PathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Reads everything the instance holds; true when all of it is the IN_IGNORED of a watch
// removed here, which is then no longer awaited.
bool OnlyRemovals(Kept& kept) {
  alignas(inotify_event) char buffer[4096];
  bool only = true;
  for (;;) {
    const host::Result<std::size_t> got =
        host::Retried([&] { return host::Read(kept.events.Get(), buffer, sizeof buffer); });
    if (!got.Ok() || got.Value() == 0) {
      kept.removed.clear();
      return only && (got.Ok() || got.FailedWith(EAGAIN));
    }
    for (std::size_t at = 0; at < got.Value();) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += sizeof(inotify_event) + event->len;
      const bool ours =
          (event->mask & IN_IGNORED) != 0 &&
          std::find(kept.removed.begin(), kept.removed.end(), event->wd) != kept.removed.end();
      if (!ours) only = false;
    }
  }
}

// Removes the watches of the levels below the first `keep`; their IN_IGNORED is read with
// the next look for news.
void RemoveLevels(Kept& kept, std::size_t keep) {
  while (kept.chain.size() > keep) {
    // Removed whatever it says: a watch that fails to go reports nothing more we wait for.
    static_cast<void>(host::RemoveWatch(kept.events.Get(), kept.chain.back().watch));
    kept.removed.push_back(kept.chain.back().watch);
    kept.chain.pop_back();
  }
}

void LetDirectoryGo(Kept& kept) {
  host::CloseLater(kept.directory.Release());
  kept.text.clear();
}

// Ends every proof: no directory held, no watch left, nothing pending on the instance.
void Forget(Kept& kept) {
  LetDirectoryGo(kept);
  host::CloseLater(kept.parent.Release());
  if (!kept.events.Valid()) return;
  RemoveLevels(kept, 0);
  OnlyRemovals(kept);
}

}  // namespace

// The chain and the root it starts from go, as for a root seen first.
void ForgetTheDrive() {
  Kept& kept = TheKept();
  Forget(kept);
  kept.base = -1;
  kept.drive = 0;
  kept.trustKnown = false;
  kept.lastText.clear();
  kept.refused = false;
}

namespace {

// True when nothing was reported since the last look: no event on any watch but the
// removal of one removed here, no change of mounts. One epoll_wait() of both, which costs a
// third of a poll() of the two: the kernel puts either on the ready list before the call
// that moved or mounted returns.
bool Unchanged(Kept& kept) {
  if (!kept.ready.Valid()) return true;  // no chain is watched without it
  epoll_event news[2];
  const host::Result<int> count = host::EpollWait(kept.ready.Get(), news, 2, 0);
  if (!count.Ok()) return false;
  if (count.Value() == 0) return true;
  for (int i = 0; i < count.Value(); ++i) {
    if (news[i].data.fd != kept.events.Get()) return false;  // the mounts changed
  }
  return !kept.removed.empty() && OnlyRemovals(kept);
}

bool Trusted(Kept& kept) {
  if (!kept.trustKnown) {
    const host::Result<struct statfs> fileSystem = host::FStatFs(kept.base);
    kept.trusted = fileSystem.Ok() && LocalFileSystem(fileSystem.Value());
    kept.trustKnown = true;
  }
  return kept.trusted;
}

bool Ready(Kept& kept) {
  if (kept.givenUp) return false;
  if (!kept.events.Valid()) {
    const host::Result<int> events = host::WatchInit();
    if (!events.Ok()) return false;
    kept.events.Reset(events.Value());
  }
  if (!kept.mounts.Valid()) {
    // Opened before any directory of a chain is: a mount before it is seen by the openings
    // (no mount is crossed), one after it by the wait for news.
    const host::Result<int> mounts =
        host::OpenAt(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (!mounts.Ok()) return false;
    kept.mounts.Reset(mounts.Value());
  }
  if (!kept.ready.Valid()) {
    host::Fd ready(host::EpollCreate());
    if (!ready.Valid() || !host::EpollAdd(ready.Get(), kept.events.Get(), EPOLLIN).Ok() ||
        !host::EpollAdd(ready.Get(), kept.mounts.Get(), EPOLLPRI).Ok()) {
      return false;
    }
    kept.ready = std::move(ready);
  }
  return true;
}

int DeepestLevel(const Kept& kept) { return kept.parent.Valid() ? kept.parent.Get() : kept.base; }

// Out of descriptors (EMFILE) with nothing left to close earlier: the watches give up theirs
// (the directories held, the inotify instance, the mounts and their epoll), closed at once,
// and are not set up again in this run, whose paths are then resolved from the root as
// without watches. False when they held none.
bool GiveUpWatches(Kept& kept) {
  const bool held = kept.events.Valid() || kept.mounts.Valid() || kept.ready.Valid() ||
                    kept.parent.Valid() || kept.directory.Valid();
  kept.givenUp = true;
  kept.directory.Reset();
  kept.parent.Reset();
  kept.ready.Reset();
  kept.mounts.Reset();
  kept.events.Reset();  // its watches go with it
  kept.chain.clear();
  kept.removed.clear();
  kept.text.clear();
  host::CloseWaitingNow();
  return held;
}

// ResolveDirectory, tried again once the watches have given up their descriptors where the
// run ran out of them, so that a run under a small limit closes earlier rather than fails.
ResolvedDirectory ResolveFromTheRoot(Kept& kept, const DosName& name) {
  try {
    return ResolveDirectory(name, ListedSpelling(name));
  } catch (const PlatformFailure& failure) {
    if (failure.code != TOO_MANY_FILES || !GiveUpWatches(kept)) throw;
  }
  // The first try's failure (and the reason it carried) goes with it: the run goes on.
  return ResolveDirectory(name, ListedSpelling(name));
}

// Watches the chain from the root down to the directory at `names` and holds that one
// open. The levels the chain before shares with it stay as they are; each new level is
// opened beneath the one above once that one is watched for its entries, then watched
// through its own descriptor, so that no move between an opening and its watch goes
// unseen. What the openings found is proven by the look for news that follows them. False
// where the chain cannot be set up (the caller forgets it).
bool WatchLevels(Kept& kept, const std::vector<std::string>& names) {
  if (!Trusted(kept) || !Ready(kept)) return false;
  const int events = kept.events.Get();
  std::size_t same = 0;
  while (same < names.size() && same + 1 < kept.chain.size() &&
         kept.chain[same + 1].name == names[same]) {
    ++same;
  }
  if (kept.chain.empty()) {
    const host::Result<int> watch = host::AddWatch(events, PathOf(kept.base).c_str(), ABOVE);
    if (!watch.Ok()) return false;
    kept.chain.push_back(Level{"", watch.Value()});
  } else if (same + 1 < kept.chain.size()) {
    RemoveLevels(kept, same + 1);
    host::CloseLater(kept.parent.Release());
    if (same > 0) {
      // The deepest shared level, by its path: every level on the way is watched.
      std::string path = names[0];
      for (std::size_t i = 1; i < same; ++i) path += "/" + names[i];
      kept.parent = host::Fd(host::OpenBeneath(kept.base, path.c_str(), O_PATH | O_DIRECTORY));
      if (!kept.parent.Valid()) return false;
    }
  }
  for (std::size_t i = same; i < names.size(); ++i) {
    host::Fd below(host::OpenBeneath(DeepestLevel(kept), names[i].c_str(), O_PATH | O_DIRECTORY));
    if (!below.Valid()) return false;
    const host::Result<int> watch = host::AddWatch(events, PathOf(below.Get()).c_str(), ABOVE);
    if (!watch.Ok()) return false;
    kept.chain.push_back(Level{names[i], watch.Value()});
    host::CloseLater(kept.parent.Release());
    kept.parent = std::move(below);
  }
  return true;
}

// True when the directory of `name` is an entry of the deepest watched level, on the
// drive whose root the chain starts from.
bool SiblingOfHeld(const Kept& kept, const DosName& name) {
  if (kept.chain.empty() ||
      AsciiUpper(static_cast<char>(name.drive)) != static_cast<char>(kept.drive) ||
      name.directories.size() != kept.chain.size()) {
    return false;
  }
  for (std::size_t i = 1; i < kept.chain.size(); ++i) {
    if (kept.chain[i].name != name.directories[i - 1]) return false;
  }
  return true;
}

// Holds the directory `leaf` of the deepest watched level for the names of `text`: opened
// beneath it, then proven by a look for news. False where it is not there with that
// spelling, or news came (the chain is then forgotten).
bool HoldEntry(Kept& kept, const std::string& leaf, std::string_view text) {
  host::Fd below(host::OpenBeneath(DeepestLevel(kept), leaf.c_str(), O_PATH | O_DIRECTORY));
  if (!below.Valid()) return false;
  if (!Unchanged(kept)) {
    host::CloseLater(below.Release());
    Forget(kept);
    return false;
  }
  LetDirectoryGo(kept);
  kept.directory = std::move(below);
  kept.text = std::string(text);
  return true;
}
}  // namespace

int DirectoryForDeletion(const DosName& name, ResolvedDirectory& resolved) {
  Kept& kept = TheKept();
  // Only a full path of the drive names one directory for good: a relative name follows
  // the current directory, and ".." steps are resolved one by one.
  const bool onePlace = name.onDrive && !name.directories.empty() && !HasDotParts(name);
  // One look for news a name: before the directory held serves again, or after a sibling
  // of it is opened, so that it proves the opening too.
  if (onePlace && kept.directory.Valid() && kept.text == name.directoryText) {
    if (Unchanged(kept)) return kept.directory.Get();
    Forget(kept);
  } else if (onePlace && SiblingOfHeld(kept, name)) {
    // One opening beneath the level they share, as cheap as the resolution from the root
    // it stands for.
    if (HoldEntry(kept, name.directories.back(), name.directoryText)) {
      kept.lastText = std::string(name.directoryText);
      return kept.directory.Get();
    }
  } else if (!Unchanged(kept)) {
    Forget(kept);
  }
  if (!onePlace) {
    resolved = ResolveFromTheRoot(kept, name);
    return resolved.Fd();
  }
  resolved = ResolveFromTheRoot(kept, name);
  LetDirectoryGo(kept);
  // Watched from the second name in a directory on: a directory that holds one listed
  // file costs what it did before.
  const bool again = kept.lastText == name.directoryText;
  if (!again) {
    kept.lastText = std::string(name.directoryText);
    kept.refused = false;
  }
  if (resolved.base != kept.base) {
    Forget(kept);
    kept.base = resolved.base;
    kept.drive = static_cast<unsigned char>(AsciiUpper(static_cast<char>(name.drive)));
    kept.trustKnown = false;
  }
  if (!again || kept.refused) return resolved.Fd();
  // A directory found by its letter case alone is not kept: an entry with the exact
  // spelling may appear, and would win.
  std::vector<std::string> names = host::SplitHostPath(resolved.path);
  if (names != name.directories) return resolved.Fd();
  const std::string leaf = std::move(names.back());
  names.pop_back();
  if (!WatchLevels(kept, names)) {
    // Not trusted here, or inotify's limits reached: this directory is resolved from the
    // root for each of its names, as without watches.
    Forget(kept);
    kept.refused = true;
    return resolved.Fd();
  }
  // News while the chain was set up: whatever was found may stand elsewhere by now.
  if (!HoldEntry(kept, leaf, name.directoryText)) {
    resolved = ResolveFromTheRoot(kept, name);
    return resolved.Fd();
  }
  return kept.directory.Get();
}
