// RunCommandLine: the command interpreter run once with "/C" and the command text, and
// waited for. DOS loads COMMAND.COM; here COMSPEC names a host program (or a program on a
// drive), else the doscmd installed beside this program. It is started directly, never
// through a shell, so nothing in the text can make anything else run.

#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files/dos_names.h"
#include "platform/files/errors.h"
#include "platform/host/calls.h"
#include "platform/host/fd.h"
#include "platform/files/resolve.h"

namespace {
// DOS passes the command tail in 127 bytes: "/C ", the text and its CR.
constexpr std::size_t MAX_COMMAND_TEXT = 124;
const char* const DEFAULT_INTERPRETER = "doscmd";

[[noreturn]] void CannotStart() { throw PlatformFailure{ILLEGAL_FUNCTION_CALL}; }

// A drive path "X:\DIR\NAME" as a host path. It is resolved beneath the drive as any
// name on it, no link followed on the way, and the program itself may not be a link
// either: a drive path never leads out of its drive, here too.
std::string HostPathOnDrive(const std::string& comspec) {
  try {
    const DosName name = ParseDosName(comspec, Wildcards::REFUSED);
    const ResolvedDirectory directory = ResolveDirectory(name);
    std::string entry = name.name;
    struct stat status {};
    if (host::FStatAt(directory.Fd(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      std::optional<std::string> other = FindIgnoringCase(directory.Fd(), entry);
      if (!other) CannotStart();
      entry = std::move(*other);
      if (host::FStatAt(directory.Fd(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        CannotStart();
      }
    }
    if (!S_ISREG(status.st_mode)) CannotStart();
    std::string path = directory.hostBase;
    if (!directory.path.empty()) path += "/" + directory.path;
    return path + "/" + entry;
  } catch (const PlatformFailure&) {
    CannotStart();  // whatever stands in the way, the interpreter cannot be started
  }
}

std::string InterpreterPath() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') {
    const std::string value(comspec);
    if (value.size() >= 2 && value[1] == ':') return HostPathOnDrive(value);
    return value;
  }
  char self[4096];
  const ssize_t length = host::ReadLink("/proc/self/exe", self, sizeof self);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof self) CannotStart();
  std::string path(self, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  path.resize(slash == std::string::npos ? 0 : slash + 1);
  return path + DEFAULT_INTERPRETER;
}

// The child starts as a fresh program: every signal at its default action (the console
// catches some and ignores others) and none blocked.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    if (posix_spawnattr_init(&attributes_) != 0) throw PlatformFailure{OUT_OF_MEMORY};
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  const posix_spawnattr_t* Get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// On DOS the interpreter's messages land on the screen, and the screen is the program's.
// Here the screen is drawn from a model, so bytes written to the terminal behind its back
// would stay as litter among the cells: while standard output and standard error are both
// a terminal, the interpreter's messages go to /dev/null. Written to a file or a pipe,
// they stay where the user sent them.
class InterpreterStreams {
 public:
  InterpreterStreams() {
    if (posix_spawn_file_actions_init(&actions_) != 0) throw PlatformFailure{OUT_OF_MEMORY};
    if (::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
      posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
  }
  InterpreterStreams(const InterpreterStreams&) = delete;
  InterpreterStreams& operator=(const InterpreterStreams&) = delete;
  ~InterpreterStreams() { posix_spawn_file_actions_destroy(&actions_); }
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The interpreter being waited for, so that an end of the run meanwhile ends it too.
pid_t runningInterpreter = -1;

void EndRunningInterpreter() {
  if (runningInterpreter <= 0) return;
  ::kill(runningInterpreter, SIGTERM);
  int status = 0;
  host::WaitPid(runningInterpreter, &status, 0);
  runningInterpreter = -1;
}

// On DOS, Ctrl+Break reaches the interpreter, which stops, and then the program, which
// breaks at its next step. Here the terminal is in raw mode, so the key reaches only the
// console: while the interpreter runs, the control keys act as between steps (a break, a
// signal, a pause; the screen is kept up to date), and an end of the run then ends the
// interpreter as well. A process descriptor wakes the wait the moment the child exits.
void AwaitInterpreter(pid_t child) {
  static const bool registered = std::atexit(EndRunningInterpreter) == 0;
  static_cast<void>(registered);
  runningInterpreter = child;
  const host::Fd exited(host::PidFdOpen(child));
  for (;;) {
    int status = 0;
    const pid_t done = host::WaitPid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) break;
    if (exited.Valid()) {
      pollfd poller{exited.Get(), POLLIN, 0};
      ::poll(&poller, 1, 100);
    } else {
      ::usleep(10000);
    }
    if (failure_detail::stepHook != nullptr) failure_detail::stepHook();
  }
  runningInterpreter = -1;
}
}  // namespace

void RunCommandLine(const Text& text) {
  Guarded([&] {
    if (text.Length() > MAX_COMMAND_TEXT) CannotStart();
    // An argument ends at a NUL byte: such a text cannot be handed over as it is.
    if (text.Bytes().find('\0') != std::string::npos) CannotStart();
    std::string interpreter = InterpreterPath();
    std::string command = text.Bytes();  // bytes as they are, no conversion
    std::string switchC = "/C";
    char* const argv[] = {interpreter.data(), switchC.data(), command.data(), nullptr};
    const SpawnAttributes attributes;
    const InterpreterStreams streams;
    BeforeBlocking();
    pid_t child = 0;
    const int error = host::Spawn(&child, interpreter.c_str(), streams.Get(), attributes.Get(), argv, environ);
    if (error != 0) ThrowHostFailure(error, HostContext::SPAWN);
    // Its exit status means nothing to the program.
    AwaitInterpreter(child);
  });
}
