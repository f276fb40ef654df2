#pragma once
// Resolution of DOS names on the host, always beneath a base directory: the drive's root,
// or the current directory for relative names. Directories are opened one part at a time
// relative to the one before, with openat2 and RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, so a
// symbolic link on the way is never followed and no path leads out of its base, even when a
// directory is swapped for a link after it was listed. "." and ".." are resolved by name
// here, inside the base: ".." at the base stays there.
//
// DOS names ignore letter case; host names do not. A part that does not exist with its
// exact spelling matches an entry that differs only in the case of ASCII letters; of
// several such, the first in byte order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/dos_names.h"
#include "platform/host/calls.h"
#include "platform/host/fd.h"

// A directory reached from a base, open for reading (its entries can be listed).
struct ResolvedDirectory {
  host::Fd base;       // the drive's root or the current directory
  host::Fd directory;  // the directory itself; invalid when it is the base
  std::string path;    // exact host spelling from the base, "" for the base itself
  std::string hostBase;  // the host path of the base ("." for the current directory)

  int Fd() const { return directory.Valid() ? directory.Get() : base.Get(); }
};

// The directory that holds the last part of the name. A drive that does not exist: 68 for
// a name relative on it ("X:NAME"), 76 for a full path. A missing directory on the way, one
// that is a link, or a file in its place: 76.
ResolvedDirectory ResolveDirectory(const DosName& name);

// The entry of the directory that a DOS name part stands for when its exact spelling is
// missing: equal apart from ASCII letter case, first in byte order; nothing when none.
std::optional<std::string> FindIgnoringCase(int directoryFd, std::string_view name);

// Calls visit(name, type) for each entry of the directory but "." and "..", from its start;
// type is the d_type (DT_UNKNOWN where the file system does not say). A failure to read it
// is thrown.
template <class Visit>
void ForEachEntry(int directoryFd, Visit&& visit);

// Opens a file in a resolved directory with flags (O_CLOEXEC added): relative to the base
// with RESOLVE_BENEATH, so that a link as the file itself is followed only while it stays
// inside the base. Returns -1 with errno on failure.
int OpenInDirectory(const ResolvedDirectory& directory, const std::string& name, int flags,
                    mode_t mode);

// ---- inline part -----------------------------------------------------------------------
#include "platform/files/errors.h"
#include "platform/host/directory.h"

template <class Visit>
void ForEachEntry(int directoryFd, Visit&& visit) {
  if (host::Seek(directoryFd, 0, SEEK_SET) < 0) ThrowHostFailure(HostContext::DESCRIPTOR);
  const int error = host::ForEachEntry(directoryFd, visit);
  if (error != 0) ThrowHostFailure(error, HostContext::DESCRIPTOR);
}
