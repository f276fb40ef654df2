// DeleteFiles: the one file a DOS name stands for, removed relative to the opened
// directory, so that nothing outside the drive can be reached through a link.
//
// The directory part is resolved from the drive's root by name (resolve.h), and the
// directory of the call before is used again only while watches prove it still stands at
// that path (kept_directory.h): a directory moved off the drive, into a hidden directory,
// or mounted over during a pass takes none of its later listed files with it.

#include <optional>
#include <string>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files/channels.h"
#include "platform/files/dos_names.h"
#include "platform/files/errors.h"
#include "platform/files/kept_directory.h"
#include "platform/files/resolve.h"
#include "platform/host/attributes.h"
#include "platform/host/calls.h"
#include "platform/host/close_later.h"
#include "platform/host/directory.h"
#include "platform/host/fd.h"

namespace {
// Hidden files, system files and directories are never matched.
bool Matchable(const host::Entry& entry) {
  return !host::IsHiddenName(entry.hostName) &&
         host::KindOf(entry.status.st_mode) == host::DosKind::FILE;
}

// Removes one matched entry, or throws why it stays.
void Remove(int directoryFd, const std::string& entry, const struct stat& status) {
  if (host::IsReadOnly(status.st_mode)) throw PlatformFailure{PATH_FILE_ACCESS_ERROR};
  if (OpenOnChannel(status.st_dev, status.st_ino)) throw PlatformFailure{FILE_ALREADY_OPEN};
  if (host::UnlinkAt(directoryFd, entry.c_str(), 0) != 0) {
    ThrowHostFailure(HostContext::DELETE);
  }
}

// The one file a name stands for: its exact spelling, else the entry equal to it apart from
// ASCII letter case (first in byte order). "*" and "?" in the name are bytes like any other:
// host names may hold them, and a listed name must never stand for other files.
bool DeleteNamed(int directoryFd, const std::string& name) {
  host::Entry entry;
  const int error = host::LookUpEntry(directoryFd, name, entry);
  if (error == ENOENT) return false;
  if (error != 0) ThrowHostFailure(error, HostContext::FILE);
  if (!Matchable(entry)) return false;
  Remove(directoryFd, entry.hostName, entry.status);
  return true;
}
}  // namespace

void DeleteFiles(const Text& path) {
  Guarded([&] {
    if (path.Empty()) throw PlatformFailure{BAD_FILE_NAME};
    // Parsed into the same DosName each time: a pass parses a name a file.
    static DosName& name = *new DosName;
    ParseDosName(path.Bytes(), Wildcards::IN_NAME, name);
    // The log on disk shows a path before its file is gone.
    WriteOutAppendingChannels();
    ResolvedDirectory resolved;
    const int directory = DirectoryForDeletion(name, resolved);
    if (!DeleteNamed(directory, name.name)) throw PlatformFailure{FILE_NOT_FOUND};
    host::CloseLater(resolved.directory.Release());
  });
}
