#include "platform/console/host_terminal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/console/clock.h"
#include "platform/console/console_state.h"
#include "platform/failure.h"
#include "platform/host/calls.h"
#include "platform/host/terminal_calls.h"
#include "platform/host/write_all.h"

namespace host_terminal {
namespace sys = host::terminal;
namespace uncounted = host::raw;
namespace {
// The signal part: what the signal handlers share with the rest of the console, at file
// scope since a handler can safely reach nothing else. The flags they raise are volatile
// sig_atomic_t; the rest they only read, and it is set before the signals it serves are
// handled. The terminal's other state is the console's (ConsoleState::Terminal).
volatile std::sig_atomic_t interruptArrived = 0;
volatile std::sig_atomic_t endArrived = 0;
volatile std::sig_atomic_t resizeArrived = 0;
volatile std::sig_atomic_t frameDue = 0;
volatile std::sig_atomic_t suspendArrived = 0;
volatile std::sig_atomic_t continuedArrived = 0;
volatile std::sig_atomic_t givenBack = 0;  // a dying signal has given the terminal back
// The console's flag of something to act on; a flag of no one's until the terminal is taken.
volatile std::sig_atomic_t noOnesFlag = 0;
volatile std::sig_atomic_t* pendingFlag = &noOnesFlag;
int wakeWriter = -1;  // a signal writes a byte here so that a wait for a key ends

// How the screen reaches standard output. A regular file never holds a write. A terminal or
// a pipe can (output stopped by XOFF, a reader that stopped reading): it is written through
// a description of its own, opened anew and non-blocking, so that the run can wait with a
// bound (O_NONBLOCK on the inherited description would reach the shell sharing it). Where
// none can be opened (another user's terminal after su, no /proc), each small write waits
// first until there is room.
enum class Output { PLAIN, OWN, SHARED };
Output outputKind = Output::PLAIN;
int outputFd = STDOUT_FILENO;

bool rawInput = false;
termios savedModes{};
termios rawModes{};
volatile std::sig_atomic_t rawTaken = 0;  // raw modes are ours to put back after a stop
int savedFlags = 0;
// For the dying-signal handler, which may only use what is ready beforehand.
CrashRelease crashRelease = nullptr;

// Output that takes no byte for this long is given up on; after an ending signal, sooner.
constexpr std::int64_t STALL_MS = 1000;
constexpr std::int64_t ENDING_STALL_MS = 100;
constexpr int WAIT_SLICE_MS = 50;
// A write no larger than this never blocks once poll has found room (a pipe's free page,
// a serial line's buffer below its wake-up mark).
constexpr std::size_t SHARED_WRITE = 256;

// The terminal's state that no signal handler reads.
ConsoleState::Terminal& State() { return TheConsole().terminal; }

// DOS sees a key between any two steps; here the terminal signals each arrival to this
// process (SIGIO), and the handler raises the flag that the steps test. Async-signal-safe.
void TakeKeySignals() {
  if (savedFlags < 0) return;
  static_cast<void>(uncounted::SetOwner(STDIN_FILENO, uncounted::ProcessId()));
  static_cast<void>(uncounted::SetStatusFlags(STDIN_FILENO, savedFlags | O_ASYNC));
}

// Ends a wait for a key: poll sees the byte. Async-signal-safe.
void Wake() {
  const int saved = errno;
  if (wakeWriter >= 0) {
    const char byte = 1;
    static_cast<void>(uncounted::Write(wakeWriter, &byte, 1));
  }
  errno = saved;
}

// A signal that ends the process: the terminal first gets back its modes, its colours and
// a visible cursor, then the signal takes its default course. Async-signal-safe.
void OnDying(int signal) {
  if (givenBack == 0) {
    givenBack = 1;
    if (rawInput) static_cast<void>(sys::SetModes(STDIN_FILENO, TCSANOW, savedModes));
    if (crashRelease != nullptr) {
      char buffer[96];
      const std::size_t length = crashRelease(buffer, sizeof buffer);
      // Only what output takes at once: a stopped terminal never holds the end.
      pollfd room{outputFd, POLLOUT, 0};
      const bool hasRoom = outputKind != Output::SHARED ||
                           (uncounted::Poll(&room, 1, 0).Value() == 1 && room.revents == POLLOUT);
      if (hasRoom) static_cast<void>(uncounted::Write(outputFd, buffer, length));
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  static_cast<void>(uncounted::SetAction(signal, &fallback));
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  static_cast<void>(uncounted::SetSignalMask(SIG_UNBLOCK, &only, nullptr));
  static_cast<void>(uncounted::Raise(signal));
}

// SIGIO and SIGALRM carry the console's own news (a key has come, a frame is due) when the
// kernel sends them; sent by another process (si_code 0 or below) they mean what their
// default means, the end of the process.
void OnInput(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) OnDying(signal);
  *pendingFlag = 1;
}

void OnFrameTimer(int signal, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_TIMER) OnDying(signal);
  frameDue = 1;
  *pendingFlag = 1;
}

// DOS knows no file-size limit, only a full disk. A write of ours past RLIMIT_FSIZE
// (`ulimit -f`) has the kernel send us SIGXFSZ, whose default would kill the run in the
// middle of a log line: it is let pass, and the write fails with EFBIG, a full disk (61),
// which ends the run through the trap. Sent by another process it means what its default
// means, the end of the process.
void OnFileSizeLimit(int signal, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_USER || info->si_pid != uncounted::ProcessId()) {
    OnDying(signal);
  }
}

void OnEnd(int signal) {
  // Never cleared: output waits only briefly from now on, and no deletion follows.
  endingSignalArrived = 1;
  if (signal == SIGINT) {
    interruptArrived = 1;
  } else {
    endArrived = 1;
  }
  *pendingFlag = 1;
  Wake();
}

void OnResize(int) {
  resizeArrived = 1;
  *pendingFlag = 1;
  Wake();
}

void OnSuspend(int) {
  suspendArrived = 1;
  *pendingFlag = 1;
  Wake();
}

// Whoever stopped us (SIGTSTP, or a SIGSTOP we could not see), the shell may have set the
// terminal's modes and written over the screen meanwhile. Raw modes come back here at once,
// so that a key typed from now on is read raw; the screen is redrawn at the next step.
// Async-signal-safe.
void OnContinue(int) {
  const int saved = errno;
  if (rawTaken != 0) {
    static_cast<void>(sys::SetModes(STDIN_FILENO, TCSANOW, rawModes));
    TakeKeySignals();
  }
  errno = saved;
  continuedArrived = 1;
  *pendingFlag = 1;
  Wake();
}

// Handlers are set as far as the host lets them: a signal it refuses keeps its course.
void Handle(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  static_cast<void>(uncounted::SetAction(signal, &action));
}

void HandleWithInfo(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags | SA_SIGINFO;
  static_cast<void>(uncounted::SetAction(signal, &action));
}

// Every catchable signal whose default action ends the process, other than the three that
// end the run as Ctrl+Break does and the two the console uses (SIGALRM for frames, SIGIO
// for keys; they end the process too when another process sends them). These end the process at
// once, as their sender asked: the crashes, and the signals sent to stop a program now (SIGQUIT,
// the CPU limit, the user signals, the real-time ones). Only the terminal is given back
// first; the log loses nothing by it, since it is written out before each deletion.
void HandleDyingSignals() {
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGTRAP, SIGSYS, SIGUSR1,
                     SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPWR}) {
    Handle(signal, OnDying, SA_RESETHAND | SA_NODEFER);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    Handle(signal, OnDying, SA_RESETHAND | SA_NODEFER);
  }
}

// The terminal's modes made raw, the ones found kept to be given back.
void TakeRawInput() {
  const host::Result<termios> found = sys::GetModes(STDIN_FILENO);
  if (!found.Ok()) return;
  savedModes = found.Value();
  termios modes = savedModes;
  // Every key as it comes, unechoed; Ctrl+C, Ctrl+S and Ctrl+P arrive as bytes.
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  rawModes = modes;
  rawInput = sys::SetModes(STDIN_FILENO, TCSADRAIN, modes).Ok();
  rawTaken = rawInput ? 1 : 0;
  const host::Result<int> flags = uncounted::StatusFlags(STDIN_FILENO);
  const host::Result<int> owner = uncounted::Owner(STDIN_FILENO);
  savedFlags = flags.Ok() ? flags.Value() : -1;
  State().savedOwner = owner.Ok() ? owner.Value() : 0;
  TakeKeySignals();
}

// Standard output as the screen is written to it (see Output above).
void TakeOutput() {
  const host::Result<struct stat> status = uncounted::FStat(STDOUT_FILENO);
  if (!status.Ok() || S_ISREG(status->st_mode)) return;
  const host::Result<int> own =
      uncounted::OpenAt(AT_FDCWD, "/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own.Ok()) {
    outputKind = Output::OWN;
    outputFd = own.Value();
  } else {
    outputKind = Output::SHARED;
  }
}

// Waits until output has room, while it is worth waiting: false once it has taken no byte
// for the bound since lastProgress, or when a signal that ends the run came during this
// write (endingBefore: whether one had come before it).
bool AwaitRoom(std::int64_t lastProgress, bool endingBefore) {
  for (;;) {
    const std::int64_t bound =
        State().outputStalled ? 0 : (endingSignalArrived != 0 ? ENDING_STALL_MS : STALL_MS);
    const std::int64_t left = bound - (console_clock::NowMs() - lastProgress);
    pollfd room{outputFd, POLLOUT, 0};
    const host::Result<int> ready =
        host::Poll(&room, 1, static_cast<int>(std::clamp<std::int64_t>(left, 0, WAIT_SLICE_MS)));
    if (ready.Ok() && ready.Value() > 0) return true;  // room, or an error the write will tell
    if (endingSignalArrived != 0 && !endingBefore) return false;
    if (left <= 0) return false;
  }
}

void DrainWake() {
  char bytes[64];
  for (;;) {
    if (State().wakeReader < 0) return;
    const host::Result<std::size_t> got = uncounted::Read(State().wakeReader, bytes, sizeof bytes);
    if (!got.Ok() || got.Value() == 0) return;
  }
}

// A flag a handler raised, taken: true once for each time it was, the wake pipe emptied.
bool TakeRaised(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  DrainWake();
  return true;
}
}  // namespace

bool InputIsTerminal() { return host::IsTerminal(STDIN_FILENO); }
bool OutputIsTerminal() { return host::IsTerminal(STDOUT_FILENO); }

bool TerminalSize(int& rows, int& columns) {
  const host::Result<winsize> size = sys::WindowSize(STDOUT_FILENO);
  if (!size.Ok() || size->ws_row == 0 || size->ws_col == 0) return false;
  rows = size->ws_row;
  columns = size->ws_col;
  return true;
}

void KeepStandardFilesOpen() {
  // A closed standard file would be taken by the next file opened (the wake pipe, the log)
  // and read or written as if it were the console: it is held by /dev/null instead.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (uncounted::DescriptorFlags(fd).FailedWith(EBADF)) {
      const host::Result<int> opened = uncounted::OpenAt(AT_FDCWD, "/dev/null", O_RDWR);
      if (opened.Ok() && opened.Value() != fd) {
        static_cast<void>(uncounted::Duplicate(opened.Value(), fd));
        static_cast<void>(uncounted::Close(opened.Value()));
      }
    }
  }
}

void Take(bool raw, CrashRelease release, volatile std::sig_atomic_t& pending) {
  pendingFlag = &pending;
  if (State().taken) return;
  State().taken = true;
  crashRelease = release;
  if (const host::Result<host::PipeEnds> wake = host::Pipe(O_CLOEXEC | O_NONBLOCK); wake.Ok()) {
    State().wakeReader = wake->read;
    wakeWriter = wake->write;
  }
  // A reader that has gone is told by EPIPE, in WriteOut; children get SIGPIPE back at its
  // default when they are started.
  Handle(SIGPIPE, SIG_IGN, 0);
  TakeOutput();
  HandleWithInfo(SIGXFSZ, OnFileSizeLimit, SA_RESTART);
  HandleWithInfo(SIGALRM, OnFrameTimer, SA_RESTART);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  if (const host::Result<timer_t> timer = sys::MakeTimer(CLOCK_MONOTONIC, &event); timer.Ok()) {
    State().frameTimer = timer.Value();
    State().timerMade = true;
  }
  Handle(SIGINT, OnEnd, SA_RESTART);
  Handle(SIGTERM, OnEnd, SA_RESTART);
  Handle(SIGHUP, OnEnd, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  Handle(SIGTSTP, OnSuspend, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  HandleWithInfo(SIGIO, OnInput, SA_RESTART);
  HandleDyingSignals();
  if (raw) TakeRawInput();
}
void GiveModesBack() {
  if (!rawInput) return;
  if (savedFlags >= 0) {
    static_cast<void>(uncounted::SetStatusFlags(STDIN_FILENO, savedFlags));
    static_cast<void>(uncounted::SetOwner(STDIN_FILENO, State().savedOwner));
  }
  // Output that was given up on would never drain: the modes go back at once then.
  static_cast<void>(
      sys::SetModes(STDIN_FILENO, State().outputStalled ? TCSANOW : TCSADRAIN, savedModes));
}

void TakeModesAgain() {
  if (!State().taken || !rawInput) return;
  // From the background this stops us again (SIGTTOU) until the shell gives us the
  // terminal with `fg`, which continues us once more.
  static_cast<void>(sys::SetModes(STDIN_FILENO, TCSADRAIN, rawModes));
  TakeKeySignals();
}

void StopProcess() {
  // SIGSTOP rather than SIGTSTP: it stops a process group that has no shell above it too,
  // where the kernel would drop a SIGTSTP.
  static_cast<void>(uncounted::Raise(SIGSTOP));
}

bool TakeSuspend() { return TakeRaised(suspendArrived); }

bool TakeContinued() { return TakeRaised(continuedArrived); }

void Release() {
  if (!State().taken) return;
  State().taken = false;
  // From here on a stop is the shell's business alone.
  Handle(SIGTSTP, SIG_DFL, 0);
  Handle(SIGCONT, SIG_DFL, 0);
  if (rawInput) {
    rawTaken = 0;
    GiveModesBack();
    rawInput = false;
  }
  crashRelease = nullptr;
  if (State().timerMade) {
    static_cast<void>(sys::DeleteTimer(State().frameTimer));
    State().timerMade = false;
  }
}

void ArmFrameTimer(int ms) {
  if (!State().timerMade) return;
  itimerspec when{};
  when.it_value.tv_sec = ms / 1000;
  when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A timer that cannot be armed leaves the frame for the next step to draw.
  static_cast<void>(sys::ArmTimer(State().frameTimer, when));
}

bool TakeFrameDue() {
  if (frameDue == 0) return false;
  frameDue = 0;
  return true;
}

Signals TakeSignals() {
  Signals signals;
  if (interruptArrived != 0) {
    interruptArrived = 0;
    signals.interrupt = true;
  }
  if (endArrived != 0) {
    endArrived = 0;
    signals.end = true;
  }
  if (signals.interrupt || signals.end) DrainWake();
  return signals;
}

bool TakeResized() { return TakeRaised(resizeArrived); }

std::string ReadInput(int timeoutMs, bool& ended) {
  std::string bytes;
  ReadInput(timeoutMs, ended, bytes);
  return bytes;
}

void ReadInput(int timeoutMs, bool& ended, std::string& into) {
  ended = false;
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {State().wakeReader, POLLIN, 0}};
  const nfds_t count = State().wakeReader >= 0 ? 2 : 1;
  if (interruptArrived != 0 || endArrived != 0 || resizeArrived != 0 || suspendArrived != 0 ||
      continuedArrived != 0) {
    return;
  }
  const host::Result<int> ready = host::Poll(watched, count, timeoutMs);
  if (!ready.Ok() || ready.Value() == 0) return;  // a signal, or the time is up
  if ((watched[0].revents & POLLNVAL) != 0) {
    ended = true;  // no standard input at all
    return;
  }
  if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
  char bytes[256];
  const host::Result<std::size_t> length = host::Read(STDIN_FILENO, bytes, sizeof bytes);
  if (length.FailedWith(EINTR) || length.FailedWith(EAGAIN)) return;
  if (!length.Ok() || length.Value() == 0) {
    ended = true;
    return;
  }
  into.append(bytes, length.Value());
}

void DiscardInput() { static_cast<void>(sys::DropInput(STDIN_FILENO)); }

namespace {
// Nobody reads the screen any more: the run ends as on SIGHUP, at the next step.
void OutputGone() {
  State().outputGone = true;
  endArrived = 1;
  *pendingFlag = 1;
}
}  // namespace

bool WriteOut(std::string_view bytes) {
  if (State().outputGone) return false;
  if (outputKind == Output::PLAIN) {
    const host::Result<void> wrote = host::WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
    if (wrote.FailedWith(EPIPE)) OutputGone();
    return wrote.Ok();
  }
  const bool endingBefore = endingSignalArrived != 0;
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  std::int64_t lastProgress = console_clock::NowMs();
  // The own description is tried at once (it never blocks); the shared one only after poll.
  bool ready = outputKind == Output::OWN;
  while (left > 0) {
    if (!ready && !AwaitRoom(lastProgress, endingBefore)) break;
    const std::size_t take = outputKind == Output::SHARED ? std::min(left, SHARED_WRITE) : left;
    const host::Result<std::size_t> wrote = host::Write(outputFd, next, take);
    ready = outputKind == Output::OWN;
    if (wrote.FailedWith(EINTR)) continue;
    if (wrote.FailedWith(EAGAIN) || (wrote.Ok() && wrote.Value() == 0)) {
      ready = false;
      continue;
    }
    if (wrote.FailedWith(EPIPE)) OutputGone();
    if (!wrote.Ok()) return false;
    next += wrote.Value();
    left -= wrote.Value();
    lastProgress = console_clock::NowMs();
    State().outputStalled = false;
  }
  State().outputStalled = left > 0;
  return left == 0;
}

bool OutputReaderGone() {
  if (State().outputGone) return true;
  if (host::IsTerminal(STDOUT_FILENO)) return false;  // a terminal that hangs up sends SIGHUP
  // A pipe whose reader has closed reports an error to its writer; a socket, a hang-up.
  pollfd out = {STDOUT_FILENO, 0, 0};
  const host::Result<int> ready = host::Poll(&out, 1, 0);
  if (!ready.Ok() || ready.Value() != 1 || (out.revents & (POLLERR | POLLHUP)) == 0) return false;
  State().outputGone = true;
  endArrived = 1;
  *pendingFlag = 1;
  return true;
}

}  // namespace host_terminal
