/*
 * Finds the entry a DOS name stands for, listing the directory only when the exact spelling gives
 * ENOENT. LookUpEntry tries Look first, then FindIgnoringCase, then Look again with the spelling
 * found. Nothing is cached, so each such miss costs a full listing.
 */
#include "platform/host/directory.h"

#include <sys/sysmacros.h>

#include "platform/ascii.h"
#include "platform/host/close_later.h"
#include "platform/host/fd.h"

namespace host {

Result<std::optional<std::string>> FindIgnoringCase(int directoryFd, std::string_view name) {
  const auto open = [directoryFd] {
    return OpenAt(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  Result<int> opened = open();
  // A fresh open of "." starts at the first entry, whatever the offset of directoryFd; it is
  // retried once, and only if descriptors were waiting.
  if (opened.FailedWith(EMFILE) && CloseWaitingNow()) opened = open();  // close earlier
  if (!opened.Ok()) return opened.Error();
  const Fd own(opened.Value());
  alignas(8) char buffer[ENTRY_BUFFER_SIZE];
  std::optional<std::string> best;
  const Result<void> read = ForEachEntry(
      own.Get(), buffer, sizeof buffer, [&](std::string_view entry, unsigned char, std::uint64_t) {
        if (entry == name || !EqualIgnoringAsciiCase(entry, name)) return;
        // Copied because the next read overwrites the buffer behind the view. For "readme" among
        // "Readme" and "README", "README" wins in either listing order, as 'E' sorts before 'e'.
        if (!best || entry < *best) best = std::string(entry);
      });
  if (!read.Ok()) return read.Error();
  return best;
}

namespace {
// One statx of the entry, as fstatat would give it, and its attributes.
Result<void> Look(int directoryFd, Entry& entry) {
  const Result<struct statx> status =
      StatxAt(directoryFd, entry.hostName.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS);
  if (!status.Ok()) return status.Error();
  entry.status = {};
  entry.status.st_dev = makedev(status->stx_dev_major, status->stx_dev_minor);
  entry.status.st_ino = status->stx_ino;
  entry.status.st_mode = status->stx_mode;
  entry.status.st_nlink = status->stx_nlink;
  entry.status.st_uid = status->stx_uid;
  entry.status.st_gid = status->stx_gid;
  entry.status.st_size = static_cast<off_t>(status->stx_size);
  entry.status.st_blocks = static_cast<blkcnt_t>(status->stx_blocks);
  // A bit is kept only where the mask says the file system supports it, so a clear bit can also
  // mean unknown.
  entry.attributes = status->stx_attributes & status->stx_attributes_mask;
  return {};
}
}  // namespace

Result<void> LookUpEntry(int directoryFd, std::string_view name, Entry& entry, Spelling spelling) {
  entry.hostName = std::string(name);
  const Result<void> exact = Look(directoryFd, entry);
  if (!exact.FailedWith(ENOENT) || spelling == Spelling::EXACT) return exact;
  Result<std::optional<std::string>> other = FindIgnoringCase(directoryFd, name);
  if (!other.Ok()) return other.Error();
  if (!other.Value()) return exact;
  entry.hostName = std::move(*other.Value());
  // The entry may vanish after the listing, so this can still fail with ENOENT.
  return Look(directoryFd, entry);
}

}  // namespace host
