#include "platform/console/clock.h"

#include <cerrno>

#include "platform/host/terminal_calls.h"

namespace console_clock {
namespace sys = host::terminal;

void Sleep(std::chrono::milliseconds time) {
  timespec rest{static_cast<time_t>(time.count() / 1000),
                static_cast<long>((time.count() % 1000) * 1000000)};
  while (sys::SleepFor(rest).FailedWith(EINTR)) {
  }
}

std::int64_t NowMs() {
  // The monotonic clock is always there; were it not, every frame would seem due.
  const host::Result<timespec> now = sys::Now(CLOCK_MONOTONIC_COARSE);
  if (!now.Ok()) return 0;
  return static_cast<std::int64_t>(now->tv_sec) * 1000 + now->tv_nsec / 1000000;
}

}  // namespace console_clock
