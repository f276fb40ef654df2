/*
 * Keeps a directory open together with its identity, so that lookups start from the descriptor and
 * a path can later be compared with it.
 */
#include "platform/host/drive_root.h"

#include <utility>

#include "platform/host/calls.h"

namespace host {

Result<void> DriveRoot::Open(const std::string& path, int flags) {
  fd_.Reset();
  identity_ = DirectoryIdentity{};
  HOST_TRY_VALUE(const int opened, OpenAt(AT_FDCWD, path.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
  // Held locally until the identity is known: if IdentityOf fails, this descriptor is closed and
  // IsOpen stays false.
  host::Fd root(opened);
  HOST_TRY_VALUE(identity_, IdentityOf(root.Get()));
  fd_ = std::move(root);
  return {};
}

bool DriveRoot::StillAt(const std::string& path) const {
  if (!fd_.Valid()) return false;
  // Only looked at: the directory need not be readable to be told apart.
  const host::Fd again(OpenAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!again.Valid()) return false;
  const Result<DirectoryIdentity> now = IdentityOf(again.Get());
  // While fd_ is open its inode number cannot be reused for another directory.
  return now.Ok() && SameDirectory(now.Value(), identity_);
}

Result<int> DriveRoot::OpenDirectory(const std::vector<std::string>& names, int flags,
                                     std::string& hostPath, Spelling spelling) const {
  return OpenDirectoryBeneath(fd_.Get(), names, flags, hostPath, spelling);
}

}  // namespace host
