#include "platform/host/directory.h"

#include <sys/sysmacros.h>

#include "platform/ascii.h"
#include "platform/host/close_later.h"
#include "platform/host/fd.h"

namespace host {

std::optional<std::string> FindIgnoringCase(int directoryFd, std::string_view name, int& error) {
  error = 0;
  const auto open = [directoryFd] {
    return OpenAt(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  int fd = open();
  if (fd < 0 && errno == EMFILE && CloseWaitingNow()) fd = open();  // close earlier
  const Fd own(fd);
  if (!own.Valid()) {
    error = errno;
    return std::nullopt;
  }
  alignas(8) char buffer[ENTRY_BUFFER_SIZE];
  std::optional<std::string> best;
  error =
      ForEachEntry(own.Get(), buffer, sizeof buffer, [&](std::string_view entry, unsigned char) {
        if (entry == name || !EqualIgnoringAsciiCase(entry, name)) return;
        if (!best || entry < *best) best = std::string(entry);
      });
  if (error != 0) return std::nullopt;
  return best;
}

namespace {
// One statx of the entry, as fstatat would give it, and its attributes. 0, or the error.
int Look(int directoryFd, Entry& entry) {
  struct statx status {};
  if (StatxAt(directoryFd, entry.hostName.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS,
              &status) != 0) {
    return errno;
  }
  entry.status = {};
  entry.status.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
  entry.status.st_ino = status.stx_ino;
  entry.status.st_mode = status.stx_mode;
  entry.status.st_nlink = status.stx_nlink;
  entry.status.st_uid = status.stx_uid;
  entry.status.st_gid = status.stx_gid;
  entry.status.st_size = static_cast<off_t>(status.stx_size);
  entry.status.st_blocks = static_cast<blkcnt_t>(status.stx_blocks);
  entry.attributes = status.stx_attributes & status.stx_attributes_mask;
  return 0;
}
}  // namespace

int LookUpEntry(int directoryFd, std::string_view name, Entry& entry) {
  entry.hostName = std::string(name);
  const int exact = Look(directoryFd, entry);
  if (exact != ENOENT) return exact;
  int error = 0;
  std::optional<std::string> other = FindIgnoringCase(directoryFd, name, error);
  if (!other) return error != 0 ? error : ENOENT;
  entry.hostName = std::move(*other);
  return Look(directoryFd, entry);
}

}  // namespace host
