// The current directory holds the listing and the log, and what the listing says is deleted.
// DOS ran one program at a time, on a disk of its own; on Linux a directory may be shared
// with other users, and two runs of one user may meet in it. So the run works only in a
// directory where nobody but its user (and root) can add, rename or remove those files,
// and it holds, until the process ends, a lock that only the user's own processes can take.
//
// The lock is a file named by the current directory's device and inode, locked with flock,
// in a directory only the user can reach: the user's runtime directory (XDG_RUNTIME_DIR,
// where it is the user's own, mode 0700), else one of the user's own in /tmp
// (/tmp/tirloska-UID, made 0700 by the first run and removed by none: a name in /tmp is
// anybody's to take once it is gone, as tmux keeps /tmp/tmux-UID). Another user can neither
// open the lock file (so cannot hold the lock) nor put one in its place; a directory of
// theirs at /tmp/tirloska-UID is not used, and the run then goes on unlocked and says so on
// standard error at once. The lock file holds the pid of the run that holds it, for the
// message of a second run, and is removed when the run ends.

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/files/errors.h"
#include "platform/files/look_only.h"
#include "platform/files/own_file.h"
#include "platform/files/preview.h"
#include "platform/host/calls.h"
#include "platform/host/fd.h"
#include "platform/host/write_all.h"
#include "platform/report.h"
#include "platform/system.h"

namespace {

// A directory opened without being read, and what it is.
struct Looked {
  host::Fd fd;
  struct stat status {};
};
host::Result<Looked> OpenAndLook(int dirFd, const char* name, int flags) {
  HOST_TRY_VALUE(const int opened,
                 host::OpenAt(dirFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags));
  Looked looked{host::Fd(opened)};
  HOST_TRY_VALUE(looked.status, host::FStat(looked.fd.Get()));
  return looked;
}

// A directory for the lock: `name` in `parent`, where the parent keeps its names from
// others and the directory itself is the user's own and writable by nobody else, opened
// without following a link. With `create`, made (0700) when missing. Nothing, with why not
// in `why` ("" where the directory is simply not there), otherwise.
host::Fd PrivateDirectory(const char* parent, const std::string& name, bool create,
                          std::string& why) {
  const std::string path = std::string(parent) + "/" + name;
  host::Result<Looked> base = OpenAndLook(AT_FDCWD, parent, 0);
  if (!base.Ok()) {
    const int error = base.Error().Number();
    why = error == ENOENT ? "" : ErrorReason(parent, base.Error());
    return host::Fd();
  }
  if (const std::string others = WhyOthersMayChangeNames(base->fd.Get(), base->status);
      !others.empty()) {
    why = std::string(parent) + " " + others;
    return host::Fd();
  }
  if (create) {
    const host::Result<void> made = host::MkDirAt(base->fd.Get(), name.c_str(), 0700);
    if (!made.Ok() && !made.FailedWith(EEXIST)) {
      why = CannotReason("make", path, made.Error());
      return host::Fd();
    }
  }
  host::Result<Looked> directory = OpenAndLook(base->fd.Get(), name.c_str(), O_NOFOLLOW);
  if (!directory.Ok()) {
    const int error = directory.Error().Number();
    why = error == ENOENT && !create ? "" : ErrorReason(path, directory.Error());
    return host::Fd();
  }
  const struct stat& status = directory->status;
  if (status.st_uid != host::EffectiveUser()) {
    why = path + " is owned by another user (uid " + std::to_string(status.st_uid) + ")";
    return host::Fd();
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = path + " is writable by others";
    return host::Fd();
  }
  return std::move(directory->fd);
}

// The lock file's name for a current directory of this status: its device and inode.
std::string LockName(const struct stat& current) {
  return "tirloska-" + std::to_string(current.st_dev) + "-" + std::to_string(current.st_ino) +
         ".lock";
}

struct Lock {
  host::Fd directory;
  std::string name;
  host::Fd file;
};

// The user's runtime directory, where XDG_RUNTIME_DIR names one that is the user's own with
// mode 0700 (as the session manager makes it); nothing otherwise.
host::Fd RuntimeDirectory() {
  const char* const path = std::getenv("XDG_RUNTIME_DIR");
  if (path == nullptr || path[0] != '/') return host::Fd();
  host::Result<Looked> directory = OpenAndLook(AT_FDCWD, path, 0);
  if (!directory.Ok()) return host::Fd();
  const struct stat& status = directory->status;
  if (status.st_uid != host::EffectiveUser() || (status.st_mode & 07777) != 0700) {
    return host::Fd();
  }
  return std::move(directory->fd);
}

// The place of the user's locks: the runtime directory, else /tmp/tirloska-UID, made there
// when `make` and missing; nothing (with `why`) where it is not the user's own.
host::Fd LockPlaceOf(bool make, std::string& why) {
  host::Fd place = RuntimeDirectory();
  if (place.Valid()) return place;
  return PrivateDirectory("/tmp", "tirloska-" + std::to_string(host::EffectiveUser()), make, why);
}

// The lock held for the run, never destroyed: it is removed by an exit handler.
Lock& Held() {
  static Lock* held = new Lock;
  return *held;
}

// Where another run's lock is met: its pid, where the lock file names a process that is
// there, in words for the message.
std::string Holder(int fd) {
  char bytes[32] = {};
  const host::Result<std::size_t> got = host::PRead(fd, bytes, sizeof bytes - 1, 0);
  const long pid = got.Ok() && got.Value() > 0 ? std::strtol(bytes, nullptr, 10) : 0;
  if (pid <= 0 || pid > INT_MAX) return "another tirloska run";
  const host::Result<void> there = host::Kill(static_cast<pid_t>(pid), 0);
  if (!there.Ok() && !there.FailedWith(EPERM)) return "another tirloska run";
  return "another tirloska run (pid " + std::to_string(pid) + ")";
}

// PLACE_GONE: the directory was removed (by a run that ended) before the lock file was made
// in it; the place is made again.
enum class Taken { HELD, NOT_HERE, NO_LOCKS, PLACE_GONE };

// Takes the lock file `name` in `directory`. Another run holding it: 70, with what holds it.
// The file is checked to be still at its name once locked: a run that ends removes it,
// and one that opened it just before then must not hold a file that no name leads to.
Taken TakeLock(host::Fd directory, const std::string& name, std::string& why) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const host::Result<int> opened =
        host::OpenAt(directory.Get(), name.c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (opened.FailedWith(ENOENT)) return Taken::PLACE_GONE;
    host::Fd file(opened);
    const host::Result<struct stat> looked =
        opened.Ok() ? host::FStat(file.Get()) : host::Result<struct stat>(opened.Error());
    if (!looked.Ok()) {
      why = CannotReason("open the lock", name, looked.Error());
      return Taken::NOT_HERE;
    }
    const struct stat& status = looked.Value();
    if (!S_ISREG(status.st_mode) || status.st_uid != host::EffectiveUser()) {
      why = "the lock " + name + " is not a file of yours";
      return Taken::NOT_HERE;
    }
    const host::Result<void> locked =
        host::Retried([&] { return host::LockExclusive(file.Get()); });
    if (locked.FailedWith(EWOULDBLOCK)) {
      ThrowFailure(PERMISSION_DENIED,
                   Holder(file.Get()) + " holds " + host::CurrentDirectoryName());
    }
    // ENOLCK, EOPNOTSUPP and the like: no locking here at all.
    if (!locked.Ok()) return Taken::NO_LOCKS;
    const host::Result<struct stat> named =
        host::FStatAt(directory.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (!named.Ok() || named->st_dev != status.st_dev || named->st_ino != status.st_ino) {
      continue;
    }
    char pid[16];
    const int length =
        std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(host::ProcessId()));
    // Without it, a second run's message names no pid: the lock holds all the same.
    static_cast<void>(host::PWrite(file.Get(), pid, static_cast<std::size_t>(length), 0));
    Lock& held = Held();
    held.directory = std::move(directory);
    held.name = name;
    held.file = std::move(file);
    return Taken::HELD;
  }
  why = "the lock " + name + " keeps changing";
  return Taken::NOT_HERE;
}

// Why others could change the names of the current directory, as words that follow "it";
// "" when nobody can but the user and root.
std::string WhyOthersMayChangeCurrentNames() {
  const host::Result<Looked> current = OpenAndLook(AT_FDCWD, ".", 0);
  if (!current.Ok()) {
    ThrowCannot(current.Error(), HostContext::DIRECTORY, "look at", "the current directory");
  }
  const std::string others = WhyOthersMayChangeNames(current->fd.Get(), current->status);
  if (others.empty()) return "";
  return others + ", so others could replace the listing or the log there";
}

// The lock's file for the current directory, where a run would take it: its name, and the
// place that holds it (nothing where a run would find no place, or the current directory
// cannot be looked at). Makes nothing.
struct LockPlace {
  std::string name;
  host::Fd place;
};
LockPlace FindLockPlace() {
  const host::Result<struct stat> current = host::FStatAt(AT_FDCWD, ".", 0);
  if (!current.Ok()) return {};
  LockPlace found;
  found.name = LockName(current.Value());
  std::string why;
  found.place = LockPlaceOf(false, why);
  return found;
}

// A process holds a lock (flock) on the file of this status, as /proc/locks tells; where it
// cannot be read, `holderThere`: whether the process the lock file names is there.
bool LockedByAProcess(const struct stat& status, bool holderThere) {
  const host::Result<std::string> locks = host::ReadWholeFile("/proc/locks");
  if (!locks.Ok()) return holderThere;
  const std::string& text = locks.Value();
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953042 0 EOF"; a waiter's line has "->".
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, " %02x:%02x:%llu ", major(status.st_dev),
                minor(status.st_dev), static_cast<unsigned long long>(status.st_ino));
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.find(" FLOCK ") != std::string_view::npos &&
        line.find("->") == std::string_view::npos && line.find(wanted) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// What holds the lock on the current directory, looked at and never taken ("another tirloska
// run (pid 123)"); "" when nothing does.
std::string LockHolder() {
  const LockPlace lock = FindLockPlace();
  if (!lock.place.Valid()) return "";
  const host::Result<int> opened =
      host::OpenAt(lock.place.Get(), lock.name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!opened.Ok()) return "";
  const host::Fd file(opened.Value());
  const host::Result<struct stat> status = host::FStat(file.Get());
  if (!status.Ok() || !S_ISREG(status->st_mode) || status->st_uid != host::EffectiveUser()) {
    return "";
  }
  std::string holder = Holder(file.Get());
  if (!LockedByAProcess(status.Value(), holder.find("(pid") != std::string::npos)) return "";
  return holder;
}
}  // namespace

void TrustCurrentDirectory() {
  Guarded([&] {
    const std::string others = WhyOthersMayChangeCurrentNames();
    if (others.empty()) return;
    ThrowFailure(PERMISSION_DENIED, "will not run in " + host::CurrentDirectoryName() + ": it " +
                                        others +
                                        "; run tirloska from a directory only you can write");
  });
}

bool ForeseeStart(const Text& logName, const Text& listName) {
  return Guarded(false, [&] {
    if (const std::string others = WhyOthersMayChangeCurrentNames(); !others.empty()) {
      PreviewRunWould("refuse", "it " + others);
      return false;
    }
    if (const std::string holder = LockHolder(); !holder.empty()) {
      PreviewRunWould("refuse", holder + " holds it");
      return false;
    }
    if (const std::string why = WhyLeftOverStays(listName); !why.empty()) {
      PreviewRunWould("refuse", why);
      return false;
    }
    if (const std::string why = WhyNoneCanBeMade(listName); !why.empty()) {
      PreviewRunWould("stop", "the listing command would fail: " + why);
      return false;
    }
    if (const std::string why = WhyAppendFails(logName); !why.empty()) {
      PreviewRunWould("refuse", why);
      return false;
    }
    return true;
  });
}

void LockCurrentDirectory() {
  Guarded([&] {
    if (Held().file.Valid()) return;
    // A directory that cannot be looked at cannot be locked either: the run goes on
    // unlocked, as where the file system has no locks.
    const host::Result<struct stat> current = host::FStatAt(AT_FDCWD, ".", 0);
    if (!current.Ok()) return;
    const std::string name = LockName(current.Value());
    std::string why;
    for (int attempt = 0; attempt < 8; ++attempt) {
      host::Fd place = LockPlaceOf(true, why);
      if (!place.Valid()) break;
      const Taken taken = TakeLock(std::move(place), name, why);
      if (taken == Taken::PLACE_GONE) continue;
      if (taken != Taken::NOT_HERE) return;
      break;
    }
    if (why.empty()) why = "the place of its lock keeps being removed";
    // At once: a run that ends by a signal, or is killed, would never say it.
    WriteToStandardError("tirloska: " + host::CurrentDirectoryName() +
                         " is not locked against a second run: " + why + "\n");
  });
}

void UnlockCurrentDirectory() {
  Lock& held = Held();
  if (!held.file.Valid()) return;
  // Removed while still locked, so that a run that opened it meanwhile finds no name
  // leading to it and takes a new one.
  static_cast<void>(host::UnlinkAt(held.directory.Get(), held.name.c_str(), 0));
  held.file.Reset();
  held.directory.Reset();
}
