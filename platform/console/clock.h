#pragma once
// The console's clock and its sleep: the frame rate and the bound on a held output are
// measured by it.

#include <chrono>
#include <cstdint>

namespace console_clock {

void Sleep(std::chrono::milliseconds time);
// A coarse monotonic clock, cheap enough to read on every console operation.
std::int64_t NowMs();

}  // namespace console_clock
