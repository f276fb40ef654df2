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

#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files/channels.h"
#include "platform/files/dos_names.h"
#include "platform/files/drive_holds.h"
#include "platform/files/errors.h"
#include "platform/files/kept_directory.h"
#include "platform/files/look_only.h"
#include "platform/files/own_file.h"
#include "platform/files/preview.h"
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

// What a name led to: the directory that holds it and the entry it stands for.
struct Target {
  std::string_view written;  // the name as given
  bool parsed = false;
  DosName name;
  ResolvedDirectory resolved;  // a directory resolved for this name (none when one is reused)
  int directory = -1;
  const std::string* directoryPath = nullptr;  // its host path, where already known
  bool found = false;
  host::Entry entry;

  // Ready for the next name, its buffers kept (the name's parts, the entry's name).
  void Reuse() {
    parsed = false;
    resolved = ResolvedDirectory{};
    directory = -1;
    directoryPath = nullptr;
    found = false;
  }
};

// The host path of a target, for what is said about it: as found, else as written. Made only
// when something is said: a deletion that goes through needs none.
std::string HostPathOf(const Target& target) {
  if (!target.parsed) return std::string(target.written);
  std::string directory;
  if (target.found && target.directoryPath != nullptr) {
    directory = *target.directoryPath;
  } else if (target.found && !target.resolved.hostBase.empty()) {
    directory = HostDirectoryPath(target.resolved);
  } else {
    // Not found, or in a reused directory, which stands at the path as written.
    std::string asWritten = HostPathAsWritten(target.name, target.written);
    if (!target.found) return asWritten;
    directory = asWritten.substr(0, asWritten.rfind('/'));
  }
  if (directory.empty() || directory.back() != '/') directory += '/';
  directory += target.entry.hostName;
  return directory;
}

// Where a check finds the directory of a name: the descriptor, with `target.resolved` (and
// `directoryPath`) filled as far as it goes; throws the resolution's failure, with why.
using DirectoryFinder = int (*)(Target& target);

// The deletion's way: the kept directory where its watches prove it, else from the root.
int DeletionDirectory(Target& target) { return DirectoryForDeletion(target.name, target.resolved); }

// Why an entry that is no file to DOS stays: what it is, and that such entries are never
// deleted.
const char* WhyNeverDeleted(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory, and directories are never deleted";
  if (S_ISFIFO(mode)) return "it is a FIFO, a system file, and system files are never deleted";
  if (S_ISSOCK(mode)) return "it is a socket, a system file, and system files are never deleted";
  return "it is a device, a system file, and system files are never deleted";
}

// Our own rules and the entry's attributes, in the order a deletion applies them.
std::optional<Refusal> EntryRefusal(const host::Entry& entry) {
  if (host::IsHiddenName(entry.hostName)) {
    return Refusal{FILE_NOT_FOUND,
                   "it is hidden (its name begins with \".\"), and hidden files are never deleted"};
  }
  if (host::KindOf(entry.status.st_mode) != host::DosKind::FILE) {
    return Refusal{FILE_NOT_FOUND, WhyNeverDeleted(entry.status.st_mode)};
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
std::optional<Refusal> Check(const Text& path, Target& target, DirectoryFinder find) {
  target.written = path.Bytes();
  if (path.Empty()) {
    return Refusal{BAD_FILE_NAME, "a blank item stands where a path was listed"};
  }
  try {
    ParseDosName(target.written, Wildcards::IN_NAME, target.name);
  } catch (const PlatformFailure& failure) {
    return Refusal{failure.code,
                   "it is no DOS name (a control character, a double quote, a wildcard before "
                   "its last part, or an empty part)"};
  }
  target.parsed = true;
  // The log on disk shows a path before its file is gone; a failing write-out says why.
  WriteOutAppendingChannels();
  try {
    target.directory = find(target);
  } catch (const PlatformFailure& failure) {
    return Refusal{failure.code, failure.reason};
  }
  const host::Result<void> looked = host::LookUpEntry(target.directory, target.name.name,
                                                      target.entry, ListedSpelling(target.name));
  if (looked.FailedWith(ENOENT)) return Refusal{FILE_NOT_FOUND, "it is gone"};
  if (!looked.Ok()) {
    return Refusal{HostFailure(looked.Error(), HostContext::FILE),
                   ErrorReason("it cannot be looked at", looked.Error())};
  }
  target.found = true;
  return EntryRefusal(target.entry);
}

// The host's rules for removing an entry from its directory, as Linux applies them to an
// unlink: a read-only mount, write and search permission on the directory for the
// effective user (its capabilities included, as the kernel itself is asked), an immutable
// or append-only directory, and the sticky bit (only the owner of the file or of the
// directory, or a holder of CAP_FOWNER, removes a file there).
struct DirectoryRules {
  std::optional<Refusal> refusal;  // whatever the file
  bool othersSticky = false;       // sticky, and neither the directory nor CAP_FOWNER is ours
};

DirectoryRules RulesOf(int directoryFd) {
  const host::Result<struct statfs> fileSystem = host::FStatFs(directoryFd);
  if (fileSystem.Ok() && (fileSystem->f_flags & ST_RDONLY) != 0) {
    return {Refusal{PERMISSION_DENIED, "its file system is mounted read-only"}};
  }
  if (const host::Result<void> access = host::AccessAt(directoryFd, "", W_OK | X_OK, AT_EMPTY_PATH);
      !access.Ok()) {
    // ENOSYS (a kernel before 5.8): the kernel cannot be asked, and nothing is foreseen.
    switch (access.Error().Number()) {
      case EACCES:
        return {Refusal{PATH_FILE_ACCESS_ERROR, "its directory is not writable"}};
      case EPERM:
        return {Refusal{PATH_FILE_ACCESS_ERROR, "its directory is immutable (chattr +i)"}};
      case EROFS:
        return {Refusal{PERMISSION_DENIED, "its file system is read-only"}};
      default:
        break;
    }
  }
  const host::Result<struct statx> directory =
      host::StatxAt(directoryFd, "", AT_EMPTY_PATH, STATX_MODE | STATX_UID);
  if (!directory.Ok()) return {};
  if (host::IsAppendOnly(directory->stx_attributes & directory->stx_attributes_mask)) {
    return {Refusal{PATH_FILE_ACCESS_ERROR, "its directory is append-only (chattr +a)"}};
  }
  DirectoryRules rules;
  rules.othersSticky = (directory->stx_mode & S_ISVTX) != 0 &&
                       directory->stx_uid != host::EffectiveUser() &&
                       !host::HasEffectiveCapability(CAP_FOWNER);
  return rules;
}

std::optional<Refusal> DirectoryRefusal(const DirectoryRules& rules, const host::Entry& entry) {
  if (rules.refusal) return rules.refusal;
  if (rules.othersSticky && entry.status.st_uid != host::EffectiveUser()) {
    return Refusal{PATH_FILE_ACCESS_ERROR,
                   "its directory is sticky, and the file and the directory are other users'"};
  }
  return std::nullopt;
}

// Why the host refused to remove the entry, in its own terms where they say more than its
// error number: which of its rules for an unlink stood in the way.
std::string HostReason(const Target& target, const host::Error& error) {
  switch (error.Number()) {
    case EACCES:
    case EPERM:
    case EROFS:
      if (const std::optional<Refusal> refusal =
              DirectoryRefusal(RulesOf(target.directory), target.entry)) {
        return refusal->reason;
      }
      return ErrorReason("the host refused", error);
    case ENOENT:
      return "it is gone";
    case EISDIR:
      return "it is a directory now, and directories are never deleted";
    case EBUSY:
      return "another file system is mounted on it, or the host holds it busy";
    default:
      return HostWords(error);
  }
}

// A listed path in words: itself, or "an empty name" for a blank item, which names nothing.
constexpr const char* EMPTY_NAME = "an empty name";
std::string NameInWords(const std::string& hostPath) {
  return hostPath.empty() ? EMPTY_NAME : hostPath;
}
// The same in a line of the dry run, where it stands in a path's place: in parentheses.
std::string NameInPreview(const std::string& hostPath) {
  if (!hostPath.empty()) return hostPath;
  std::string shown = "(";
  shown += EMPTY_NAME;
  shown += ')';
  return shown;
}

// A refusal: kept for standard error where the screen does not say why the file stays, and
// thrown with its reason, for a run that ends on it.
[[noreturn]] void Refuse(const Target& target, const Refusal& refusal) {
  const std::string hostPath = HostPathOf(target);
  if (TrapResumesAfter(refusal.code) && !refusal.screenSaysWhy) {
    NoteKeptFile(hostPath, refusal.reason);
  }
  ThrowFailure(refusal.code, "cannot delete " + NameInWords(hostPath) + ": " + refusal.reason);
}

// The dry run's way to a directory: resolved from the root as a deletion resolves it, once
// for all the names of the listing in that directory, which come one after another. Nothing
// is removed, so no watch need prove that it still stands at its path between two names:
// the answer is of the tree as the dry run finds it.
struct ForeseenDirectory {
  std::string key;  // the drive and the directory as written; "" when none is held
  ResolvedDirectory resolved;
  std::string path;
  std::optional<DirectoryRules> rules;  // asked once, for its first file that gets that far
};

ForeseenDirectory& TheForeseen() {
  static ForeseenDirectory* const held =
      new ForeseenDirectory;  // never destroyed: asked until the end
  return *held;
}
}  // namespace

void ForgetTheForeseen() {
  ForeseenDirectory& held = TheForeseen();
  held.key.clear();
  held.resolved = ResolvedDirectory{};
  held.rules.reset();
}

namespace {

int DryRunDirectory(Target& target) {
  const DosName& name = target.name;
  // A relative name follows the current directory, and ".." steps are resolved one by one.
  if (!name.onDrive || HasDotParts(name)) {
    target.resolved = ResolveDirectory(name, ListedSpelling(name));
    return target.resolved.Fd();
  }
  ForeseenDirectory& held = TheForeseen();
  const char drive = AsciiUpper(static_cast<char>(name.drive));
  const bool same = !held.key.empty() && held.key[0] == drive &&
                    std::string_view(held.key).substr(1) == name.directoryText;
  if (!same) {
    held.key.clear();
    held.resolved = ResolveDirectory(name, ListedSpelling(name));
    held.path = HostDirectoryPath(held.resolved);
    held.rules.reset();
    held.key.assign(1, drive);
    held.key += name.directoryText;
  }
  target.directoryPath = &held.path;
  return held.resolved.Fd();
}

// The host's refusal that a removal would meet, foreseen by its rules.
std::optional<Refusal> ForeseenRefusal(const Target& target) {
  ForeseenDirectory& held = TheForeseen();
  if (target.directoryPath != &held.path)
    return DirectoryRefusal(RulesOf(target.directory), target.entry);
  if (!held.rules) held.rules = RulesOf(target.directory);
  return DirectoryRefusal(*held.rules, target.entry);
}
}  // namespace

void DeleteFiles(const Text& path) {
  Guarded([&] {
    // A pass deletes one name a file: its parts are parsed into the same buffers each time.
    static Target& target = *new Target;
    target.Reuse();
    if (const std::optional<Refusal> refusal = Check(path, target, DeletionDirectory)) {
      Refuse(target, *refusal);
    }
    EndHereIfSignalled();
    if (const host::Result<void> removed =
            host::UnlinkAt(target.directory, target.entry.hostName.c_str(), 0);
        !removed.Ok()) {
      Refuse(target, Refusal{HostFailure(removed.Error(), HostContext::DELETE),
                             HostReason(target, removed.Error())});
    }
    host::CloseLater(target.resolved.directory.Release());
  });
}

namespace {
// Why what stands at a left-over's name is not the user's own regular file to remove, in
// words that name it; "" where it is.
std::string WhyNotOursToRemove(const ResolvedDirectory& directory, const host::Entry& entry) {
  const host::Result<int> opened =
      host::OpenAt(directory.Fd(), entry.hostName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (!opened.Ok()) {
    ThrowCannot(opened.Error(), HostContext::FILE, "open", HostName(directory, entry.hostName));
  }
  const host::Fd file(opened.Value());
  const std::string refused = WhyNotTheRunsOwn(file.Get(), entry.status, OwnFile::LEFT_OVER);
  if (refused.empty()) return "";
  return HostName(directory, entry.hostName) + " " + refused + "; not removed";
}

// The run's own file at a name in the current directory (its exact spelling, else an entry
// differing only in letter case), removed: true. Nothing there: false, or 53 with
// `missingFails`. What is not the user's own regular file (another user's file, a link, a
// directory, a FIFO) stays, and is 70 with `othersFail`, else removed as nothing. In a
// trusted directory nobody else can swap the file between the look and the removal.
bool RemoveOwnFile(const ResolvedDirectory& directory, const std::string& name, bool missingFails,
                   bool othersFail) {
  host::Entry entry;
  const host::Result<void> looked = host::LookUpEntry(directory.Fd(), name, entry);
  if (looked.FailedWith(ENOENT) && !missingFails) return false;
  if (!looked.Ok())
    ThrowCannot(looked.Error(), HostContext::FILE, "look at", HostName(directory, name));
  if (const std::string refused = WhyNotOursToRemove(directory, entry); !refused.empty()) {
    if (!othersFail) return false;
    ThrowFailure(PERMISSION_DENIED, refused);
  }
  const host::Result<void> unlinked = host::UnlinkAt(directory.Fd(), entry.hostName.c_str(), 0);
  if (!unlinked.Ok() && !unlinked.FailedWith(ENOENT)) {
    ThrowCannot(unlinked.Error(), HostContext::DELETE, "remove",
                HostName(directory, entry.hostName));
  }
  return true;
}
}  // namespace

// A listing that an earlier run left (after a break, say) would be read as this run's if
// this run's interpreter wrote none; on DOS the redirection always made it anew. So it goes
// right before the interpreter starts, every letter case of it, since each would be found in
// turn by the open.
void RemoveLeftOver(const Text& name) {
  Guarded([&] {
    const DosName parsed = ParseDosName(name.Bytes(), Wildcards::REFUSED);
    const ResolvedDirectory directory = ResolveDirectory(parsed);
    constexpr int MOST_SPELLINGS = 64;
    for (int removed = 0; removed < MOST_SPELLINGS; ++removed) {
      if (!RemoveOwnFile(directory, parsed.name, false, true)) return;
    }
  });
}

void RemoveListing(const Text& name) {
  Guarded([&] {
    const DosName parsed = ParseDosName(name.Bytes(), Wildcards::REFUSED);
    const ResolvedDirectory directory = ResolveDirectory(parsed);
    RemoveOwnFile(directory, parsed.name, true, false);
  });
}

std::string WhyLeftOverStays(const Text& name) {
  const DosName parsed = ParseDosName(name.Bytes(), Wildcards::REFUSED);
  const ResolvedDirectory directory = ResolveDirectory(parsed);
  host::Entry entry;
  const host::Result<void> looked = host::LookUpEntry(directory.Fd(), parsed.name, entry);
  if (looked.FailedWith(ENOENT)) return "";
  if (!looked.Ok()) {
    ThrowCannot(looked.Error(), HostContext::FILE, "look at", HostName(directory, parsed.name));
  }
  return WhyNotOursToRemove(directory, entry);
}

namespace {
// What a deletion does that the deletion of a plain file does not, in the words of the dry
// run's line; "" for a plain file. A link is removed itself, never followed; a file with other
// names loses only this one.
std::string UnusualDeletion(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return "a symbolic link; its target stays";
  if (status.st_nlink > 1) {
    return "one of " + std::to_string(status.st_nlink) +
           " names of the file; it stays under the others";
  }
  return "";
}
}  // namespace

bool ForeseeDeletion(const Text& path) {
  return Guarded(false, [&] {
    Target target;
    std::optional<Refusal> refusal = Check(path, target, DryRunDirectory);
    if (!refusal) refusal = ForeseenRefusal(target);
    host::CloseLater(target.resolved.directory.Release());
    const std::string hostPath = HostPathOf(target);
    if (!refusal) {
      PreviewDelete(hostPath, static_cast<std::uint64_t>(target.entry.status.st_size),
                    UnusualDeletion(target.entry.status));
      return true;
    }
    const std::string shown = NameInPreview(hostPath);
    // What the trap resumes after is a file that stays; any other failure shuts a run down there.
    if (TrapResumesAfter(refusal->code)) {
      PreviewKeep(shown, refusal->reason);
      return true;
    }
    PreviewStop(shown, refusal->reason);
    return false;
  });
}

void ForeseeUnreached(const Text& path) {
  Guarded([&] {
    std::string hostPath = path.Bytes();
    try {
      hostPath = HostPathAsWritten(ParseDosName(hostPath, Wildcards::IN_NAME), hostPath);
    } catch (const PlatformFailure&) {
      // Not a DOS name: shown as written.
    }
    PreviewKeep(NameInPreview(hostPath), "a run stops before it");
  });
}

bool ShowForeseenTotals() {
  return Guarded(false, [&] { return PreviewTotals(); });
}
