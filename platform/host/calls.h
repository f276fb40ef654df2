#pragma once
// The host's system calls, one thin wrapper each, for every part of the platform that talks
// to the kernel about files: the channels, the deletion, the command interpreter's start,
// the walk and the listing. Each wrapper is defined twice, and the choice is made at link
// time: calls.cpp makes the plain call; fault_calls.cpp, linked into the program's own test
// builds only, can make any one of them fail on purpose:
//
//   TIRLOSKA_FAULT="KIND:N:ERRNO[,KIND:N:ERRNO...]"
//       the N-th call (counted from 1) of KIND fails with ERRNO without being made.
//       KIND: open, read, write, close, unlink, stat, spawn, lock, wait, reserve, map, cut.
//       ERRNO: a name such as EIO, ENOSPC, EACCES, ENOENT, EROFS, ENOMEM, or a number.
//   TIRLOSKA_FAULT_COUNTS=PATH
//       at exit, PATH receives one line "KIND COUNT" per kind: the calls made this run.
//
// doscmd and the tests link the plain calls, so that the program's fault plan (which its
// child inherits with the environment) is the program's alone.
//
// Every wrapper returns what the system call returns, with errno set on failure; none of
// them retries. A faulted close still releases the descriptor, as Linux always does.

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/host/result.h"
#include "platform/host/spawn.h"

namespace host {

// At exit: the counts of TIRLOSKA_FAULT_COUNTS written (the fault-injecting build only;
// the plain calls write nothing). Registered by the run's ends, to run after every other
// handler, so that the calls those make are counted too.
void WriteFaultCounts();

// The kinds of call that a fault plan names.
enum class Kind { OPEN, READ, WRITE, CLOSE, UNLINK, STAT, SPAWN, LOCK, WAIT, RESERVE, MAP, CUT };
constexpr int KIND_COUNT = 12;

int OpenAt(int dirFd, const char* path, int flags, mode_t mode = 0);
// openat2; -1 with ENOSYS where the kernel (or a container's filter) lacks it.
int OpenAt2(int dirFd, const char* path, std::uint64_t flags, std::uint64_t mode,
            std::uint64_t resolve);
ssize_t Read(int fd, void* buffer, std::size_t size);
ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset);
// Directory entries, as getdents64; counted as a read.
ssize_t ReadDirectory(int fd, void* buffer, std::size_t size);
ssize_t Write(int fd, const void* buffer, std::size_t size);
ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset);
int Close(int fd);
// Closes every descriptor from first to last; counted as a close.
int CloseRange(unsigned first, unsigned last);
int UnlinkAt(int dirFd, const char* name, int flags);
// mkdirat; counted as an open.
int MkDirAt(int dirFd, const char* name, mode_t mode);
int FStatAt(int dirFd, const char* name, struct stat* status, int flags);
// statx of `name` in dirFd (AT_EMPTY_PATH with "": the descriptor itself); counted as a
// stat.
int StatxAt(int dirFd, const char* name, int flags, unsigned mask, struct statx* status);
int FStat(int fd, struct stat* status);
// The mount that an open descriptor lies on (statx's mount id); counted as a stat. -1 with
// errno where the kernel cannot tell.
int MountId(int fd, std::uint64_t& mountId);
// The file system an open descriptor lies on (fstatfs); counted as a stat.
int FStatFs(int fd, struct statfs* status);
// inotify: a new instance (non-blocking, close-on-exec), counted as an open; a watch on the
// file at path (followed, so "/proc/self/fd/N" watches the file open on N), counted as an
// open; a watch removed, counted as a close. Each returns what the kernel returns.
int WatchInit();
int AddWatch(int watchFd, const char* path, std::uint32_t mask);
int RemoveWatch(int watchFd, int watch);
// Starts a child as `child` says (spawn.h); its pid, or why it could not start (the exec's
// errno for a program that cannot run). Counted as a spawn.
Result<pid_t> Spawn(const Child& child);
// A child's end: waitpid, and a descriptor that becomes readable when it ends (pidfd_open).
pid_t WaitPid(pid_t pid, int* status, int options);
int PidFdOpen(pid_t pid);
// An exclusive lock on an open file or directory, without waiting (flock); -1 with errno,
// EWOULDBLOCK where another holds it.
int LockExclusive(int fd);
// A file's growth reserved ahead: its blocks from offset to offset + length allocated and
// its length raised to the end of them (fallocate, mode 0), counted as a reserve. A shared
// mapping of length bytes of an open file from offset (a multiple of the page size), read
// and written, counted as a map; nullptr with errno on failure. A file cut to length
// (ftruncate), counted as a cut.
int Reserve(int fd, off_t offset, off_t length);
void* MapShared(int fd, off_t offset, std::size_t length);
int Cut(int fd, off_t length);

// Not fault points: positioning, descriptor flags, locks, waiting, and finding the
// running program.
inline off_t Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
// Files are opened without blocking (so that a FIFO in a file's place cannot hang the
// open); once checked, a descriptor is made blocking again.
inline int SetBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
inline int SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}
// A mapping given up (munmap); it fails only for a range that is no mapping.
inline int Unmap(void* address, std::size_t length) { return ::munmap(address, length); }
inline std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
// The soft limit on a file's size (RLIMIT_FSIZE): a file grown past it gives EFBIG (and
// SIGXFSZ). The largest off_t where there is none or it cannot be read.
inline off_t FileSizeLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<off_t>::max())) {
    return std::numeric_limits<off_t>::max();
  }
  return static_cast<off_t>(limit.rlim_cur);
}
// The soft limit on open descriptors (RLIMIT_NOFILE); 0 where it cannot be read.
inline std::uint64_t DescriptorLimit() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0;
}
inline ssize_t ReadLink(const char* path, char* buffer, std::size_t size) {
  return ::readlink(path, buffer, size);
}
inline int Kill(pid_t pid, int signal) { return ::kill(pid, signal); }
inline int Poll(pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
// epoll: an instance; a descriptor added with the events it waits for; a wait.
inline int EpollCreate() { return ::epoll_create1(EPOLL_CLOEXEC); }
inline int EpollAdd(int epollFd, int fd, std::uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  return ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
}
inline int EpollWait(int epollFd, epoll_event* events, int most, int timeoutMs) {
  return ::epoll_wait(epollFd, events, most, timeoutMs);
}
inline int Pipe(int fds[2], int flags) { return ::pipe2(fds, flags); }
// A file in memory with no name in any directory (memfd_create, close-on-exec); -1 with
// errno.
inline int MemoryFile(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }
inline bool IsTerminal(int fd) { return ::isatty(fd) == 1; }
inline uid_t EffectiveUser() { return ::geteuid(); }
inline pid_t ProcessId() { return ::getpid(); }
inline int Stat(const char* path, struct stat* status) { return ::stat(path, status); }
// Whether the caller may do `mode` (W_OK, X_OK...) to the file at path in dirFd, asked of the
// kernel as the call itself would be (faccessat2 with AT_EACCESS: the effective user, its
// capabilities, a read-only mount, an immutable file). -1 with errno (ENOSYS on kernels
// before 5.8).
inline int AccessAt(int dirFd, const char* path, int mode, int flags) {
  return static_cast<int>(::syscall(SYS_faccessat2, dirFd, path, mode, flags | AT_EACCESS));
}
// True when the effective capability set holds `capability` (CAP_FOWNER...).
inline bool HasEffectiveCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective & (1U << (capability % 32))) != 0;
}
// The absolute path with every link resolved (realpath); -1 with errno.
inline int RealPath(const char* path, char (&resolved)[PATH_MAX]) {
  return ::realpath(path, resolved) == nullptr ? -1 : 0;
}
// The current directory's host path; false where it cannot be told (removed, too long).
inline bool CurrentDirectory(char* buffer, std::size_t size) {
  return ::getcwd(buffer, size) != nullptr;
}

}  // namespace host
