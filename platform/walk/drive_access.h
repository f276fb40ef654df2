#pragma once
// Inside the walk layer only: the host side of a DriveDirectory, and the small host helpers
// that the walk, the lookups and the listing output share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/walk/walk.h"

class DriveAccess {
 public:
  static int Fd(const DriveDirectory& directory) { return directory.fd_; }
  static std::uint64_t RootDevice(const DriveDirectory& directory) {
    return directory.rootDevice_;
  }
  // Takes the descriptor over; the directory is left closed.
  static int Release(DriveDirectory& directory) {
    const int fd = directory.fd_;
    directory.fd_ = -1;
    return fd;
  }
  static void Set(DriveDirectory& directory, int fd, std::uint64_t rootDevice) {
    directory.fd_ = fd;
    directory.rootDevice_ = rootDevice;
  }
  static std::vector<std::string>& Names(DriveDirectory& directory) {
    return directory.hostNames_;
  }
};

namespace walk_detail {
// The entry of the directory that equals `name` apart from the case of ASCII letters, first
// in byte order; nothing when none (or the directory cannot be read).
std::optional<std::string> FindIgnoringCase(int directoryFd, std::string_view name);
// The host's text for an error number.
std::string Reason(int error);
}  // namespace walk_detail
