#pragma once
// Resolution of DOS names on the host, always beneath a base directory: the drive's root,
// or the current directory for relative names. ResolveDirectory resolves the directory part
// of a name from the base, by name, with no symbolic link followed and no mount point crossed
// (platform/host/beneath.h; on a drive, through the host::DriveRoot that doscmd reaches the
// drive by too, platform/host/drive_root.h), so a directory moved away, swapped for a link
// or mounted over after it was listed takes nothing of the drive with it. What it resolved
// serves a later name only where that stays true: the deletion reuses the directory of the
// name before while watches prove it still stands at its path (kept_directory.h), and the
// dry run, which deletes nothing, holds one directory for the names listed in it.
//
// "." and ".." are resolved by name, inside the base: ".." at a drive's root stays there,
// as on DOS; a relative name's ".." above the current directory is a missing path (76).
//
// DOS names ignore letter case; host names do not. A part that does not exist with its
// exact spelling matches an entry that differs only in the case of ASCII letters; of
// several such, the first in byte order. A path that the interpreter listed is the host's
// own spelling: resolved with host::Spelling::EXACT, every component (ListedSpelling).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/dos_names.h"
#include "platform/host/calls.h"
#include "platform/host/directory.h"
#include "platform/host/fd.h"

// A directory reached from a base. The descriptors are O_PATH: good as the base of fstatat,
// unlinkat and openat, not for reading entries (host::FindIgnoringCase opens its own).
//
// A drive's root is opened once, before the interpreter lists it (BindDriveRoots), and kept
// for the run (a DOS drive is one disk, mounted once): every name on the drive is resolved
// beneath that open directory, never through the root's path again. Everything below it is
// resolved anew by each call. The current directory is taken as it stands (AT_FDCWD), as it
// may change.
struct ResolvedDirectory {
  int base = -1;         // the drive's root (owned by the drive's entry) or AT_FDCWD
  host::Fd directory;    // the directory itself; invalid when it is the base
  std::string path;      // exact host spelling from the base, "" for the base itself
  std::string hostBase;  // the host path of the base ("." for the current directory)

  int Fd() const { return directory.Valid() ? directory.Get() : base; }
};

// The directory that holds the last part of the name. A drive that does not exist: 68 for
// a name relative on it ("X:NAME"), 76 for a full path. A missing directory on the way, one
// that is a link, one on another mount, a file in its place, or a relative name's ".."
// above the current directory: 76. A failure carries its reason in host terms, worded to
// follow "cannot OPERATION NAME: " ("there is no directory /srv/d/A").
ResolvedDirectory ResolveDirectory(const DosName& name,
                                   host::Spelling spelling = host::Spelling::ANY_CASE);

// How a deletion matches a name: a path on a drive comes from the listing, which doscmd
// writes in the host's own spelling, and is taken by its exact bytes; a relative name is
// one of the program's own in the current directory, a DOS name in any letter case.
inline host::Spelling ListedSpelling(const DosName& name) {
  return name.onDrive ? host::Spelling::EXACT : host::Spelling::ANY_CASE;
}

// Before the interpreter starts: the root of every drive that exists is opened, once for the
// run (a root that cannot be opened stays refused, with why, for every name on it).
void BindDriveRoots();
// Once the interpreter has ended: each root's path must still lead to the directory opened
// for it (device, inode, mount). A drive whose path leads elsewhere (or nowhere) moved
// while it was listed: every name on it is missing from then on (53), with why.
void CheckDriveRoots();

// For messages: "tirloska.log in /home/u/x", an entry and its directory as the host names
// them (the current directory as an absolute path).
std::string HostName(const ResolvedDirectory& directory, const std::string& entry);
// Host paths, for messages. The directory a resolution reached: the base as an absolute path
// (the current directory's own path for "."), then the spelling found below it.
std::string HostDirectoryPath(const ResolvedDirectory& directory);
// What a name stands for on the host as it is written, where it was not resolved (or not
// found): the drive's root, or the current directory, then its parts joined by "/". A name
// on a drive that does not exist stays as written.
std::string HostPathAsWritten(const DosName& name, std::string_view written);

// True when a directory part of the name is "." or "..".
bool HasDotParts(const DosName& name);

// Opens a file in a resolved directory with flags (O_CLOEXEC added): relative to the base
// with RESOLVE_BENEATH, so that a link as the file itself is followed only while it stays
// inside the base and on its mount.
host::Result<int> OpenInDirectory(const ResolvedDirectory& directory, const std::string& name,
                                  int flags, mode_t mode);
