#pragma once
// Host calls that the console makes: the terminal's modes and size, descriptor flags, the
// signals, the frame timer and the clock. Thin and inline, and no
// fault points: the console's reads and writes of the screen and keyboard go through the
// counted Read and WriteAll, while these only set up and give back the terminal, so a fault
// plan's counts stay those of the files. Each is async-signal-safe where the system call
// is, since the signal handlers give the terminal back through them.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace host::terminal {

inline int GetModes(int fd, termios* modes) { return ::tcgetattr(fd, modes); }
// `when`: TCSANOW or TCSADRAIN.
inline int SetModes(int fd, int when, const termios* modes) { return ::tcsetattr(fd, when, modes); }
inline int DropInput(int fd) { return ::tcflush(fd, TCIFLUSH); }
inline int WindowSize(int fd, winsize* size) { return ::ioctl(fd, TIOCGWINSZ, size); }

// Descriptor flags (F_GETFD), file status flags (F_GETFL, F_SETFL), the owner that gets
// SIGIO (F_GETOWN, F_SETOWN), and a pipe's capacity (F_SETPIPE_SZ).
inline int DescriptorFlags(int fd) { return ::fcntl(fd, F_GETFD); }
inline int StatusFlags(int fd) { return ::fcntl(fd, F_GETFL); }
inline int SetStatusFlags(int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); }
inline int Owner(int fd) { return ::fcntl(fd, F_GETOWN); }
inline int SetOwner(int fd, pid_t owner) { return ::fcntl(fd, F_SETOWN, owner); }
inline int SetPipeSize(int fd, int size) { return ::fcntl(fd, F_SETPIPE_SZ, size); }

// /dev/null in a closed standard file's place; the wake pipe's bytes, which signal handlers
// write, and the printer's pipe (made with host::Pipe).
inline int OpenNull() { return ::open("/dev/null", O_RDWR); }
inline int DuplicateTo(int fd, int target) { return ::dup2(fd, target); }
inline ssize_t ReadBytes(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}
inline ssize_t WriteBytes(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
inline int CloseDescriptor(int fd) { return ::close(fd); }

// Signals.
inline int SetAction(int signal, const struct sigaction* action) {
  return ::sigaction(signal, action, nullptr);
}
inline int Unblock(const sigset_t* signals) { return ::sigprocmask(SIG_UNBLOCK, signals, nullptr); }
inline int Raise(int signal) { return ::raise(signal); }
inline pid_t OwnProcess() { return ::getpid(); }

// The frame timer: a one-shot POSIX timer that raises a signal.
inline int MakeTimer(clockid_t clock, sigevent* event, timer_t* timer) {
  return ::timer_create(clock, event, timer);
}
inline int ArmTimer(timer_t timer, const itimerspec* when) {
  return ::timer_settime(timer, 0, when, nullptr);
}
inline int DeleteTimer(timer_t timer) { return ::timer_delete(timer); }

inline int SleepFor(timespec* time) { return ::nanosleep(time, time); }
inline int Now(clockid_t clock, timespec* now) { return ::clock_gettime(clock, now); }

}  // namespace host::terminal
