#pragma once
// Writing a whole buffer to a descriptor.

#include <cstddef>

namespace host {

// Writes every byte, going on after a partial write, an interrupted call, or a descriptor
// that is not ready (non-blocking output waits until it is). 0, or the error number of the
// write that failed; a write that takes nothing counts as a full device (ENOSPC).
int WriteAll(int fd, const void* bytes, std::size_t length);

}  // namespace host
