#pragma once
// Resolution beneath a base directory (a drive's root, or the current directory), shared by
// the file layer and the walk.
//
// DOS has one file system per drive and no links. On Linux a drive is a host directory, so
// a path is opened beneath it with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV:
// no component may be a symbolic link, lead out of the base or cross a mount point (a bind
// mount of the same file system included), and that holds even when a directory is swapped
// for a link between a listing and its use. Where the kernel lacks openat2, each component
// is opened on its own with O_NOFOLLOW and checked to be on the base's mount.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/directory.h"
#include "platform/host/result.h"

namespace host {

// openat2 of `path` beneath `baseFd` with `resolve`. Where the kernel lacks openat2 it
// fails with ENOSYS, and from then on at once, without asking the kernel again.
Result<int> TryOpenAt2(int baseFd, const char* path, int flags, mode_t mode, std::uint64_t resolve);

// A host path from the base ("a/b/c", "" for the base) as its components.
std::vector<std::string> SplitHostPath(std::string_view path);

// Opens `path` (relative, components separated by "/", none of them "." or "..") beneath
// the directory `baseFd` with `flags` (O_CLOEXEC added). Fails with ENOENT, ENOTDIR, ELOOP
// for a link on the way, EXDEV for a mount crossed, or the host's own error. Costs one
// system call where openat2 exists; a path past PATH_MAX is opened in pieces, each beneath
// the directory of the piece before.
Result<int> OpenBeneath(int baseFd, const char* path, int flags);

// Opens the directory that `names` lead to beneath `baseFd` (with `flags`, e.g. O_PATH or
// O_RDONLY, plus O_DIRECTORY | O_CLOEXEC), the DOS way: the whole exact spelling first, in
// one call; only when some component of it is missing, component by component, taking the
// entry that equals a missing component apart from the case of ASCII letters (first in byte
// order); with Spelling::EXACT the exact spelling alone. `names` holds no "." or ".."; empty,
// it opens the base itself again. On success
// `hostPath` is the host spelling from the base ("" for the base), joined by "/". Fails as
// OpenBeneath.
Result<int> OpenDirectoryBeneath(int baseFd, const std::vector<std::string>& names, int flags,
                                 std::string& hostPath, Spelling spelling = Spelling::ANY_CASE);

}  // namespace host
