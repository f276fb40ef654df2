#pragma once
// The system calls themselves, written once for both definitions of the wrappers (plain in
// calls.cpp, with fault injection in fault_calls.cpp). Include only from those two.

#include <linux/openat2.h>
#include <sys/syscall.h>

#include <cerrno>

#include "platform/host/calls.h"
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

inline int Close(int fd) { return ::close(fd); }
inline int CloseRange(unsigned first, unsigned last) {
  return static_cast<int>(::syscall(SYS_close_range, first, last, 0U));
}

inline int UnlinkAt(int dirFd, const char* name, int flags) {
  return ::unlinkat(dirFd, name, flags);
}

inline int FStatAt(int dirFd, const char* name, struct stat* status, int flags) {
  return ::fstatat(dirFd, name, status, flags);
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

inline int Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
  return ::posix_spawn(pid, path, actions, attributes, argv, envp);
}

}  // namespace host::raw
