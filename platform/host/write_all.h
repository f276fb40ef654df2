#pragma once
// Writing a whole buffer to a descriptor.

#include <cstddef>

#include "platform/host/result.h"

namespace host {

// Writes every byte, going on after a partial write, an interrupted call, or a descriptor
// that is not ready (non-blocking output waits until it is). Fails with the error of the
// write that failed; a write that takes nothing counts as a full device (ENOSPC).
Result<void> WriteAll(int fd, const void* bytes, std::size_t length);

}  // namespace host
