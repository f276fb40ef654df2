#pragma once
// Reading a directory's entries, and the DOS way of finding a name among them.

#include <dirent.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/calls.h"

namespace host {

// getdents64 is asked for this many bytes at a time: a few hundred entries per call even
// with long names, so that a big directory takes few system calls.
constexpr std::size_t ENTRY_BUFFER_SIZE = 32 * 1024;

// Calls visit(name, type) for each entry of an open directory but "." and "..", from the
// descriptor's current offset to the end, reading through `buffer` (8-byte aligned); type is the d_type
// (DT_UNKNOWN where the file system does not say). 0, or the error number of the read that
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

// The same through a buffer on the stack.
template <class Visit>
int ForEachEntry(int directoryFd, Visit&& visit) {
  alignas(8) char buffer[ENTRY_BUFFER_SIZE];
  return ForEachEntry(directoryFd, buffer, sizeof buffer, visit);
}

// DOS names ignore letter case; host names do not. The entry of a directory that equals
// `name` apart from the case of ASCII letters (never `name` itself), first in byte order:
// for a name whose exact spelling is missing. The directory may be open with O_PATH: it is
// read through a descriptor of its own. Nothing when no entry matches, with `error` 0; when
// the directory cannot be read, nothing, with the (positive) error number in `error`.
std::optional<std::string> FindIgnoringCase(int directoryFd, std::string_view name, int& error);

}  // namespace host
