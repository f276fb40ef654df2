#pragma once
// Host calls that doscmd's walk makes directly, thin and inline: doscmd links the plain host
// calls, never the fault-injecting ones, so these need no second definition. The counted
// MountId of calls.h is made from the same statx.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>

namespace host {

// What makes a directory the one it was: its file system, its inode and the mount it lies
// on. st_dev alone cannot tell a bind mount of the same file system from the directory it
// is mounted over; the mount id can.
struct DirectoryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t mountId = 0;  // 0 where the kernel does not give one (before Linux 5.8)
};

// One statx of an open descriptor for all three. -1 with errno on failure.
inline int IdentityOf(int fd, DirectoryIdentity& identity) {
  struct statx status {};
  for (;;) {
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &status) == 0) break;
    if (errno != EINTR) return -1;
  }
  identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
  identity.inode = status.stx_ino;
  identity.mountId = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
  return 0;
}

// The mount that the entry `name` of an open directory lies on, not following a link: a file
// with a mount on it (a bind-mounted file) lies on that mount, not on its directory's. 0
// where the kernel does not give one. -1 with errno on failure.
inline int MountIdAt(int dirFd, const char* name, std::uint64_t& mountId) {
  struct statx status {};
  for (;;) {
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) == 0) break;
    if (errno != EINTR) return -1;
  }
  mountId = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
  return 0;
}

// A signal's default course set aside: the signal is ignored.
inline int IgnoreSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  return ::sigaction(signal, &action, nullptr);
}

// True when `fd` is an open descriptor.
inline bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

}  // namespace host
