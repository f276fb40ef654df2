#pragma once
// Reading a directory's entries, and the DOS way of finding a name among them.

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/calls.h"

namespace host {

// getdents64 is asked for this many bytes at a time, by every reader of a directory: a few
// hundred entries per call even with long names, so that a big directory takes few system
// calls. Its pages are touched as far as one call fills them, so its size is also the most
// a big directory adds to the peak memory through it.
constexpr std::size_t ENTRY_BUFFER_SIZE = 128 * 1024;

// Calls visit(name, type) for each entry of an open directory but "." and "..", from the
// descriptor's current offset to the end, reading through `buffer` (8-byte aligned); type is the
// d_type (DT_UNKNOWN where the file system does not say). 0, or the error number of the read that
// failed.
template <class Visit>
int ForEachEntry(int directoryFd, char* buffer, std::size_t size, Visit&& visit) {
  for (;;) {
    const ssize_t got = ReadDirectory(directoryFd, buffer, size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    for (ssize_t offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      visit(std::string_view(name), entry->d_type);
    }
  }
}

// DOS names ignore letter case; host names do not. The entry of a directory that equals
// `name` apart from the case of ASCII letters (never `name` itself), first in byte order:
// for a name whose exact spelling is missing. The directory may be open with O_PATH: it is
// read through a descriptor of its own (made room for by closing the descriptors waiting to
// be closed, where the limit is reached). Nothing when no entry matches, with `error` 0;
// when the directory cannot be read, nothing, with the (positive) error number in `error`.
std::optional<std::string> FindIgnoringCase(int directoryFd, std::string_view name, int& error);

// The entry that a DOS name part stands for, the one rule for every part of the platform:
// its exact spelling where that exists, else the entry equal to it apart from ASCII letter
// case (FindIgnoringCase), with the entry's own status (a link is looked at, never
// followed) and the attributes its file system reports (STATX_ATTR_IMMUTABLE,
// STATX_ATTR_APPEND, STATX_ATTR_MOUNT_ROOT), taken by the same one statx. 0 with `entry`
// filled; ENOENT where neither spelling is there; else the error number of the look.
struct Entry {
  std::string hostName;
  struct stat status {};
  std::uint64_t attributes = 0;
};
int LookUpEntry(int directoryFd, std::string_view name, Entry& entry);

// The same rule for opening: `open(spelling)` with the exact spelling, and where that is
// missing (ENOENT) with the case-insensitive match. Returns what open returned, -1 with
// errno (ENOENT where neither spelling is there, or the error of reading the directory);
// `used` is the spelling tried last.
template <class Open>
int OpenEntry(int directoryFd, std::string_view name, Open&& open, std::string& used) {
  used = std::string(name);
  int fd = open(used);
  if (fd >= 0 || errno != ENOENT) return fd;
  int error = 0;
  std::optional<std::string> other = FindIgnoringCase(directoryFd, name, error);
  if (!other) {
    errno = error != 0 ? error : ENOENT;
    return -1;
  }
  used = std::move(*other);
  return open(used);
}

}  // namespace host
