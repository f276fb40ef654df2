#pragma once
// The system calls themselves, written once for both definitions of the wrappers (plain in
// calls.cpp, with fault injection in fault_calls.cpp). Include only from those two.

#include <linux/openat2.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cerrno>

#include "platform/host/calls.h"
#include "platform/host/result.h"
#include "platform/host/spawn.h"
#include "platform/host/walk_calls.h"

namespace host::raw {

inline int OpenAt(int dirFd, const char* path, int flags, mode_t mode) {
  return ::openat(dirFd, path, flags, mode);
}

inline int OpenAt2(int dirFd, const char* path, std::uint64_t flags, std::uint64_t mode,
                   std::uint64_t resolve) {
  open_how how{};
  how.flags = flags;
  how.mode = mode;
  how.resolve = resolve;
  return static_cast<int>(::syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

inline ssize_t Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

inline ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
}

inline ssize_t ReadDirectory(int fd, void* buffer, std::size_t size) {
  return ::syscall(SYS_getdents64, fd, buffer, size);
}

inline ssize_t Write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}

inline ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  return ::pwrite(fd, buffer, size, offset);
}

inline int Close(int fd) { return ::close(fd); }
inline int CloseRange(unsigned first, unsigned last) {
  return static_cast<int>(::syscall(SYS_close_range, first, last, 0U));
}

inline int UnlinkAt(int dirFd, const char* name, int flags) {
  return ::unlinkat(dirFd, name, flags);
}

inline int MkDirAt(int dirFd, const char* name, mode_t mode) {
  return ::mkdirat(dirFd, name, mode);
}

inline int FStatAt(int dirFd, const char* name, struct stat* status, int flags) {
  return ::fstatat(dirFd, name, status, flags);
}

inline int StatxAt(int dirFd, const char* name, int flags, unsigned mask, struct statx* status) {
  return ::statx(dirFd, name, flags, mask, status);
}

inline int FStat(int fd, struct stat* status) { return ::fstat(fd, status); }

inline int MountId(int fd, std::uint64_t& mountId) {
  DirectoryIdentity identity;
  if (IdentityOf(fd, identity) != 0) return -1;
  if (identity.mountId == 0) {  // no mount id from this kernel
    errno = ENOSYS;
    return -1;
  }
  mountId = identity.mountId;
  return 0;
}

inline int FStatFs(int fd, struct statfs* status) { return ::fstatfs(fd, status); }

inline pid_t WaitPid(pid_t pid, int* status, int options) {
  return ::waitpid(pid, status, options);
}
inline int PidFdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
inline int LockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

inline int Reserve(int fd, off_t offset, off_t length) {
  return ::fallocate(fd, 0, offset, length);
}
inline void* MapShared(int fd, off_t offset, std::size_t length) {
  void* const map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  return map == MAP_FAILED ? nullptr : map;
}
inline int Cut(int fd, off_t length) { return ::ftruncate(fd, length); }

inline int WatchInit() { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }
inline int AddWatch(int watchFd, const char* path, std::uint32_t mask) {
  return ::inotify_add_watch(watchFd, path, mask);
}
inline int RemoveWatch(int watchFd, int watch) { return ::inotify_rm_watch(watchFd, watch); }

namespace spawn_detail {
// What the child tells the parent when its start failed: the step and its errno.
struct Failed {
  int step;
  int error;
};
constexpr const char* STEPS[] = {"open", "dup2", "fcntl", "setpgid", "execveat", "execve"};
enum Step { OPEN, DUP2, FCNTL, SETPGID, EXECVEAT, EXECVE };

// The child's own descriptor `fd` made its standard file `target`: dup2 leaves no
// close-on-exec flag on the copy, and one already at its place loses its own.
inline int Place(int fd, int target, int& step) {
  if (fd == KEEP_OURS) return 0;
  if (fd == NULL_DEVICE) {
    step = OPEN;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) return -1;
    step = DUP2;
    if (opened != target && (::dup2(opened, target) < 0 || ::close(opened) != 0)) return -1;
    return 0;
  }
  if (fd == target) {
    step = FCNTL;
    return ::fcntl(fd, F_SETFD, 0);
  }
  step = DUP2;
  return ::dup2(fd, target) < 0 ? -1 : 0;
}

// Between fork and exec: only async-signal-safe calls. Never returns.
[[noreturn]] inline void StartChild(const Child& child, int report) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
  int step = SETPGID;
  bool ready = !child.ownProcessGroup || ::setpgid(0, 0) == 0;
  ready = ready && Place(child.input, STDIN_FILENO, step) == 0 &&
          Place(child.output, STDOUT_FILENO, step) == 0 &&
          Place(child.error, STDERR_FILENO, step) == 0;
  if (ready) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (child.programFd >= 0) {
      step = EXECVEAT;
      ::syscall(SYS_execveat, child.programFd, "", child.argv, child.envp, AT_EMPTY_PATH);
      // A "#!" script is read by its interpreter through /dev/fd/N, which a close-on-exec
      // descriptor no longer names: such a script is started again with it kept open.
      if (errno == ENOENT && ::fcntl(child.programFd, F_SETFD, 0) == 0) {
        ::syscall(SYS_execveat, child.programFd, "", child.argv, child.envp, AT_EMPTY_PATH);
      }
    } else {
      step = EXECVE;
      ::execve(child.path, child.argv, child.envp);
    }
  }
  const Failed failed{step, errno};
  [[maybe_unused]] const ssize_t told = ::write(report, &failed, sizeof failed);
  ::_exit(127);
}
}  // namespace spawn_detail

// The child is forked with every signal blocked, so that no handler of ours runs in it
// before its signals are back at their defaults, and tells why its start failed through a
// pipe that a successful exec closes; a child that could not start is reaped here.
inline Result<pid_t> Spawn(const Child& child) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Error::FromErrno("pipe2");
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) spawn_detail::StartChild(child, report[1]);
  const int forkError = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return Error("fork", forkError);
  }
  spawn_detail::Failed failed{};
  ssize_t got;
  do {
    got = ::read(report[0], &failed, sizeof failed);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof failed)) return pid;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return Error(spawn_detail::STEPS[failed.step], failed.error);
}

}  // namespace host::raw
