#include "platform/host/directory.h"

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

int LookUpEntry(int directoryFd, std::string_view name, Entry& entry) {
  entry.hostName = std::string(name);
  if (FStatAt(directoryFd, entry.hostName.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0) {
    return 0;
  }
  if (errno != ENOENT) return errno;
  int error = 0;
  std::optional<std::string> other = FindIgnoringCase(directoryFd, name, error);
  if (!other) return error != 0 ? error : ENOENT;
  entry.hostName = std::move(*other);
  if (FStatAt(directoryFd, entry.hostName.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0) {
    return 0;
  }
  return errno;
}

}  // namespace host
