#include "platform/host/write_all.h"

#include <poll.h>

#include <cerrno>

#include "platform/host/calls.h"

namespace host {

int WriteAll(int fd, const void* bytes, std::size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t wrote = Write(fd, next, length);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, 100);
        continue;
      }
      return errno;
    }
    if (wrote == 0) return ENOSPC;
    next += wrote;
    length -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

}  // namespace host
