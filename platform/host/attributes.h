#pragma once
// The DOS attributes of a host entry, decided here once for the deletion, the channels and
// the walk. DOS keeps attribute bits beside each name; Linux has a mode and a name, so the
// attributes are read off those.

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "platform/ascii.h"

namespace host {

// Hidden: a name that begins with "." (as "." and ".." do). Never listed, never matched.
constexpr bool IsHiddenName(std::string_view name) { return !name.empty() && name[0] == '.'; }

// Read-only: a regular file with no write permission bit set, whoever asks. Root may write
// anything on Linux, so the rule is ours to keep: such a file is neither deleted nor
// opened for appending.
constexpr bool IsReadOnly(mode_t mode) { return S_ISREG(mode) && (mode & 0222) == 0; }

// The system file that DOS lists: IMAGE.BAK, in any letter case and in any directory. The
// start screen promises that it is not deleted, so its deletion is refused as a read-only
// file's is. Linux has no system bit to carry the promise, so the name carries it.
constexpr bool IsPromisedSystemName(std::string_view name) {
  return EqualIgnoringAsciiCase(name, "IMAGE.BAK");
}

// The attributes Linux keeps beside the mode (statx's stx_attributes), which DOS never had:
// the kernel refuses to remove an immutable or append-only file whoever asks (EPERM), and a
// file with another file system mounted on it (a bind mount) while it is mounted (EBUSY).
constexpr bool IsImmutable(std::uint64_t attributes) {
  return (attributes & STATX_ATTR_IMMUTABLE) != 0;
}
constexpr bool IsAppendOnly(std::uint64_t attributes) {
  return (attributes & STATX_ATTR_APPEND) != 0;
}
constexpr bool IsMountPoint(std::uint64_t attributes) {
  return (attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// What an entry is to DOS: a file (a regular file, or a symbolic link, which is a file of
// its own and never followed), a directory, or a system file (a device, a FIFO, a socket),
// which is never listed nor matched.
enum class DosKind { FILE, DIRECTORY, SYSTEM };
constexpr DosKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return DosKind::DIRECTORY;
  if (S_ISREG(mode) || S_ISLNK(mode)) return DosKind::FILE;
  return DosKind::SYSTEM;
}

}  // namespace host
