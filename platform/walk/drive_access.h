#pragma once
// Inside the walk layer only: the host side of a DriveDirectory, and the small host helpers
// that the walk, the lookups and the listing output share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host/walk_calls.h"
#include "platform/walk/walk.h"

class DriveAccess {
 public:
  static int Fd(const DriveDirectory& directory) { return directory.fd_.Get(); }
  // The identity of the drive's root, as host::DriveRoot took it.
  static const host::DirectoryIdentity& Root(const DriveDirectory& directory) {
    return directory.root_;
  }
  // Takes the descriptor over; the directory is left closed.
  static host::Fd Take(DriveDirectory& directory) { return std::move(directory.fd_); }
  static void Set(DriveDirectory& directory, host::Fd fd, const host::DirectoryIdentity& root) {
    directory.fd_ = std::move(fd);
    directory.root_ = root;
  }
  static std::vector<std::string>& Names(DriveDirectory& directory) { return directory.hostNames_; }
};

namespace walk_detail {
// On the drive: the same file system and the same mount as its root. A mount point below
// the root (tmpfs, another disk, a bind mount of any directory) is another drive's business.
inline bool OnDrive(const host::DirectoryIdentity& directory, const host::DirectoryIdentity& root) {
  return directory.device == root.device && directory.mountId == root.mountId;
}
// The host's text for an error number.
std::string Reason(int error);
}  // namespace walk_detail
