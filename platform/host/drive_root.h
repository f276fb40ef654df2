#pragma once
// A drive's root, opened once, and the one way from it to a directory of the drive: the
// deletion (platform/files/resolve.h) and the walk (platform/walk/walk.h) both reach the
// drive through it.
//
// On DOS a drive is a disk of its own. Here it is a host directory named by a path, and a
// path can change under a running program. So the path is followed once, when the drive is
// opened (a link there is the user's own choice of directory, and followed then), and from
// then on the drive is that open directory: every directory of it is reached by name beneath
// it, on its mount, with no link followed (beneath.h), never through the path again. Whether
// the path still leads there can be asked at any time.

#include <string>
#include <vector>

#include "platform/host/beneath.h"
#include "platform/host/directory.h"
#include "platform/host/fd.h"
#include "platform/host/result.h"
#include "platform/host/walk_calls.h"

namespace host {

class DriveRoot {
 public:
  // Opens the directory at `path` (a link there followed) with `flags`, O_PATH for a base to
  // resolve beneath or O_RDONLY for one that must also be readable (O_DIRECTORY | O_CLOEXEC
  // added), and keeps what makes it the one it is. Whatever was open before is closed. Fails
  // as the open did, or as the look at the directory's identity did (a root that cannot be
  // told from another could never be checked again).
  Result<void> Open(const std::string& path, int flags);

  bool IsOpen() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }
  const DirectoryIdentity& Identity() const { return identity_; }

  // Whether `path`, followed again now, leads to this very directory: the same file system,
  // inode and mount. False where it leads elsewhere, or nowhere, or the root is not open.
  bool StillAt(const std::string& path) const;

  // Opens the directory that `names` lead to beneath the root, on its mount, no link on the
  // way, each name in its exact spelling or (with Spelling::ANY_CASE, where that is missing)
  // in any case of its ASCII letters: OpenDirectoryBeneath's rule, with its `flags`,
  // `hostPath` and failures, which each caller words its own way.
  Result<int> OpenDirectory(const std::vector<std::string>& names, int flags, std::string& hostPath,
                            Spelling spelling = Spelling::ANY_CASE) const;

 private:
  host::Fd fd_;
  DirectoryIdentity identity_;
};

}  // namespace host
