#pragma once
// Writing a whole buffer to a descriptor, and reading a whole small file.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/result.h"

namespace host {

// Writes every byte, going on after a partial write, an interrupted call, or a descriptor
// that is not ready (non-blocking output waits until it is). Fails with the error of the
// write that failed; a write that takes nothing counts as a full device (ENOSPC).
Result<void> WriteAll(int fd, const void* bytes, std::size_t length);

// The same on a descriptor shared with other processes (standard error), where O_NONBLOCK
// cannot be set without reaching them, for output that may take nothing (a terminal whose
// output is stopped, a pipe nobody reads): each piece of at most 256 bytes is written once
// poll finds room for it, and the write gives up (ETIMEDOUT) once no byte was taken for
// stallMs, or for briefMs once `ending` is set (a signal that ends the process has come).
Result<void> WriteAllInTime(int fd, const void* bytes, std::size_t length, std::int64_t stallMs,
                            std::int64_t briefMs, const volatile std::sig_atomic_t& ending);

// Every byte of the file at `path` (a table of /proc: /proc/locks, /proc/self/mountinfo), read
// to its end; fails as the open or the read that failed.
Result<std::string> ReadWholeFile(const char* path);

}  // namespace host
