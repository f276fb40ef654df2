#pragma once
// Reading a directory's entries, and the DOS way of finding a name among them.

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/calls.h"
#include "platform/host/result.h"

namespace host {

// getdents64 is asked for this many bytes at a time, by every reader of a directory: a few
// hundred entries per call even with long names, so that a big directory takes few system
// calls. Its pages are touched as far as one call fills them, so its size is also the most
// a big directory adds to the peak memory through it.
constexpr std::size_t ENTRY_BUFFER_SIZE = 128 * 1024;

// Calls visit(name, type, inode) for each entry of an open directory but "." and "..", from the
// descriptor's current offset to the end, reading through `buffer` (8-byte aligned); type is the
// d_type (DT_UNKNOWN where the file system does not say), inode the entry's d_ino. Fails as the
// read that failed.
template <class Visit>
Result<void> ForEachEntry(int directoryFd, char* buffer, std::size_t size, Visit&& visit) {
  for (;;) {
    const Result<std::size_t> got =
        Retried([&] { return ReadDirectory(directoryFd, buffer, size); });
    if (!got.Ok()) return got.Error();
    if (got.Value() == 0) return {};
    for (std::size_t offset = 0; offset < got.Value();) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      visit(std::string_view(name), entry->d_type, static_cast<std::uint64_t>(entry->d_ino));
    }
  }
}

// DOS names ignore letter case; host names do not. The entry of a directory that equals
// `name` apart from the case of ASCII letters (never `name` itself), first in byte order:
// for a name whose exact spelling is missing. The directory may be open with O_PATH: it is
// read through a descriptor of its own (made room for by closing the descriptors waiting to
// be closed, where the limit is reached). Nothing when no entry matches; fails where the
// directory cannot be read.
Result<std::optional<std::string>> FindIgnoringCase(int directoryFd, std::string_view name);

// How a name part is matched to an entry. A name the user wrote, or one of the program's own,
// is a DOS name: its exact spelling, else any letter case of it. A path that doscmd listed
// is the host's own spelling, and only that: a component missing at that spelling is gone,
// never replaced by another entry whose name differs in case, which the listing never read.
enum class Spelling { ANY_CASE, EXACT };

// The entry that a DOS name part stands for, the one rule for every part of the platform:
// its exact spelling where that exists, else (with Spelling::ANY_CASE) the entry equal to it apart
// from ASCII letter case (FindIgnoringCase), with the entry's own status (a link is looked at,
// never followed) and the attributes its file system reports (STATX_ATTR_IMMUTABLE,
// STATX_ATTR_APPEND, STATX_ATTR_MOUNT_ROOT), taken by the same one statx. `entry` filled;
// fails with ENOENT where neither spelling is there, else with the error of the look.
struct Entry {
  std::string hostName;
  struct stat status {};
  std::uint64_t attributes = 0;
};
Result<void> LookUpEntry(int directoryFd, std::string_view name, Entry& entry,
                         Spelling spelling = Spelling::ANY_CASE);

// The same rule for opening: `open(spelling)` (a Result<int>) with the exact spelling, and
// where that is missing (ENOENT) with the case-insensitive match. Returns what open
// returned, or the failure to read the directory; `used` is the spelling tried last.
template <class Open>
Result<int> OpenEntry(int directoryFd, std::string_view name, Open&& open, std::string& used) {
  used = std::string(name);
  Result<int> opened = open(used);
  if (!opened.FailedWith(ENOENT)) return opened;
  Result<std::optional<std::string>> other = FindIgnoringCase(directoryFd, name);
  if (!other.Ok()) return other.Error();
  if (!other.Value()) return opened;
  used = std::move(*other.Value());
  return open(used);
}

}  // namespace host
