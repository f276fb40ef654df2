/*
 * Loops over single reads, writes and polls until the whole buffer is out, the whole file is in,
 * or a call fails. Both writers advance only by what a write took, so a failure may leave earlier
 * bytes written. WriteAll waits for room without limit, while WriteAllInTime measures its wait
 * from the last byte taken.
 */
#include "platform/host/write_all.h"

#include <algorithm>

#include "platform/host/calls.h"
#include "platform/host/fd.h"
#include "platform/host/terminal_calls.h"

namespace host {

Result<void> WriteAll(int fd, const void* bytes, std::size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const Result<std::size_t> wrote = Retried([&] { return Write(fd, next, length); });
    if (wrote.FailedWith(EAGAIN)) {
      pollfd ready{fd, POLLOUT, 0};
      // Ready, timed out or failed, the next write tells, so the poll's answer is dropped.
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

Result<std::string> ReadWholeFile(const char* path) {
  HOST_TRY_VALUE(const int opened, OpenAt(AT_FDCWD, path, O_RDONLY | O_CLOEXEC));
  const Fd file(opened);
  std::string text;
  char bytes[4096];
  for (;;) {
    HOST_TRY_VALUE(const std::size_t got,
                   Retried([&] { return Read(file.Get(), bytes, sizeof bytes); }));
    if (got == 0) return text;
    text.append(bytes, got);
  }
}

namespace {
// The monotonic clock is always there; were it not, no wait would seem to end.
std::int64_t NowMs() {
  const Result<timespec> now = terminal::Now(CLOCK_MONOTONIC_COARSE);
  return static_cast<std::int64_t>(now->tv_sec) * 1000 + now->tv_nsec / 1000000;
}
}  // namespace

Result<void> WriteAllInTime(int fd, const void* bytes, std::size_t length, std::int64_t stallMs,
                            std::int64_t briefMs, const volatile std::sig_atomic_t& ending) {
  // A piece this small never blocks once poll has found room (a pipe's free page, a serial
  // line's buffer below its wake-up mark).
  constexpr std::size_t PIECE = 256;
  // Bounds each poll, so that a change of `ending` is seen within about this time.
  constexpr int SLICE_MS = 50;
  const char* next = static_cast<const char*>(bytes);
  std::int64_t lastProgress = NowMs();
  while (length > 0) {
    // With stallMs 5000, briefMs 500 and 700 ms since the last progress, 4300 ms are left; once
    // `ending` is set, -200, and the write gives up.
    const std::int64_t left = (ending != 0 ? briefMs : stallMs) - (NowMs() - lastProgress);
    if (left <= 0) return Error("write", ETIMEDOUT);
    pollfd room{fd, POLLOUT, 0};
    const Result<int> ready =
        Poll(&room, 1, static_cast<int>(std::min<std::int64_t>(left, SLICE_MS)));
    if (!ready.Ok() || ready.Value() == 0) continue;  // a signal, or no room yet
    const Result<std::size_t> wrote = Write(fd, next, std::min(length, PIECE));
    // Not wrapped in Retried: going round again rechecks the time left and `ending` before another
    // try.
    if (wrote.FailedWith(EINTR) || wrote.FailedWith(EAGAIN)) continue;
    if (!wrote.Ok()) return wrote.Error();
    if (wrote.Value() == 0) return Error("write", ENOSPC);
    next += wrote.Value();
    length -= wrote.Value();
    // Each piece taken restarts the limit, so a slow but moving reader may take longer than
    // stallMs in all.
    lastProgress = NowMs();
  }
  return {};
}

}  // namespace host
