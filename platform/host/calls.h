#pragma once
// The host's system calls as the platform calls them: one wrapper each (raw_calls.h), every
// one answering with a Result (result.h), a value or the errno named by its call; none of
// them retries.
//
// The calls that the channels, the deletion, the lock, the interpreter's start and wait, the
// walk and the listing make are fault points: each is defined twice, and the choice is made
// at link time. calls.cpp makes the plain call; fault_calls.cpp, linked into the program's
// own test builds only, can make any one of them fail on purpose:
//
//   TIRLOSKA_FAULT="KIND:N:ERRNO[,KIND:N:ERRNO...]"
//       the N-th call (counted from 1) of KIND fails with ERRNO without being made.
//       KIND: open, read, write, close, unlink, stat, spawn, lock, wait.
//       ERRNO: a name such as EIO, ENOSPC, EACCES, ENOENT, EROFS, ENOMEM, or a number.
//   TIRLOSKA_FAULT_COUNTS=PATH
//       at exit, PATH receives one line "KIND COUNT" per kind: the calls made this run.
//
// doscmd and the tests link the plain calls, so that the program's fault plan (which its
// child inherits with the environment) is the program's alone. A faulted close still
// releases the descriptor, as Linux always does.
//
// The rest are handed on from raw_calls.h as they are, not counted: positioning, descriptor
// flags, pipes, polls, signals to a process, and the questions asked of the host.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/host/raw_calls.h"
#include "platform/host/result.h"
#include "platform/host/spawn.h"

namespace host {

// At exit: the counts of TIRLOSKA_FAULT_COUNTS written (the fault-injecting build only;
// the plain calls write nothing). Registered by the run's ends, to run after every other
// handler, so that the calls those make are counted too.
void WriteFaultCounts();

// The kinds of call that a fault plan names.
enum class Kind { OPEN, READ, WRITE, CLOSE, UNLINK, STAT, SPAWN, LOCK, WAIT };
constexpr int KIND_COUNT = 9;

// The fault points, by kind.
// open: openat, openat2 (ENOSYS where the kernel, or a container's filter, lacks it),
// mkdirat, an inotify instance (non-blocking, close-on-exec), and a watch on the file at
// path (followed, so "/proc/self/fd/N" watches the file open on N).
Result<int> OpenAt(int dirFd, const char* path, int flags, mode_t mode = 0);
Result<int> OpenAt2(int dirFd, const char* path, std::uint64_t flags, std::uint64_t mode,
                    std::uint64_t resolve);
Result<void> MkDirAt(int dirFd, const char* name, mode_t mode);
Result<int> WatchInit();
Result<int> AddWatch(int watchFd, const char* path, std::uint32_t mask);
// read: the bytes a read moved, directory entries as getdents64 gives them.
Result<std::size_t> Read(int fd, void* buffer, std::size_t size);
Result<std::size_t> PRead(int fd, void* buffer, std::size_t size, off_t offset);
Result<std::size_t> ReadDirectory(int fd, void* buffer, std::size_t size);
// write.
Result<std::size_t> Write(int fd, const void* buffer, std::size_t size);
Result<std::size_t> PWrite(int fd, const void* buffer, std::size_t size, off_t offset);
// close: one descriptor, every descriptor from first to last, a watch removed.
Result<void> Close(int fd);
Result<void> CloseRange(unsigned first, unsigned last);
Result<void> RemoveWatch(int watchFd, int watch);
// unlink.
Result<void> UnlinkAt(int dirFd, const char* name, int flags);
// stat: fstatat; statx of `name` in dirFd (AT_EMPTY_PATH with "": the descriptor itself);
// fstat; the mount that an open descriptor lies on (statx's mount id; ENOSYS where the
// kernel cannot tell); the file system an open descriptor lies on (fstatfs).
Result<struct stat> FStatAt(int dirFd, const char* name, int flags);
Result<struct statx> StatxAt(int dirFd, const char* name, int flags, unsigned mask);
Result<struct stat> FStat(int fd);
Result<std::uint64_t> MountId(int fd);
Result<struct statfs> FStatFs(int fd);
// spawn: a child started as `child` says (spawn.h): its pid, or why it could not start
// (the exec's errno for a program that cannot run).
Result<pid_t> Spawn(const Child& child);
// wait: a child's end (waitpid), and a descriptor that becomes readable when it ends
// (pidfd_open).
Result<Reaped> WaitPid(pid_t pid, int options);
Result<int> PidFdOpen(pid_t pid);
// lock: an exclusive lock on an open file or directory, without waiting (flock);
// EWOULDBLOCK where another holds it.
Result<void> LockExclusive(int fd);

// Not counted.
using raw::AccessAt;
using raw::ChangeModeAt;
using raw::CurrentDirectory;
using raw::DescriptorFlags;
using raw::EffectiveUser;
using raw::EpollAdd;
using raw::EpollCreate;
using raw::EpollWait;
using raw::FChmod;
using raw::GetAttribute;
using raw::HasEffectiveCapability;
using raw::IsTerminal;
using raw::Kill;
using raw::MemoryFile;
using raw::PendingSignals;
using raw::Pipe;
using raw::Poll;
using raw::ProcessId;
using raw::ReadLink;
using raw::RealPath;
using raw::Seek;
using raw::SetSignalMask;
using raw::SignalIgnored;
using raw::Stat;
using raw::StatusFlags;

// Files are opened without blocking (so that a FIFO in a file's place cannot hang the
// open); once checked, a descriptor is made blocking again.
inline Result<void> SetBlocking(int fd) {
  const Result<int> flags = StatusFlags(fd);
  if (!flags.Ok()) return flags.Error();
  return raw::SetStatusFlags(fd, flags.Value() & ~O_NONBLOCK);
}
inline Result<void> SetNonBlocking(int fd) {
  const Result<int> flags = StatusFlags(fd);
  if (!flags.Ok()) return flags.Error();
  return raw::SetStatusFlags(fd, flags.Value() | O_NONBLOCK);
}
// From here on every write goes to the end of the file, wherever it is then (another
// process may have shortened it meanwhile).
inline Result<void> SetAppending(int fd) {
  const Result<int> flags = StatusFlags(fd);
  if (!flags.Ok()) return flags.Error();
  return raw::SetStatusFlags(fd, flags.Value() | O_APPEND);
}
// The soft limit on open descriptors (RLIMIT_NOFILE); 0 where it cannot be read.
inline std::uint64_t DescriptorLimit() {
  const Result<rlimit> limit = raw::ResourceLimit(RLIMIT_NOFILE);
  return limit.Ok() ? limit->rlim_cur : 0;
}

}  // namespace host
