#pragma once
// Host calls that the console alone makes: the terminal's modes and size, the frame timer,
// sleeping and the clock. Thin and inline, and no fault points, as the calls of
// raw_calls.h that the console makes besides (descriptor flags, signals, the wake pipe's
// and the printer's bytes): the console's reads and writes of the screen and keyboard go
// through the counted Read and WriteAll, while these only set up and give back the
// terminal, so a fault plan's counts stay those of the files. Each is async-signal-safe
// where the system call is, since the signal handlers give the terminal back through them.

#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

#include "platform/host/raw_calls.h"

namespace host::terminal {

inline Result<termios> GetModes(int fd) {
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return Error::FromErrno("tcgetattr");
  return modes;
}
// `when`: TCSANOW or TCSADRAIN.
inline Result<void> SetModes(int fd, int when, const termios& modes) {
  return CheckedDone("tcsetattr", ::tcsetattr(fd, when, &modes));
}
inline Result<void> DropInput(int fd) { return CheckedDone("tcflush", ::tcflush(fd, TCIFLUSH)); }
inline Result<winsize> WindowSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return Error::FromErrno("ioctl");
  return size;
}

// The frame timer: a one-shot POSIX timer that raises a signal.
inline Result<timer_t> MakeTimer(clockid_t clock, sigevent* event) {
  timer_t timer{};
  if (::timer_create(clock, event, &timer) != 0) return Error::FromErrno("timer_create");
  return timer;
}
inline Result<void> ArmTimer(timer_t timer, const itimerspec& when) {
  return CheckedDone("timer_settime", ::timer_settime(timer, 0, &when, nullptr));
}
inline Result<void> DeleteTimer(timer_t timer) {
  return CheckedDone("timer_delete", ::timer_delete(timer));
}

// Sleeps for `time`; interrupted, `time` holds what was left.
inline Result<void> SleepFor(timespec& time) {
  return CheckedDone("nanosleep", ::nanosleep(&time, &time));
}
inline Result<timespec> Now(clockid_t clock) {
  timespec now{};
  if (::clock_gettime(clock, &now) != 0) return Error::FromErrno("clock_gettime");
  return now;
}

}  // namespace host::terminal
