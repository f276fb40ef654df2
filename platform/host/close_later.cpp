#include "platform/host/close_later.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/host/calls.h"

namespace host {
namespace {
constexpr std::size_t MOST = 64;
int pending[MOST];
std::size_t count = 0;
std::size_t batch = 0;  // read from the limit at the first use

std::size_t Batch() {
  if (batch == 0) {
    const std::uint64_t limit = DescriptorLimit();
    batch =
        limit == 0 ? MOST : static_cast<std::size_t>(std::clamp<std::uint64_t>(limit / 8, 1, MOST));
  }
  return batch;
}

// Each run of consecutive numbers is closed by one call; every number of such a range is
// one of ours, so no other descriptor is touched. Results are ignored, as on any close of
// a directory opened only to look things up.
void ClosePending() {
  std::sort(pending, pending + count);
  for (std::size_t first = 0; first < count;) {
    std::size_t last = first;
    while (last + 1 < count && pending[last + 1] == pending[last] + 1) ++last;
    if (last == first) {
      static_cast<void>(Close(pending[first]));
    } else {
      static_cast<void>(
          CloseRange(static_cast<unsigned>(pending[first]), static_cast<unsigned>(pending[last])));
    }
    first = last + 1;
  }
  count = 0;
}
}  // namespace

void CloseLater(int fd) {
  if (fd < 0) return;
  pending[count++] = fd;
  if (count >= Batch()) ClosePending();
}

bool CloseWaitingNow() {
  if (count == 0) return false;
  ClosePending();
  return true;
}

}  // namespace host
