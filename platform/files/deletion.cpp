// DeleteFiles: the one file a DOS name stands for, removed relative to the opened
// directory, so that nothing outside the drive can be reached through a link.
//
// The directory part is resolved from the drive's root by name (resolve.h), and the
// directory of the call before is used again only while watches prove it still stands at
// that path (kept_directory.h): a directory moved off the drive, into a hidden directory,
// or mounted over during a pass takes none of its later listed files with it.
//
// The checks a deletion makes before it asks the host to remove the entry are one function
// (Check), so that every way of asking what a deletion would do gets the same answer.

#include <sys/statvfs.h>

#include <cstring>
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
#include "platform/report.h"

namespace {
// Why a deletion does not happen: the failure it gives, and why in host terms, worded to
// follow "cannot delete PATH: " or "keep PATH (...)".
struct Refusal {
  FailureCode code = 0;
  std::string reason;
  // Read-only files and IMAGE.BAK: " SYSTEM FILE, Not Deleted!" is the whole story.
  bool screenSaysWhy = false;
};

// What a name led to: the directory that holds it, the entry it stands for, its host path.
struct Target {
  DosName name;
  ResolvedDirectory resolved;  // a directory resolved for this name (invalid when kept)
  int directory = -1;
  host::Entry entry;
  std::string hostPath;  // as found, or as written where nothing was found
};

const char* KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, and directories are";
  if (S_ISFIFO(mode)) return "a FIFO, a system file, and system files are";
  if (S_ISSOCK(mode)) return "a socket, a system file, and system files are";
  return "a device, a system file, and system files are";
}

// Our own rules and the entry's attributes, in the order a deletion applies them.
std::optional<Refusal> EntryRefusal(const host::Entry& entry) {
  if (host::IsHiddenName(entry.hostName)) {
    return Refusal{FILE_NOT_FOUND,
                   "it is hidden (its name begins with \".\"), and hidden files are never deleted"};
  }
  if (host::KindOf(entry.status.st_mode) != host::DosKind::FILE) {
    return Refusal{FILE_NOT_FOUND,
                   std::string("it is ") + KindName(entry.status.st_mode) + " never deleted"};
  }
  // Refused by us, as DOS refused them, even where the host (root) would let them go.
  if (host::IsReadOnly(entry.status.st_mode)) {
    return Refusal{PATH_FILE_ACCESS_ERROR, "read-only", true};
  }
  if (host::IsPromisedSystemName(entry.hostName)) {
    return Refusal{PATH_FILE_ACCESS_ERROR, "a system file the screen promises to keep", true};
  }
  if (const std::string* channel = ChannelHolding(entry.status.st_dev, entry.status.st_ino)) {
    return Refusal{FILE_ALREADY_OPEN, "this run has it open (" + *channel + ")"};
  }
  // The host refuses these whoever asks (EPERM, EBUSY): they are known from the look itself.
  if (host::IsImmutable(entry.attributes)) {
    return Refusal{PATH_FILE_ACCESS_ERROR, "it is immutable (chattr +i)"};
  }
  if (host::IsAppendOnly(entry.attributes)) {
    return Refusal{PATH_FILE_ACCESS_ERROR, "it is append-only (chattr +a)"};
  }
  if (host::IsMountPoint(entry.attributes)) {
    return Refusal{PERMISSION_DENIED, "another file system is mounted on it"};
  }
  return std::nullopt;
}

// The checks of a deletion, up to the removal itself: the name, its directory beneath the
// drive, the entry it stands for, our rules. Fills `target`, or says why nothing is deleted.
std::optional<Refusal> Check(const Text& path, Target& target) {
  const std::string& written = path.Bytes();
  target.hostPath = written;
  if (path.Empty()) {
    return Refusal{BAD_FILE_NAME, "a blank item stands where a path was listed"};
  }
  try {
    target.name = ParseDosName(written, Wildcards::IN_NAME);
  } catch (const PlatformFailure& failure) {
    return Refusal{failure.code,
                   "it is no DOS name (a control character, a double quote, a wildcard before "
                   "its last part, or an empty part)"};
  }
  target.hostPath = HostPathAsWritten(target.name, written);
  // The log on disk shows a path before its file is gone; a failing write-out has noted why.
  WriteOutAppendingChannels();
  try {
    target.directory = DirectoryForDeletion(target.name, target.resolved);
  } catch (const PlatformFailure& failure) {
    return Refusal{failure.code, NotedHostReason()};
  }
  const int error = host::LookUpEntry(target.directory, target.name.name, target.entry);
  if (error == ENOENT) return Refusal{FILE_NOT_FOUND, "it is gone"};
  if (error != 0) {
    return Refusal{HostFailure(error, HostContext::FILE),
                   std::string("it cannot be looked at: ") + std::strerror(error)};
  }
  // The kept directory stands at the path as written, the one resolved here at its spelling.
  const std::string directory = target.resolved.hostBase.empty()
                                    ? target.hostPath.substr(0, target.hostPath.rfind('/'))
                                    : HostDirectoryPath(target.resolved);
  target.hostPath = directory.empty() || directory.back() != '/' ? directory + "/" : directory;
  target.hostPath += target.entry.hostName;
  return EntryRefusal(target.entry);
}

// The host's rules for removing an entry from its directory, as Linux applies them to an
// unlink: a read-only mount, write and search permission on the directory for the
// effective user (its capabilities included, as the kernel itself is asked), an immutable
// or append-only directory, and the sticky bit (only the owner of the file or of the
// directory, or a holder of CAP_FOWNER, removes a file there).
std::optional<Refusal> DirectoryRefusal(const Target& target) {
  struct statfs fileSystem {};
  if (host::FStatFs(target.directory, &fileSystem) == 0 && (fileSystem.f_flags & ST_RDONLY) != 0) {
    return Refusal{PERMISSION_DENIED, "its file system is mounted read-only"};
  }
  if (host::AccessAt(target.directory, "", W_OK | X_OK, AT_EMPTY_PATH) != 0) {
    // ENOSYS (a kernel before 5.8): the kernel cannot be asked, and nothing is foreseen.
    switch (errno) {
      case EACCES:
        return Refusal{PATH_FILE_ACCESS_ERROR, "its directory is not writable"};
      case EPERM:
        return Refusal{PATH_FILE_ACCESS_ERROR, "its directory is immutable (chattr +i)"};
      case EROFS:
        return Refusal{PERMISSION_DENIED, "its file system is read-only"};
      default:
        break;
    }
  }
  struct statx directory {};
  if (host::StatxAt(target.directory, "", AT_EMPTY_PATH, STATX_MODE | STATX_UID, &directory) != 0) {
    return std::nullopt;
  }
  if (host::IsAppendOnly(directory.stx_attributes & directory.stx_attributes_mask)) {
    return Refusal{PATH_FILE_ACCESS_ERROR, "its directory is append-only (chattr +a)"};
  }
  const uid_t user = host::EffectiveUser();
  if ((directory.stx_mode & S_ISVTX) != 0 && user != directory.stx_uid &&
      user != target.entry.status.st_uid && !host::HasEffectiveCapability(CAP_FOWNER)) {
    return Refusal{PATH_FILE_ACCESS_ERROR,
                   "its directory is sticky, and the file and the directory are other users'"};
  }
  return std::nullopt;
}

// Why the host refused to remove the entry, in its own terms where they say more than its
// error number: which of its rules for an unlink stood in the way.
std::string HostReason(const Target& target, int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      if (const std::optional<Refusal> refusal = DirectoryRefusal(target)) return refusal->reason;
      return std::string("the host refused: ") + std::strerror(error);
    case ENOENT:
      return "it is gone";
    case EISDIR:
      return "it is a directory now, and directories are never deleted";
    case EBUSY:
      return "another file system is mounted on it, or the host holds it busy";
    default:
      return std::strerror(error);
  }
}

// A refusal: noted for the end of the run, kept for standard error where the screen does not
// say why the file stays, and thrown.
[[noreturn]] void Refuse(const Target& target, const Refusal& refusal) {
  if (refusal.code == PATH_FILE_ACCESS_ERROR && !refusal.screenSaysWhy) {
    NoteKeptFile(target.hostPath, refusal.reason);
  }
  const std::string subject = target.hostPath.empty() ? "an empty name" : target.hostPath;
  NoteHostReason("cannot delete " + subject + ": " + refusal.reason);
  throw PlatformFailure{refusal.code};
}
}  // namespace

void DeleteFiles(const Text& path) {
  Guarded([&] {
    Target target;
    if (const std::optional<Refusal> refusal = Check(path, target)) Refuse(target, *refusal);
    if (host::UnlinkAt(target.directory, target.entry.hostName.c_str(), 0) != 0) {
      const int error = errno;
      Refuse(target, Refusal{HostFailure(error, HostContext::DELETE), HostReason(target, error)});
    }
    host::CloseLater(target.resolved.directory.Release());
  });
}
