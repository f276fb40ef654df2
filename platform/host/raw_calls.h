#pragma once
// Every system call of the platform, wrapped once: one thin inline wrapper each, which makes
// the call, never retries it, and answers with a Result (result.h) named by the call. None
// of them is counted. The fault points of calls.h are made of these, and the uncounted ones
// that calls.h hands on (host::Seek, host::Poll, ...) are these. Called as host::raw:: only
// where a call must not count and is not one that calls.h hands on: between fork and exec,
// in a signal handler, and for the terminal (terminal_calls.h), so that a fault plan's
// counts are those of the files. Each is async-signal-safe where the system call is.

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
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/host/result.h"
#include "platform/host/spawn.h"

namespace host {

// A child that has ended: its pid and wait status. A pid of 0: none has ended yet (WNOHANG).
struct Reaped {
  pid_t pid = 0;
  int status = 0;
};

// The two ends of a pipe.
struct PipeEnds {
  int read = -1;
  int write = -1;
};

// The name of each fault point's call, as its failures give it (host_calls.def).
namespace call_names {
#define HOST_CALL(kind, name, call, type, parameters, arguments, releases) \
  inline constexpr const char name[] = call;
#include "platform/host/host_calls.def"
}  // namespace call_names

}  // namespace host

namespace host::raw {

// Files and descriptors.
inline Result<int> OpenAt(int dirFd, const char* path, int flags, mode_t mode = 0) {
  return Checked(call_names::OpenAt, ::openat(dirFd, path, flags, mode));
}
inline Result<int> OpenAt2(int dirFd, const char* path, std::uint64_t flags, std::uint64_t mode,
                           std::uint64_t resolve) {
  open_how how{};
  how.flags = flags;
  how.mode = mode;
  how.resolve = resolve;
  return Checked(call_names::OpenAt2,
                 static_cast<int>(::syscall(SYS_openat2, dirFd, path, &how, sizeof how)));
}
// The count of bytes a transfer moved.
inline Result<std::size_t> Transferred(const char* call, ssize_t count) {
  if (count < 0) return Error::FromErrno(call);
  return static_cast<std::size_t>(count);
}
inline Result<std::size_t> Read(int fd, void* buffer, std::size_t size) {
  return Transferred(call_names::Read, ::read(fd, buffer, size));
}
inline Result<std::size_t> PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  return Transferred(call_names::PRead, ::pread(fd, buffer, size, offset));
}
inline Result<std::size_t> ReadDirectory(int fd, void* buffer, std::size_t size) {
  return Transferred(call_names::ReadDirectory, ::syscall(SYS_getdents64, fd, buffer, size));
}
inline Result<std::size_t> Write(int fd, const void* buffer, std::size_t size) {
  return Transferred(call_names::Write, ::write(fd, buffer, size));
}
inline Result<std::size_t> PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  return Transferred(call_names::PWrite, ::pwrite(fd, buffer, size, offset));
}
inline Result<void> Close(int fd) { return CheckedDone(call_names::Close, ::close(fd)); }
inline Result<void> CloseRange(unsigned first, unsigned last) {
  return CheckedDone(call_names::CloseRange,
                     static_cast<int>(::syscall(SYS_close_range, first, last, 0U)));
}
inline Result<off_t> Seek(int fd, off_t offset, int whence) {
  return Checked("lseek", ::lseek(fd, offset, whence));
}
inline Result<void> UnlinkAt(int dirFd, const char* name, int flags) {
  return CheckedDone(call_names::UnlinkAt, ::unlinkat(dirFd, name, flags));
}
inline Result<void> MkDirAt(int dirFd, const char* name, mode_t mode) {
  return CheckedDone(call_names::MkDirAt, ::mkdirat(dirFd, name, mode));
}
inline Result<void> Duplicate(int fd, int target) {
  return CheckedDone("dup2", ::dup2(fd, target) < 0 ? -1 : 0);
}
inline Result<PipeEnds> Pipe(int flags) {
  int ends[2];
  if (::pipe2(ends, flags) != 0) return Error::FromErrno("pipe2");
  return PipeEnds{ends[0], ends[1]};
}
// A file in memory with no name in any directory (memfd_create, close-on-exec).
inline Result<int> MemoryFile(const char* name) {
  return Checked("memfd_create", ::memfd_create(name, MFD_CLOEXEC));
}

// Descriptor flags (F_GETFD, F_SETFD), file status flags (F_GETFL, F_SETFL), the owner that
// gets SIGIO (F_GETOWN, F_SETOWN), and a pipe's capacity (F_SETPIPE_SZ).
inline Result<int> DescriptorFlags(int fd) { return Checked("fcntl", ::fcntl(fd, F_GETFD)); }
inline Result<void> SetDescriptorFlags(int fd, int flags) {
  return CheckedDone("fcntl", ::fcntl(fd, F_SETFD, flags));
}
inline Result<int> StatusFlags(int fd) { return Checked("fcntl", ::fcntl(fd, F_GETFL)); }
inline Result<void> SetStatusFlags(int fd, int flags) {
  return CheckedDone("fcntl", ::fcntl(fd, F_SETFL, flags));
}
inline Result<int> Owner(int fd) { return Checked("fcntl", ::fcntl(fd, F_GETOWN)); }
inline Result<void> SetOwner(int fd, pid_t owner) {
  return CheckedDone("fcntl", ::fcntl(fd, F_SETOWN, owner));
}
inline Result<void> SetPipeSize(int fd, int size) {
  return CheckedDone("fcntl", ::fcntl(fd, F_SETPIPE_SZ, size) < 0 ? -1 : 0);
}

// What a file is.
inline Result<struct stat> FStatAt(int dirFd, const char* name, int flags) {
  struct stat status {};
  if (::fstatat(dirFd, name, &status, flags) != 0) return Error::FromErrno(call_names::FStatAt);
  return status;
}
inline Result<struct stat> FStat(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return Error::FromErrno(call_names::FStat);
  return status;
}
inline Result<struct stat> Stat(const char* path) {
  struct stat status {};
  if (::stat(path, &status) != 0) return Error::FromErrno("stat");
  return status;
}
inline Result<struct statx> StatxAt(int dirFd, const char* name, int flags, unsigned mask) {
  struct statx status {};
  if (::statx(dirFd, name, flags, mask, &status) != 0) return Error::FromErrno(call_names::StatxAt);
  return status;
}
inline Result<struct statfs> FStatFs(int fd) {
  struct statfs status {};
  if (::fstatfs(fd, &status) != 0) return Error::FromErrno(call_names::FStatFs);
  return status;
}
// A file's mode set on its open descriptor.
inline Result<void> FChmod(int fd, mode_t mode) {
  return CheckedDone("fchmod", ::fchmod(fd, mode));
}
// An extended attribute of an open file (an ACL: "system.posix_acl_access"), its bytes in
// `buffer`: their count. ENODATA where the file has none, ENOTSUP where its file system keeps
// none, ERANGE where `buffer` is too small. A descriptor opened with O_PATH cannot be asked
// (EBADF): its entry in /proc names the very file, and is asked instead.
inline Result<std::size_t> GetAttribute(int fd, const char* name, void* buffer, std::size_t size) {
  const ssize_t got = ::fgetxattr(fd, name, buffer, size);
  if (got >= 0 || errno != EBADF) return Transferred("fgetxattr", got);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return Transferred("getxattr", ::getxattr(self.c_str(), name, buffer, size));
}
// Whether the caller may do `mode` (W_OK, X_OK...) to the file at path in dirFd, asked of the
// kernel as the call itself would be (faccessat2 with AT_EACCESS: the effective user, its
// capabilities, a read-only mount, an immutable file). ENOSYS on kernels before 5.8.
inline Result<void> AccessAt(int dirFd, const char* path, int mode, int flags) {
  return CheckedDone("faccessat2", static_cast<int>(::syscall(SYS_faccessat2, dirFd, path, mode,
                                                              flags | AT_EACCESS)));
}
// A file's permission bits set (fchmodat; a link at the name is followed).
inline Result<void> ChangeModeAt(int dirFd, const char* name, mode_t mode) {
  return CheckedDone("fchmodat", ::fchmodat(dirFd, name, mode, 0));
}
inline Result<std::size_t> ReadLink(const char* path, char* buffer, std::size_t size) {
  return Transferred("readlink", ::readlink(path, buffer, size));
}
// The absolute path with every link resolved.
inline Result<std::string> RealPath(const char* path) {
  char resolved[PATH_MAX];
  if (::realpath(path, resolved) == nullptr) return Error::FromErrno("realpath");
  return std::string(resolved);
}
// The current directory's host path (ENOENT where it was removed, ERANGE past PATH_MAX).
inline Result<std::string> CurrentDirectory() {
  char current[PATH_MAX];
  if (::getcwd(current, sizeof current) == nullptr) return Error::FromErrno("getcwd");
  return std::string(current);
}
// A question: no where the descriptor is no terminal, or none at all.
inline bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

// Locks.
inline Result<void> LockExclusive(int fd) {
  return CheckedDone(call_names::LockExclusive, ::flock(fd, LOCK_EX | LOCK_NB));
}
inline Result<rlimit> ResourceLimit(int resource) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) return Error::FromErrno("getrlimit");
  return limit;
}

// Watches, and waiting on several descriptors.
inline Result<int> WatchInit() {
  return Checked(call_names::WatchInit, ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
}
inline Result<int> AddWatch(int watchFd, const char* path, std::uint32_t mask) {
  return Checked(call_names::AddWatch, ::inotify_add_watch(watchFd, path, mask));
}
inline Result<void> RemoveWatch(int watchFd, int watch) {
  return CheckedDone(call_names::RemoveWatch, ::inotify_rm_watch(watchFd, watch));
}
// The count of descriptors ready; 0 when the time ran out.
inline Result<int> Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  return Checked("poll", ::poll(fds, count, timeoutMs));
}
inline Result<int> EpollCreate() {
  return Checked("epoll_create1", ::epoll_create1(EPOLL_CLOEXEC));
}
inline Result<void> EpollAdd(int epollFd, int fd, std::uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  return CheckedDone("epoll_ctl", ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event));
}
inline Result<int> EpollWait(int epollFd, epoll_event* events, int most, int timeoutMs) {
  return Checked("epoll_wait", ::epoll_wait(epollFd, events, most, timeoutMs));
}

// Processes and signals.
inline Result<Reaped> WaitPid(pid_t pid, int options) {
  Reaped reaped;
  reaped.pid = ::waitpid(pid, &reaped.status, options);
  if (reaped.pid < 0) return Error::FromErrno(call_names::WaitPid);
  return reaped;
}
inline Result<int> PidFdOpen(pid_t pid) {
  return Checked(call_names::PidFdOpen, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}
inline Result<void> Kill(pid_t pid, int signal) { return CheckedDone("kill", ::kill(pid, signal)); }
inline Result<void> Raise(int signal) { return CheckedDone("raise", ::raise(signal)); }
inline Result<void> SetAction(int signal, const struct sigaction* action) {
  return CheckedDone("sigaction", ::sigaction(signal, action, nullptr));
}
// how: SIG_SETMASK, SIG_BLOCK or SIG_UNBLOCK; `previous` may be null.
inline Result<void> SetSignalMask(int how, const sigset_t* signals, sigset_t* previous) {
  return CheckedDone("sigprocmask", ::sigprocmask(how, signals, previous));
}
// The signals sent to this process while blocked, not yet taken.
inline Result<sigset_t> PendingSignals() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return Error::FromErrno("sigpending");
  return pending;
}
// A question: a signal that this process ignores (SIG_IGN); no where it cannot be asked.
inline bool SignalIgnored(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}
// The local date and time now, by the time zone as TZ names it now (tzset again, so that a
// changed TZ holds): EOVERFLOW where the clock's value has no local date.
inline Result<tm> LocalTimeNow() {
  ::tzset();
  const time_t now = ::time(nullptr);
  tm local{};
  if (::localtime_r(&now, &local) == nullptr) return Error::FromErrno("localtime_r");
  return local;
}
// Never fail.
inline pid_t ProcessId() { return ::getpid(); }
inline uid_t EffectiveUser() { return ::geteuid(); }
// A question: no where the capabilities cannot be read.
inline bool HasEffectiveCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective & (1U << (capability % 32))) != 0;
}

namespace spawn_detail {
// What the child tells the parent when its start failed: the call that failed and its errno.
struct Failed {
  const char* call;
  int error;
};

// Between fork and exec only async-signal-safe calls are made; the child writes what failed
// and exits.
[[noreturn]] inline void ChildFailed(int report, const Error& error) {
  const Failed failed{error.Call(), error.Number()};
  static_cast<void>(Write(report, &failed, sizeof failed));
  ::_exit(127);
}

// Our descriptor `fd` made the child's standard file `target`: dup2 leaves no close-on-exec
// flag on the copy, and one already in its place loses its own.
inline Result<void> Place(int fd, int target) {
  if (fd == KEEP_OURS) return {};
  if (fd == NULL_DEVICE) {
    HOST_TRY_VALUE(const int opened, OpenAt(AT_FDCWD, "/dev/null", O_RDWR));
    if (opened == target) return {};  // its place was free
    const Result<void> placed = Duplicate(opened, target);
    static_cast<void>(Close(opened));
    return placed;
  }
  if (fd == target) return SetDescriptorFlags(fd, 0);
  return Duplicate(fd, target);
}

[[noreturn]] inline void StartChild(const Child& child, int report) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  // SIGKILL and SIGSTOP refuse; every other signal is back at its default.
  for (int signal = 1; signal < NSIG; ++signal) static_cast<void>(SetAction(signal, &standard));
  if (child.ownProcessGroup && ::setpgid(0, 0) != 0)
    ChildFailed(report, Error::FromErrno("setpgid"));
  if (child.directoryFd >= 0 && ::fchdir(child.directoryFd) != 0) {
    ChildFailed(report, Error::FromErrno("fchdir"));
  }
  for (const auto& [fd, target] :
       {std::pair{child.input, STDIN_FILENO}, std::pair{child.output, STDOUT_FILENO},
        std::pair{child.error, STDERR_FILENO}}) {
    if (const Result<void> placed = Place(fd, target); !placed.Ok()) {
      ChildFailed(report, placed.Error());
    }
  }
  sigset_t none;
  sigemptyset(&none);
  static_cast<void>(SetSignalMask(SIG_SETMASK, &none, nullptr));
  if (child.programFd < 0) {
    ::execve(child.path, child.argv, child.envp);
    ChildFailed(report, Error::FromErrno("execve"));
  }
  ::syscall(SYS_execveat, child.programFd, "", child.argv, child.envp, AT_EMPTY_PATH);
  // A "#!" script is read by its interpreter through /dev/fd/N, which a close-on-exec
  // descriptor no longer names: such a script is started again with it kept open.
  if (errno == ENOENT && SetDescriptorFlags(child.programFd, 0).Ok()) {
    ::syscall(SYS_execveat, child.programFd, "", child.argv, child.envp, AT_EMPTY_PATH);
  }
  ChildFailed(report, Error::FromErrno("execveat"));
}
}  // namespace spawn_detail

// The child is forked with every signal blocked, so that no handler of ours runs in it
// before its signals are back at their defaults, and tells why its start failed through a
// pipe that a successful exec closes; a child that could not start is reaped here.
inline Result<pid_t> Spawn(const Child& child) {
  HOST_TRY_VALUE(const PipeEnds report, Pipe(O_CLOEXEC));
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  static_cast<void>(SetSignalMask(SIG_SETMASK, &all, &previous));
  const pid_t pid = ::fork();
  if (pid == 0) spawn_detail::StartChild(child, report.write);
  const Error forkError = Error::FromErrno(call_names::Spawn);
  static_cast<void>(SetSignalMask(SIG_SETMASK, &previous, nullptr));
  static_cast<void>(Close(report.write));
  if (pid < 0) {
    static_cast<void>(Close(report.read));
    return forkError;
  }
  spawn_detail::Failed failed{};
  const Result<std::size_t> got =
      Retried([&] { return Read(report.read, &failed, sizeof failed); });
  static_cast<void>(Close(report.read));
  if (!got.Ok() || got.Value() != sizeof failed) return pid;
  static_cast<void>(Retried([&] { return WaitPid(pid, 0); }));
  return Error(failed.call, failed.error);
}

}  // namespace host::raw
