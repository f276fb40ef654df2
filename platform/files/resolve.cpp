#include "platform/files/resolve.h"

#include <climits>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/files/drive_holds.h"
#include "platform/files/errors.h"
#include "platform/host/beneath.h"
#include "platform/host/close_later.h"
#include "platform/host/drive_root.h"

namespace {
constexpr std::uint64_t FILE_RESOLVE = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;

// The open root of a drive letter, and what the run knows of it. The root is opened once,
// before the interpreter lists the drive, and only that directory is resolved from until
// the end: a path swapped for a link or another directory meanwhile leads nowhere. Where
// its path could not be opened, or led elsewhere once the interpreter had ended, `refusal`
// says why, and nothing of the drive is resolved.
struct KeptRoot {
  host::DriveRoot root;
  bool tried = false;
  FailureCode code = 0;
  std::string refusal;
};

// The kept root of each drive letter, A to Z.
KeptRoot& KeptRootOf(unsigned char drive) {
  static KeptRoot* const roots = new KeptRoot[26];  // never destroyed: used until the very end
  return roots[AsciiUpper(static_cast<char>(drive)) - 'A'];
}
}  // namespace

void ForgetKeptRoots() {
  for (char drive = 'A'; drive <= 'Z'; ++drive) KeptRootOf(drive) = KeptRoot{};
}

namespace {
std::string DriveText(unsigned char drive) {
  return std::string(1, AsciiUpper(static_cast<char>(drive))) + ":";
}

// Opens the root of a drive that exists, once: the root itself is the user's own choice of
// directory, so a link there is followed, now and never again. Only resolved beneath (O_PATH):
// a deletion needs no right to read it.
KeptRoot& BindRoot(unsigned char drive, const std::string& root) {
  KeptRoot& kept = KeptRootOf(drive);
  if (kept.tried) return kept;
  kept.tried = true;
  const host::Result<void> opened = kept.root.Open(root, O_PATH);
  if (!opened.Ok()) {
    kept.code = HostFailure(opened.Error(), HostContext::DIRECTORY);
    kept.refusal = CannotReason("open", root + " (the root of drive " + DriveText(drive) + ")",
                                opened.Error());
  }
  return kept;
}

// A host path and one more part (a root of "/" takes no second slash).
std::string Below(std::string path, std::string_view part) {
  if (path.empty() || path.back() != '/') path += '/';
  path += part;
  return path;
}

// The host path of the directories of a name up to `count` of them, as written.
std::string DirectoriesAsWritten(const DosName& name, const std::string& base, std::size_t count) {
  std::string path = base;
  for (std::size_t i = 0; i < count && i < name.directories.size(); ++i) {
    path = Below(std::move(path), name.directories[i]);
  }
  return path;
}

// Why the directories of a name could not be opened.
std::string DirectoryReason(const std::string& path, const host::Error& error) {
  switch (error.Number()) {
    case ENOENT:
      return "there is no directory " + path;
    case ENOTDIR:
      return path + " is not a directory";
    case ELOOP:
      return "the way to " + path + " is a symbolic link, which is never followed";
    case EXDEV:
      return "the way to " + path + " crosses into another mount, which a drive never does";
    default:
      return CannotReason("open the directory", path, error);
  }
}

// The directories of a name could not be opened: the failure thrown, with why.
[[noreturn]] void DirectoryFailed(const DosName& name, const ResolvedDirectory& resolved,
                                  std::size_t count, const host::Error& error) {
  const std::string base =
      resolved.hostBase == "." ? host::CurrentDirectoryName() : resolved.hostBase;
  ThrowHostFailure(error, HostContext::DIRECTORY,
                   DirectoryReason(DirectoriesAsWritten(name, base, count), error));
}

// The base of a name, into `resolved`: the drive's kept root, or the current directory
// (AT_FDCWD).
void OpenBase(const DosName& name, ResolvedDirectory& resolved) {
  if (!name.onDrive) {
    resolved.hostBase.assign(1, '.');  // (a literal assigned here trips a false GCC 12 warning)
    resolved.base = AT_FDCWD;
    return;
  }
  const std::optional<std::string> root = DriveRoot(name.drive);
  if (!root) {
    ThrowFailure(name.driveRelative ? DEVICE_UNAVAILABLE : PATH_NOT_FOUND,
                 UndefinedDriveReason(name.drive));
  }
  resolved.hostBase = *root;
  const KeptRoot& kept = BindRoot(name.drive, *root);
  if (!kept.refusal.empty()) ThrowFailure(kept.code, kept.refusal);
  resolved.base = kept.root.Fd();
}
// Out of descriptors (EMFILE): those waiting for a batched close go at once and the open is
// tried again, so that a run under a small limit closes earlier rather than fails.
template <class Open>
host::Result<int> WithSpareDescriptor(Open open) {
  host::Result<int> opened = open();
  if (opened.FailedWith(EMFILE) && host::CloseWaitingNow()) opened = open();
  return opened;
}

// Opens the directory that `names` lead to beneath a name's base, a drive's kept root or the
// current directory, by the one rule (host::OpenDirectoryBeneath, which the walk applies
// through host::DriveRoot::OpenDirectory).
host::Result<int> OpenBeneathBase(int base, const std::vector<std::string>& names,
                                  std::string& hostPath, host::Spelling spelling) {
  return WithSpareDescriptor(
      [&] { return host::OpenDirectoryBeneath(base, names, O_PATH, hostPath, spelling); });
}

// Opens each directory in turn, so that a ".." goes back to a directory that was really
// there: "D:\nodir\..\x" is a missing path, as on DOS.
void ResolveWithDots(const DosName& name, ResolvedDirectory& resolved, host::Spelling spelling) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < name.directories.size(); ++i) {
    const std::string& part = name.directories[i];
    if (part == ".") continue;
    if (part == "..") {
      if (parts.empty()) {
        if (!name.onDrive) {
          ThrowFailure(PATH_NOT_FOUND,
                       "it leads above the current directory " + host::CurrentDirectoryName());
        }
        continue;
      }
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
    std::string hostPath;
    const host::Result<int> opened = OpenBeneathBase(resolved.base, parts, hostPath, spelling);
    if (!opened.Ok()) DirectoryFailed(name, resolved, i + 1, opened.Error());
    resolved.directory.Reset(opened.Value());
    resolved.path = std::move(hostPath);
    // Later parts continue from the host spelling that was found.
    parts = host::SplitHostPath(resolved.path);
  }
  if (parts.empty()) {
    resolved.directory.Reset();
    resolved.path.clear();
  }
}
}  // namespace

void BindDriveRoots() {
  for (unsigned char drive = 'A'; drive <= 'Z'; ++drive) {
    if (const std::optional<std::string> root = DriveRoot(drive)) BindRoot(drive, *root);
  }
}

void CheckDriveRoots() {
  for (unsigned char drive = 'A'; drive <= 'Z'; ++drive) {
    KeptRoot& kept = KeptRootOf(drive);
    const std::optional<std::string> root = DriveRoot(drive);
    if (!kept.root.IsOpen() || !root) continue;
    // The path is followed as it was at the start; it must still lead to the directory
    // that was opened then, on the same mount.
    if (kept.root.StillAt(*root)) continue;
    kept.root = host::DriveRoot();
    kept.code = FILE_NOT_FOUND;
    kept.refusal = *root + ", the root of drive " + DriveText(drive) +
                   ", no longer leads to the directory that was listed (it was moved, replaced "
                   "or mounted over while the interpreter ran), so nothing of the drive is "
                   "deleted";
  }
}

bool HasDotParts(const DosName& name) {
  for (const std::string& part : name.directories) {
    if (part[0] == '.' && (part.size() == 1 || (part.size() == 2 && part[1] == '.'))) return true;
  }
  return false;
}

ResolvedDirectory ResolveDirectory(const DosName& name, host::Spelling spelling) {
  ResolvedDirectory resolved;
  OpenBase(name, resolved);
  if (HasDotParts(name)) {
    ResolveWithDots(name, resolved, spelling);
    return resolved;
  }
  if (name.directories.empty()) return resolved;
  const host::Result<int> opened =
      OpenBeneathBase(resolved.base, name.directories, resolved.path, spelling);
  if (!opened.Ok()) DirectoryFailed(name, resolved, name.directories.size(), opened.Error());
  resolved.directory.Reset(opened.Value());
  return resolved;
}

std::string HostDirectoryPath(const ResolvedDirectory& directory) {
  const std::string where =
      directory.hostBase == "." ? host::CurrentDirectoryName() : directory.hostBase;
  return directory.path.empty() ? where : Below(where, directory.path);
}

std::string HostPathAsWritten(const DosName& name, std::string_view written) {
  std::string base;
  if (!name.onDrive) {
    base = host::CurrentDirectoryName();
  } else if (const std::optional<std::string> root = DriveRoot(name.drive)) {
    base = *root;
  } else {
    return std::string(written);
  }
  return Below(DirectoriesAsWritten(name, base, name.directories.size()), name.name);
}

host::Result<int> OpenInDirectory(const ResolvedDirectory& directory, const std::string& name,
                                  int flags, mode_t mode) {
  flags |= O_CLOEXEC;
  std::string path = directory.path;
  if (!path.empty()) path += '/';
  path += name;
  // Past PATH_MAX the kernel cannot take the path from the base: the directory was
  // resolved beneath it already, and the name is opened beneath that directory.
  const bool tooLong = path.size() >= PATH_MAX;
  const host::Result<int> opened = WithSpareDescriptor([&] {
    return host::TryOpenAt2(tooLong ? directory.Fd() : directory.base,
                            tooLong ? name.c_str() : path.c_str(), flags,
                            (flags & O_CREAT) != 0 ? mode : 0, FILE_RESOLVE);
  });
  if (!opened.FailedWith(ENOSYS)) return opened;
  // Where links cannot be checked on the way they are not followed at all.
  return host::OpenAt(directory.Fd(), name.c_str(), flags | O_NOFOLLOW, mode);
}

std::string HostName(const ResolvedDirectory& directory, const std::string& entry) {
  return entry + " in " + HostDirectoryPath(directory);
}
