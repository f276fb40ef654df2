#include "platform/host/directory.h"

#include "platform/ascii.h"
#include "platform/host/fd.h"

namespace host {

std::optional<std::string> FindIgnoringCase(int directoryFd, std::string_view name, int& error) {
  error = 0;
  const Fd own(OpenAt(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own.Valid()) {
    error = errno;
    return std::nullopt;
  }
  std::optional<std::string> best;
  error = ForEachEntry(own.Get(), [&](std::string_view entry, unsigned char) {
    if (entry == name || !EqualIgnoringAsciiCase(entry, name)) return;
    if (!best || entry < *best) best = std::string(entry);
  });
  if (error != 0) return std::nullopt;
  return best;
}

}  // namespace host
