// The current directory holds the listing and the log, and what the listing says is deleted.
// DOS ran one program at a time, on a disk of its own; on Linux a directory may be shared
// with other users, and two runs of one user may meet in it. So the run works only in a
// directory where nobody but its user (and root) can add, rename or remove those files,
// and it holds, until the process ends, a lock that only the user's own processes can take.
//
// The lock is a file named by the current directory's device and inode, locked with flock,
// in a directory only the user can write: the user's runtime directory (/run/user/UID), else
// one of the user's own in /tmp (/tmp/tirloska-UID, made 0700). Another user can neither
// open that file (so cannot hold the lock) nor put one in its place; a directory of theirs
// at /tmp/tirloska-UID is not used, and the run then goes on unlocked and says so, since a
// name in /tmp is anybody's to take first. The lock file holds the pid of the run that
// holds it, for the message of a second run, and is removed when the run ends.

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "platform/files/errors.h"
#include "platform/files/own_file.h"
#include "platform/host/calls.h"
#include "platform/host/fd.h"
#include "platform/report.h"
#include "platform/system.h"

namespace {
std::string CurrentDirectoryName() {
  host::Result<std::string> current = host::CurrentDirectory();
  return current.Ok() ? std::move(current).Value() : "the current directory";
}

// A directory opened without being read, and what it is.
struct Looked {
  host::Fd fd;
  struct stat status {};
};
host::Result<Looked> OpenAndLook(int dirFd, const char* name, int flags) {
  const host::Result<int> opened =
      host::OpenAt(dirFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  if (!opened.Ok()) return opened.Error();
  Looked looked{host::Fd(opened.Value())};
  const host::Result<struct stat> status = host::FStat(looked.fd.Get());
  if (!status.Ok()) return status.Error();
  looked.status = status.Value();
  return looked;
}

// A directory for the lock: `name` in `parent`, where the parent keeps its names from
// others and the directory itself is the user's own and writable by nobody else, opened
// without following a link. With `create`, made (0700) when missing. Nothing, with why not
// in `why` ("" where the directory is simply not there), otherwise. `parentOut`, where given,
// receives the parent, opened.
host::Fd PrivateDirectory(const char* parent, const std::string& name, bool create,
                          std::string& why, host::Fd* parentOut = nullptr) {
  const std::string path = std::string(parent) + "/" + name;
  host::Result<Looked> base = OpenAndLook(AT_FDCWD, parent, 0);
  if (!base.Ok()) {
    const int error = base.Error().Number();
    why = error == ENOENT ? "" : std::string(parent) + ": " + std::strerror(error);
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
      why = "cannot make " + path + ": " + std::strerror(made.Error().Number());
      return host::Fd();
    }
  }
  host::Result<Looked> directory = OpenAndLook(base->fd.Get(), name.c_str(), O_NOFOLLOW);
  if (!directory.Ok()) {
    const int error = directory.Error().Number();
    why = error == ENOENT && !create ? "" : path + ": " + std::strerror(error);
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
  if (parentOut != nullptr) *parentOut = std::move(base->fd);
  return std::move(directory->fd);
}

struct Lock {
  host::Fd directory;
  std::string name;
  host::Fd file;
  // The directory made for locks in /tmp, removed at the end when no other run's lock is in
  // it, so that a run leaves nothing behind there: its parent, and its name.
  host::Fd madeIn;
  std::string made;
};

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
      why = "cannot open the lock " + name + ": " + std::strerror(looked.Error().Number());
      return Taken::NOT_HERE;
    }
    const struct stat& status = looked.Value();
    if (!S_ISREG(status.st_mode) || status.st_uid != host::EffectiveUser()) {
      why = "the lock " + name + " is not a file of yours";
      return Taken::NOT_HERE;
    }
    host::Result<void> locked = host::LockExclusive(file.Get());
    while (locked.FailedWith(EINTR)) locked = host::LockExclusive(file.Get());
    if (locked.FailedWith(EWOULDBLOCK)) {
      throw PlatformFailure{PERMISSION_DENIED,
                            Holder(file.Get()) + " holds " + CurrentDirectoryName()};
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
}  // namespace

void TrustCurrentDirectory() {
  Guarded([&] {
    const host::Result<Looked> current = OpenAndLook(AT_FDCWD, ".", 0);
    if (!current.Ok()) {
      ThrowCannot(current.Error(), HostContext::DIRECTORY, "look at", "the current directory");
    }
    const std::string others = WhyOthersMayChangeNames(current->fd.Get(), current->status);
    if (others.empty()) return;
    throw PlatformFailure{PERMISSION_DENIED,
                          "will not run in " + CurrentDirectoryName() + ": it " + others +
                              ", so others could replace the listing or the log there; run "
                              "tirloska from a directory only you can write"};
  });
}

void LockCurrentDirectory() {
  Guarded([&] {
    if (Held().file.Valid()) return;
    // A directory that cannot be looked at cannot be locked either: the run goes on
    // unlocked, as where the file system has no locks.
    const host::Result<struct stat> current = host::FStatAt(AT_FDCWD, ".", 0);
    if (!current.Ok()) return;
    const std::string name = "tirloska-" + std::to_string(current->st_dev) + "-" +
                             std::to_string(current->st_ino) + ".lock";
    const std::string user = std::to_string(host::EffectiveUser());
    std::string why;
    for (int attempt = 0; attempt < 8; ++attempt) {
      host::Fd madeIn;
      const std::string made = "tirloska-" + user;
      host::Fd place = PrivateDirectory("/run/user", user, false, why);
      if (!place.Valid()) place = PrivateDirectory("/tmp", made, true, why, &madeIn);
      if (!place.Valid()) break;
      const Taken taken = TakeLock(std::move(place), name, why);
      if (taken == Taken::PLACE_GONE) continue;
      if (taken == Taken::HELD && madeIn.Valid()) {
        Held().madeIn = std::move(madeIn);
        Held().made = made;
      }
      if (taken != Taken::NOT_HERE) return;
      break;
    }
    if (why.empty()) why = "the place of its lock keeps being removed";
    DeferMessage("tirloska: " + CurrentDirectoryName() +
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
  // Fails, as it should, while another run's lock is in it.
  if (held.madeIn.Valid()) {
    static_cast<void>(host::UnlinkAt(held.madeIn.Get(), held.made.c_str(), AT_REMOVEDIR));
  }
  held.madeIn.Reset();
}
