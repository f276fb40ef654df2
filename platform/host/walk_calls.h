#pragma once
// What the walk asks of the host beside the counted calls: a directory's identity, the mount
// of an entry, a signal set aside, whether a descriptor is open. Made of the one wrapper of
// each call (raw_calls.h), uncounted: doscmd links the plain host calls, never the
// fault-injecting ones. The counted MountId of calls.h is made from the same identity.

#include <sys/sysmacros.h>

#include <cstdint>

#include "platform/host/raw_calls.h"

namespace host {

// What makes a directory the one it was: its file system, its inode and the mount it lies
// on. st_dev alone cannot tell a bind mount of the same file system from the directory it
// is mounted over; the mount id can.
struct DirectoryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t mountId = 0;  // 0 where the kernel does not give one (before Linux 5.8)
};

// The same directory as before: the same file system, inode and mount.
inline bool SameDirectory(const DirectoryIdentity& left, const DirectoryIdentity& right) {
  return left.device == right.device && left.inode == right.inode && left.mountId == right.mountId;
}

// One statx of an open descriptor for all three, an interrupted one made again.
inline Result<DirectoryIdentity> IdentityOf(int fd) {
  HOST_TRY_VALUE(const struct statx status, Retried([&] {
                   return raw::StatxAt(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID);
                 }));
  DirectoryIdentity identity;
  identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
  identity.inode = status.stx_ino;
  identity.mountId = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
  return identity;
}

// The mount that an open descriptor lies on; ENOSYS where the kernel gives no mount id.
inline Result<std::uint64_t> MountOf(int fd) {
  HOST_TRY_VALUE(const DirectoryIdentity identity, IdentityOf(fd));
  if (identity.mountId == 0) return Error(call_names::MountId, ENOSYS);
  return identity.mountId;
}
// The same, as the fault point MountId of calls.h makes it.
namespace raw {
inline Result<std::uint64_t> MountId(int fd) { return MountOf(fd); }
}  // namespace raw

// The mount that the entry `name` of an open directory lies on, not following a link: a file
// with a mount on it (a bind-mounted file) lies on that mount, not on its directory's. 0
// where the kernel does not give one.
inline Result<std::uint64_t> MountIdAt(int dirFd, const char* name) {
  HOST_TRY_VALUE(const struct statx status, Retried([&] {
                   return raw::StatxAt(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID);
                 }));
  return (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : std::uint64_t{0};
}

// A signal's default course set aside: the signal is ignored.
inline Result<void> IgnoreSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  return raw::SetAction(signal, &action);
}

// A question: whether `fd` is an open descriptor.
inline bool IsOpenDescriptor(int fd) { return raw::DescriptorFlags(fd).Ok(); }

}  // namespace host
