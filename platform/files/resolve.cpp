#include "platform/files/resolve.h"

#include <vector>

#include "platform/drives.h"

namespace {
constexpr std::uint64_t DIRECTORY_RESOLVE = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
constexpr std::uint64_t FILE_RESOLVE = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Set once the host turns out to have no openat2 (older kernels, some container filters).
bool withoutOpenat2 = false;

// Opens one directory part (a single name, never "." or "..") below an open directory.
int OpenPart(int parentFd, const std::string& part) {
  if (!withoutOpenat2) {
    const int fd = host::OpenAt2(parentFd, part.c_str(), DIRECTORY_FLAGS, 0, DIRECTORY_RESOLVE);
    if (fd >= 0 || errno != ENOSYS) return fd;
    withoutOpenat2 = true;
  }
  // A single name with O_NOFOLLOW cannot leave the directory nor follow a link either.
  return host::OpenAt(parentFd, part.c_str(), DIRECTORY_FLAGS);
}

host::Fd OpenBase(const DosName& name, std::string& hostBase) {
  int fd = -1;
  if (name.onDrive) {
    const std::optional<std::string> root = DriveRoot(name.drive);
    if (!root) throw PlatformFailure{name.driveRelative ? DEVICE_UNAVAILABLE : PATH_NOT_FOUND};
    hostBase = *root;
    fd = host::OpenAt(AT_FDCWD, root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    hostBase.assign(1, '.');  // (a literal assigned here trips a false GCC 12 warning)
    fd = host::OpenAt(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) ThrowHostFailure(HostContext::DIRECTORY);
  return host::Fd(fd);
}

// Opens the directory reached by exact host names from the base.
host::Fd Reopen(const ResolvedDirectory& resolved, const std::vector<std::string>& parts) {
  host::Fd current;
  for (const std::string& part : parts) {
    const int fd = OpenPart(current.Valid() ? current.Get() : resolved.base.Get(), part);
    if (fd < 0) ThrowHostFailure(HostContext::DIRECTORY);
    current.Reset(fd);
  }
  return current;
}
}  // namespace

ResolvedDirectory ResolveDirectory(const DosName& name) {
  ResolvedDirectory resolved;
  resolved.base = OpenBase(name, resolved.hostBase);
  std::vector<std::string> parts;  // exact host names below the base
  for (const std::string& part : name.directories) {
    if (part == ".") continue;
    if (part == "..") {
      if (parts.empty()) continue;  // never above the base
      parts.pop_back();
      resolved.directory = Reopen(resolved, parts);
      continue;
    }
    std::string used = part;
    int fd = OpenPart(resolved.Fd(), used);
    if (fd < 0 && errno == ENOENT) {
      if (std::optional<std::string> other = FindIgnoringCase(resolved.Fd(), part)) {
        used = std::move(*other);
        fd = OpenPart(resolved.Fd(), used);
      } else {
        errno = ENOENT;
      }
    }
    if (fd < 0) ThrowHostFailure(HostContext::DIRECTORY);
    resolved.directory.Reset(fd);
    parts.push_back(std::move(used));
  }
  for (const std::string& part : parts) {
    if (!resolved.path.empty()) resolved.path += '/';
    resolved.path += part;
  }
  return resolved;
}

std::optional<std::string> FindIgnoringCase(int directoryFd, std::string_view name) {
  int error = 0;
  std::optional<std::string> found = host::FindIgnoringCase(directoryFd, name, error);
  if (error != 0) ThrowHostFailure(error, HostContext::DESCRIPTOR);
  return found;
}

int OpenInDirectory(const ResolvedDirectory& directory, const std::string& name, int flags,
                    mode_t mode) {
  flags |= O_CLOEXEC;
  if (!withoutOpenat2) {
    std::string path = directory.path;
    if (!path.empty()) path += '/';
    path += name;
    const int fd = host::OpenAt2(directory.base.Get(), path.c_str(), static_cast<unsigned>(flags),
                                 (flags & O_CREAT) != 0 ? mode : 0, FILE_RESOLVE);
    if (fd >= 0 || errno != ENOSYS) return fd;
    withoutOpenat2 = true;
  }
  // Where links cannot be checked on the way they are not followed at all.
  return host::OpenAt(directory.Fd(), name.c_str(), flags | O_NOFOLLOW, mode);
}
