/*
 * Calls Write until length reaches zero, retrying what may pass and returning other errors.
 */
#include "platform/host/write_all.h"

#include "platform/host/calls.h"

namespace host {

Result<void> WriteAll(int fd, const void* bytes, std::size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const Result<std::size_t> wrote = Write(fd, next, length);
    if (wrote.FailedWith(EINTR)) continue;
    if (wrote.FailedWith(EAGAIN)) {
      pollfd ready{fd, POLLOUT, 0};
      // Ready, timed out after 100 ms or failed, the answer is ignored: the next Write decides.
      static_cast<void>(Poll(&ready, 1, 100));
      continue;
    }
    if (!wrote.Ok()) return wrote.Error();
    if (wrote.Value() == 0) return Error("write", ENOSPC);
    next += wrote.Value();
    length -= wrote.Value();
  }
  return {};
}

}  // namespace host
