#pragma once
// The one place where the file layer calls the host. Every call goes through these thin
// wrappers so that a test build (TIRLOSKA_FAULTS) can make any one of them fail:
//
//   TIRLOSKA_FAULT="KIND:N:ERRNO[,KIND:N:ERRNO...]"
//       the N-th call (counted from 1) of KIND fails with ERRNO without being made.
//       KIND: open, read, write, close, unlink, stat, spawn.
//       ERRNO: a name such as EIO, ENOSPC, EACCES, ENOENT, EROFS, ENOMEM, or a number.
//   TIRLOSKA_FAULT_COUNTS=PATH
//       at exit, PATH receives one line "KIND COUNT" per kind: the calls made this run.
//
// A faulted close still releases the descriptor, as Linux always does, and then reports
// the error. Without TIRLOSKA_FAULTS the wrappers are plain inline calls.

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace host {

enum class Kind { OPEN, READ, WRITE, CLOSE, UNLINK, STAT, SPAWN };
constexpr int KIND_COUNT = 7;

#ifdef TIRLOSKA_FAULTS
// Counts the call; true (with errno set) when this call is the one to fail.
bool Faulted(Kind kind);
#else
constexpr bool Faulted(Kind) { return false; }
#endif

inline int OpenAt(int dirFd, const char* path, int flags, mode_t mode = 0) {
  if (Faulted(Kind::OPEN)) return -1;
  return ::openat(dirFd, path, flags, mode);
}

// openat2; -1 with ENOSYS where the kernel (or a container's filter) lacks it.
inline int OpenAt2(int dirFd, const char* path, std::uint64_t flags, std::uint64_t mode,
                   std::uint64_t resolve) {
  if (Faulted(Kind::OPEN)) return -1;
  open_how how{};
  how.flags = flags;
  how.mode = mode;
  how.resolve = resolve;
  const long result = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
  return static_cast<int>(result);
}

inline ssize_t Read(int fd, void* buffer, std::size_t size) {
  if (Faulted(Kind::READ)) return -1;
  return ::read(fd, buffer, size);
}

inline ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  if (Faulted(Kind::READ)) return -1;
  return ::pread(fd, buffer, size, offset);
}

// Directory entries, as getdents64; counted as a read.
inline ssize_t ReadDirectory(int fd, void* buffer, std::size_t size) {
  if (Faulted(Kind::READ)) return -1;
  return ::syscall(SYS_getdents64, fd, buffer, size);
}

inline ssize_t Write(int fd, const void* buffer, std::size_t size) {
  if (Faulted(Kind::WRITE)) return -1;
  return ::write(fd, buffer, size);
}

inline int Close(int fd) {
  if (Faulted(Kind::CLOSE)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}

inline int UnlinkAt(int dirFd, const char* name, int flags) {
  if (Faulted(Kind::UNLINK)) return -1;
  return ::unlinkat(dirFd, name, flags);
}

inline int FStatAt(int dirFd, const char* name, struct stat* status, int flags) {
  if (Faulted(Kind::STAT)) return -1;
  return ::fstatat(dirFd, name, status, flags);
}

inline int FStat(int fd, struct stat* status) {
  if (Faulted(Kind::STAT)) return -1;
  return ::fstat(fd, status);
}

// posix_spawn: returns 0 or the error number.
inline int Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  if (Faulted(Kind::SPAWN)) return errno;
  return ::posix_spawn(pid, path, actions, attributes, argv, envp);
}

// Not fault points: positioning, descriptor flags, waiting, and finding the running program.
inline off_t Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
// Files are opened without blocking (so that a FIFO in a file's place cannot hang the
// open); once checked, a descriptor is made blocking again.
inline int SetBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
inline pid_t WaitPid(pid_t pid, int* status, int options) {
  return ::waitpid(pid, status, options);
}
inline ssize_t ReadLink(const char* path, char* buffer, std::size_t size) {
  return ::readlink(path, buffer, size);
}

// Owns one descriptor; closes it (ignoring the result) unless released first.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~Fd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) Close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace host
