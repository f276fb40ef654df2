#pragma once
// The directory of the last deletion, kept open for the next listed path that names the
// same directory, while it is proven to stand at that path still.
//
// A descriptor follows the directory, not its name: a directory moved away, off the drive,
// or mounted over keeps its descriptor, and a deletion through that descriptor would take a
// file the path no longer names. So the directory is reused only while inotify watches on
// every directory above it up to the drive's root have reported no move, rename or removal
// of an entry or of themselves (the directory's own move or removal is one of its parent's
// entries moved or removed), and /proc/self/mountinfo reports no change of mounts (inotify
// sees no mount), both asked with one epoll_wait() before each deletion. Any such report
// ends the reuse: that path is resolved from the root again (resolve.h), as for a directory
// seen first. The directory itself is not watched: the files the pass deletes are its
// entries, and their removals would end the reuse at every file.
//
// The watches are set up top-down: each directory is opened beneath its parent only once the
// parent's watch (which reports its entries moved or removed) is in place, and watched
// through that very descriptor, so that no move between the opening and the watch goes
// unseen. Siblings share every watched level: the next directory of the same parent is one
// opening beneath it. Where a watch cannot be trusted (a file system that is not a local
// disk or tmpfs: network, FUSE, overlay; a watch that could not be set up; inotify's limits
// reached), the directory is not kept and every path is resolved from the root.

#include "platform/files/dos_names.h"
#include "platform/files/resolve.h"

// The directory that holds name's file, for a deletion: the kept one where it is proven,
// else `resolved`, filled as ResolveDirectory fills it (and throwing as it does; left as it
// was when the kept directory serves). A directory resolved here is watched and kept for the
// next name where it can be; the caller closes what is left in `resolved` when done.
int DirectoryForDeletion(const DosName& name, ResolvedDirectory& resolved);
