// RunCommandLine: the command interpreter run once with "/C" and the command text, and
// waited for. DOS loads COMMAND.COM; here COMSPEC names a host program (a path, a bare name
// found on PATH, or a program on a drive), else the doscmd installed beside this program. It is
// started directly, never through a shell, so nothing in the text can make anything else run.
//
// On DOS the program trusts the listing because nobody else could have written it. Here
// the interpreter's exit status says whether it wrote the listing whole: 0, 1 and 2 (an
// empty drive, no match, a bad command) leave the listing as written; killed by a signal
// or exiting with 3 or more it failed to list, and the run fails with 5 rather than act on
// part of a listing, or on none as if there were no files.

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files/channels.h"
#include "platform/files/dos_names.h"
#include "platform/files/errors.h"
#include "platform/files/listing_status.h"
#include "platform/files/own_file.h"
#include "platform/files/preview.h"
#include "platform/files/resolve.h"
#include "platform/host/calls.h"
#include "platform/host/close_later.h"
#include "platform/host/directory.h"
#include "platform/host/fd.h"
#include "platform/host/spawn.h"
#include "platform/report.h"

namespace {
// DOS passes the command tail in 127 bytes: "/C ", the text and its CR.
constexpr std::size_t MAX_COMMAND_TEXT = 124;
const char* const DEFAULT_INTERPRETER = "doscmd";
// After a break, how long an interpreter has between SIGTERM and SIGKILL.
constexpr int TERM_GRACE_MS = 2000;
// How often a wait looks at the control keys when no signal wakes it.
constexpr int WAIT_SLICE_MS = 100;
// The interpreter's messages are handed on line by line; a longer line goes in pieces.
constexpr std::size_t MESSAGE_PIECE = 64 * 1024;

// The interpreter to start: its host path (for argv[0] and messages), and for a drive path
// the very file that was resolved, which is what runs.
struct Interpreter {
  std::string path;
  host::Fd program;
};

// A drive path "X:\DIR\NAME": resolved beneath the drive as any name on it, no link
// followed on the way, and the program itself may not be a link either: a drive path never
// leads out of its drive, here too. The file is opened here and started from that
// descriptor, so a directory swapped for a link after the check cannot make another
// program run.
Interpreter OpenOnDrive(const std::string& comspec) {
  const std::string refused = "cannot run COMSPEC=" + comspec + ": ";
  try {
    const DosName name = ParseDosName(comspec, Wildcards::REFUSED);
    if (!DriveRoot(static_cast<unsigned char>(comspec[0]))) {
      ThrowFailure(ILLEGAL_FUNCTION_CALL,
                   refused + UndefinedDriveReason(static_cast<unsigned char>(comspec[0])));
    }
    const ResolvedDirectory directory = ResolveDirectory(name);
    const int flags = O_PATH | O_NOFOLLOW;
    std::string entry;
    const host::Result<int> opened = host::OpenEntry(
        directory.Fd(), name.name,
        [&](const std::string& spelling) { return OpenInDirectory(directory, spelling, flags, 0); },
        entry);
    std::string path = directory.hostBase;
    if (!directory.path.empty()) path += "/" + directory.path;
    path += "/" + entry;
    if (!opened.Ok())
      ThrowFailure(ILLEGAL_FUNCTION_CALL, CannotReason("run", path, opened.Error()));
    Interpreter interpreter{std::move(path), host::Fd(opened.Value())};
    const host::Result<struct stat> status = host::FStat(opened.Value());
    if (!status.Ok() || !S_ISREG(status->st_mode)) {
      ThrowFailure(ILLEGAL_FUNCTION_CALL,
                   refused + "not a regular file of the drive (a link is never followed)");
    }
    return interpreter;
  } catch (const PlatformFailure& failure) {
    if (failure.code == ILLEGAL_FUNCTION_CALL) throw;
    // Whatever stands in the way, the interpreter cannot be started.
    ThrowFailure(ILLEGAL_FUNCTION_CALL,
                 refused +
                     "its directory is not on the drive (missing, a link or another "
                     "mount), or the name is not a DOS name");
  }
}

// A bare name ("doscmd"), found on PATH as a shell finds a command (host::FindOnPath).
Interpreter FindOnPath(const std::string& name) {
  std::optional<std::string> found = host::FindOnPath(name);
  if (!found) {
    ThrowFailure(ILLEGAL_FUNCTION_CALL,
                 "cannot run COMSPEC=" + name +
                     ": not found in the directories of PATH (the current directory is never "
                     "searched)");
  }
  return Interpreter{std::move(*found), host::Fd()};
}

Interpreter FindInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') {
    const std::string value(comspec);
    if (value.size() >= 2 && value[1] == ':') return OpenOnDrive(value);
    if (value.find('/') == std::string::npos) return FindOnPath(value);
    return Interpreter{value, host::Fd()};
  }
  char self[4096];
  const host::Result<std::size_t> length = host::ReadLink("/proc/self/exe", self, sizeof self);
  if (!length.Ok() || length.Value() == 0 || length.Value() >= sizeof self) {
    ThrowFailure(ILLEGAL_FUNCTION_CALL,
                 "cannot find the running program (/proc/self/exe), nor doscmd beside it");
  }
  std::string path(self, length.Value());
  const std::size_t slash = path.rfind('/');
  path.resize(slash == std::string::npos ? 0 : slash + 1);
  return Interpreter{path + DEFAULT_INTERPRETER, host::Fd()};
}

// On DOS the interpreter's messages land on the screen, and the screen is the program's.
// Here the screen is drawn from a model, so bytes written to the terminal behind its back
// would stay as litter among the cells, and the user could not read them: while standard
// output is a terminal, what the interpreter writes to standard error comes through a pipe
// that the wait reads, and is kept for standard error until the terminal is given back.
// A foreign interpreter may write controls; they are escaped where kept text is written
// (platform/report.h). With standard output not a terminal, its messages go where the user
// sent standard error.
class InterpreterMessages {
 public:
  // collect: through the pipe, kept for later; else they go where the program's own go.
  explicit InterpreterMessages(bool collect) {
    if (!collect) return;
    const host::Result<host::PipeEnds> ends = host::Pipe(O_CLOEXEC);
    if (!ends.Ok()) {
      ThrowCannot(ends.Error(), HostContext::SPAWN, "make a pipe for",
                  "the interpreter's messages");
    }
    read_.Reset(ends->read);
    write_.Reset(ends->write);
    // Only the reading end: the interpreter's standard error stays blocking. (The flags of a
    // pipe just made can always be set.)
    static_cast<void>(host::SetNonBlocking(read_.Get()));
  }
  // The descriptor to give the interpreter as its standard error.
  int ForChild() const { return write_.Valid() ? write_.Get() : host::KEEP_OURS; }
  // Once the interpreter is started, only it holds the writing end.
  void Started() { write_.Reset(); }
  // For poll: -1 once the pipe is at its end (poll skips a negative descriptor).
  int PollFd() const { return open_ ? read_.Get() : -1; }
  bool Collecting() const { return read_.Valid(); }

  // Reads what is there without waiting.
  void Drain() {
    if (!read_.Valid() || !open_) return;
    char bytes[4096];
    for (;;) {
      const host::Result<std::size_t> got =
          host::Retried([&] { return host::Read(read_.Get(), bytes, sizeof bytes); });
      if (!got.Ok() || got.Value() == 0) {
        if (!got.FailedWith(EAGAIN)) open_ = false;
        return;
      }
      Take(std::string_view(bytes, got.Value()));
    }
  }
  // What is left of an unfinished line is handed on, ended.
  void Finish() {
    Drain();
    if (!pending_.empty()) {
      pending_ += '\n';
      Hand();
    }
    read_.Reset();
  }

 private:
  void Take(std::string_view bytes) {
    for (const char c : bytes) {
      pending_ += c;
      if (c == '\n' || pending_.size() >= MESSAGE_PIECE) Hand();
    }
  }
  void Hand() {
    DeferMessage(pending_);
    pending_.clear();
  }

  host::Fd read_;
  host::Fd write_;
  std::string pending_;
  bool open_ = true;
};

// The interpreter being waited for, so that an end of the run meanwhile ends it too.
pid_t runningInterpreter = -1;

// How a wait for the interpreter ended: it has ended (with its wait status), it still runs
// when the time was up, or its end cannot be told (reaped elsewhere: nothing says it listed
// in full).
struct Waited {
  enum class How { ENDED, RUNNING, UNTOLD, INTERRUPTED } how;
  int status = 0;
};
constexpr int NO_LIMIT = -1;

// The signals that would end the program, held back while the dry run's private place
// exists (see PrivatePlace): one of them pending ends the wait (INTERRUPTED), so that the
// place goes before the signal is let through. Empty otherwise.
sigset_t heldEndSignals;
bool holdingEndSignals = false;

bool EndSignalPending() {
  if (!holdingEndSignals) return false;
  const host::Result<sigset_t> pending = host::PendingSignals();
  if (!pending.Ok()) return false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (sigismember(&heldEndSignals, signal) == 1 && sigismember(&pending.Value(), signal) == 1) {
      return true;
    }
  }
  return false;
}

// The one wait for the interpreter: reaps it once it has ended; until then waits a slice on
// its process descriptor, which wakes the wait the moment it exits, and looks again, up to
// timeoutMs (NO_LIMIT: until it ends). A kernel without process descriptors is looked at
// every 10 ms instead. With `messages` this is the run's own wait: the interpreter's
// messages are read as they come (their pipe wakes the wait too) and the control keys act
// between the slices, as between steps (see AwaitInterpreter); the console's signal handlers
// end a slice early.
Waited WaitForInterpreter(pid_t child, int timeoutMs, InterpreterMessages* messages) {
  const host::Fd exited(host::PidFdOpen(child));
  const int slice = exited.Valid() ? WAIT_SLICE_MS : 10;
  for (int waited = 0;; waited += slice) {
    const host::Result<host::Reaped> done = host::WaitPid(child, WNOHANG);
    if (done.Ok() && done->pid == child) return {Waited::How::ENDED, done->status};
    if (!done.Ok() && !done.FailedWith(EINTR)) return {Waited::How::UNTOLD};
    if (timeoutMs != NO_LIMIT && waited >= timeoutMs) return {Waited::How::RUNNING};
    // Only the first wait: ending the interpreter then waits for it whatever is pending.
    if (messages != nullptr && EndSignalPending()) return {Waited::How::INTERRUPTED};
    const int messagesFd = messages != nullptr ? messages->PollFd() : -1;
    pollfd watched[2] = {{exited.Get(), POLLIN, 0}, {messagesFd, POLLIN, 0}};
    // Woken or timed out alike, the child is looked at again; poll skips a negative
    // descriptor, and with both so it is a sleep.
    static_cast<void>(host::Poll(watched, 2, slice));
    if (messages != nullptr) {
      messages->Drain();
      RunStepHook();
    }
  }
}

// On DOS, Ctrl+Break reaches the interpreter, which stops, and then the program, which
// breaks at its next step. Here the terminal is in raw mode, so the key reaches only the
// console: while the interpreter runs, the control keys act as between steps (a break, a
// signal, a pause; the screen is kept up to date). A break ends the run, and the break ends
// the interpreter. Returns the wait status, or nothing when the child's end cannot be told.
std::optional<int> AwaitInterpreter(pid_t child, InterpreterMessages& messages) {
  runningInterpreter = child;
  const Waited waited = WaitForInterpreter(child, NO_LIMIT, &messages);
  // Still running: ended by whatever ends the program (EndRunningCommand).
  if (waited.how == Waited::How::INTERRUPTED) {
    ThrowFailure(ILLEGAL_FUNCTION_CALL, "the listing command was interrupted");
  }
  runningInterpreter = -1;
  messages.Finish();
  // A Ctrl+C that reached the interpreter as well (its process group shares the terminal
  // where the terminal's own keys make signals) has ended it by SIGINT: the break acts
  // first, before the interpreter's end is judged.
  RunStepHook();
  if (waited.how != Waited::How::ENDED) return std::nullopt;
  return waited.status;
}

// Why the interpreter's end says it did not list in full; "" when it listed.
std::string WhyNotListed(const std::string& shown, std::optional<int> ended) {
  if (!ended) return "the listing command failed: the end of " + shown + " was not seen";
  const int status = *ended;
  if (WIFSIGNALED(status)) {
    return "the listing command failed: " + shown + " was ended by signal " +
           std::to_string(WTERMSIG(status));
  }
  if (WIFEXITED(status) && SaysNotListed(WEXITSTATUS(status))) {
    return "the listing command failed: " + shown + " exited with status " +
           std::to_string(WEXITSTATUS(status));
  }
  return "";
}
}  // namespace

// An interpreter still running when the run ends (a break, a signal): asked to end with
// SIGTERM, killed after a grace period, and reaped, so that no interpreter outlives the run
// nor goes on writing the listing after it.
void EndRunningCommand() {
  if (runningInterpreter <= 0) return;
  const pid_t child = runningInterpreter;
  runningInterpreter = -1;
  // A child that has ended meanwhile is reaped by the wait whatever the kill says.
  static_cast<void>(host::Kill(child, SIGTERM));
  if (WaitForInterpreter(child, TERM_GRACE_MS, nullptr).how != Waited::How::RUNNING) return;
  static_cast<void>(host::Kill(child, SIGKILL));
  WaitForInterpreter(child, NO_LIMIT, nullptr);
}

namespace {
// How the interpreter ran: its host path, and its wait status (nothing where its end could
// not be told).
struct Ran {
  std::string shown;
  std::optional<int> ended;
};

// Starts the interpreter as "COMSPEC /C text" with its standard output on outputFd
// (host::KEEP_OURS: the program's own), in the directory open on directoryFd (-1: ours),
// and waits for it.
Ran RunInterpreter(const Text& text, int outputFd, int directoryFd = -1) {
  if (text.Length() > MAX_COMMAND_TEXT) {
    ThrowFailure(ILLEGAL_FUNCTION_CALL,
                 "the command for the interpreter is longer than 124 characters");
  }
  // An argument ends at a NUL byte: such a text cannot be handed over as it is.
  if (text.Bytes().find('\0') != std::string::npos) {
    ThrowFailure(ILLEGAL_FUNCTION_CALL, "the command for the interpreter holds a NUL byte");
  }
  // What the interpreter lists and what the run resolves afterwards are beneath the same
  // open roots, whatever happens to the roots' paths meanwhile.
  BindDriveRoots();
  Interpreter interpreter = FindInterpreter();
  // A relative path names a program from our current directory, wherever the child starts.
  if (directoryFd >= 0 && !interpreter.program.Valid() && interpreter.path[0] != '/') {
    const host::Result<int> program =
        host::OpenAt(AT_FDCWD, interpreter.path.c_str(), O_PATH | O_CLOEXEC);
    if (program.Ok()) interpreter.program.Reset(program.Value());
  }
  std::string command = text.Bytes();  // bytes as they are, no conversion
  std::string switchC = "/C";
  char* const argv[] = {interpreter.path.data(), switchC.data(), command.data(), nullptr};
  // Where the screen is the terminal's, its messages would land among the cells.
  InterpreterMessages messages(outputFd == host::KEEP_OURS && host::IsTerminal(STDOUT_FILENO));
  BeforeBlocking();
  host::Child start;
  start.programFd = interpreter.program.Get();
  start.path = interpreter.path.c_str();
  start.argv = argv;
  start.envp = environ;
  start.output = outputFd;
  start.error = messages.ForChild();
  start.directoryFd = directoryFd;
  host::Result<pid_t> child = host::Spawn(start);
  // The start takes two descriptors for a moment (the pipe that tells a failed start): at
  // the limit (EMFILE), those waiting for a batched close go first, and it is tried again.
  if (child.FailedWith(EMFILE) && host::CloseWaitingNow()) child = host::Spawn(start);
  messages.Started();
  interpreter.program.Reset();
  if (!child.Ok()) ThrowCannot(child.Error(), HostContext::SPAWN, "run", interpreter.path);
  Ran ran{interpreter.path, AwaitInterpreter(child.Value(), messages)};
  CheckDriveRoots();
  return ran;
}

// A file for a listing that no other process can see, open, replace or leave behind: made
// with no name (O_TMPFILE) in TMPDIR or /tmp, else in memory. Nothing is written in the
// current directory, which may not be writable at all.
host::Fd PrivateFile() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string directory = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  host::Result<int> made =
      host::OpenAt(AT_FDCWD, directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (!made.Ok()) made = host::MemoryFile("tirloska listing");
  if (!made.Ok()) {
    ThrowCannot(made.Error(), HostContext::OPEN, "make a private file for the listing in",
                directory);
  }
  return host::Fd(made.Value());
}

// How deep the private place is cleared: an interpreter of the user's may leave directories.
constexpr int MOST_DEPTH = 32;

// Removes every entry of an open directory, directories with what they hold, never
// following a link. What cannot be removed stays.
void RemoveEntries(int directoryFd, int depth) {
  std::vector<std::string> names;
  alignas(8) char buffer[8192];
  static_cast<void>(host::ForEachEntry(directoryFd, buffer, sizeof buffer,
                                       [&](std::string_view name, unsigned char /*type*/,
                                           ino_t /*inode*/) { names.emplace_back(name); }));
  for (const std::string& name : names) {
    const host::Result<void> removed = host::UnlinkAt(directoryFd, name.c_str(), 0);
    if (!removed.FailedWith(EISDIR) || depth >= MOST_DEPTH) continue;
    // A directory, not a link (the unlink took those): made ours to read and empty, whatever
    // mode the interpreter left it with.
    static_cast<void>(host::ChangeModeAt(directoryFd, name.c_str(), 0700));
    const host::Result<int> opened = host::OpenAt(
        directoryFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (!opened.Ok()) continue;
    const host::Fd inner(opened.Value());
    RemoveEntries(inner.Get(), depth + 1);
    static_cast<void>(host::UnlinkAt(directoryFd, name.c_str(), AT_REMOVEDIR));
  }
}

// The signals that would end the program held back (those it does not ignore or hold
// already), and let through again with this object: one that came meanwhile acts then.
class HeldEndSignals {
 public:
  HeldEndSignals() {
    sigemptyset(&heldEndSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      if (!host::SignalIgnored(signal)) sigaddset(&heldEndSignals, signal);
    }
    static_cast<void>(host::SetSignalMask(SIG_BLOCK, &heldEndSignals, &previous_));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      if (sigismember(&previous_, signal) == 1) sigdelset(&heldEndSignals, signal);
    }
    holdingEndSignals = true;
  }
  HeldEndSignals(const HeldEndSignals&) = delete;
  HeldEndSignals& operator=(const HeldEndSignals&) = delete;
  ~HeldEndSignals() {
    holdingEndSignals = false;
    static_cast<void>(host::SetSignalMask(SIG_SETMASK, &previous_, nullptr));
  }

 private:
  sigset_t previous_{};
};

// The dry run's private place: a directory of its own (0700) in TMPDIR or /tmp, where the
// interpreter runs as a run's does, its redirection making the listing there by its name,
// so that what it wrote, or that it wrote nothing, is seen as a run would see it in the
// current directory, which the dry run never writes. Gone with this object, whatever
// happened meanwhile: the signals that would end the program are held back while it exists,
// an interpreter still running is ended, and what it left is removed.
class PrivatePlace {
 public:
  PrivatePlace() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    const host::Result<int> parent =
        host::OpenAt(AT_FDCWD, base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!parent.Ok()) Fail(base, parent.Error());
    parent_.Reset(parent.Value());
    // A name nobody has taken: mkdir makes it only where nothing stands, links included.
    for (int attempt = 0;; ++attempt) {
      const std::string name =
          "tirloska-dry-run-" + std::to_string(host::ProcessId()) + "-" + std::to_string(attempt);
      const host::Result<void> made = host::MkDirAt(parent_.Get(), name.c_str(), 0700);
      if (made.Ok()) {
        name_ = name;
        break;
      }
      if (!made.FailedWith(EEXIST) || attempt >= 100) Fail(base, made.Error());
    }
    const host::Result<int> opened =
        host::OpenAt(parent_.Get(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!opened.Ok()) {
      static_cast<void>(host::UnlinkAt(parent_.Get(), name_.c_str(), AT_REMOVEDIR));
      Fail(base, opened.Error());
    }
    directory_.Reset(opened.Value());
  }
  PrivatePlace(const PrivatePlace&) = delete;
  PrivatePlace& operator=(const PrivatePlace&) = delete;
  ~PrivatePlace() {
    EndRunningCommand();
    RemoveEntries(directory_.Get(), 0);
    directory_.Reset();
    static_cast<void>(host::UnlinkAt(parent_.Get(), name_.c_str(), AT_REMOVEDIR));
  }

  int Fd() const { return directory_.Get(); }

 private:
  [[noreturn]] static void Fail(const std::string& base, const host::Error& error) {
    ThrowCannot(error, HostContext::OPEN, "make a private directory for the listing in", base);
  }

  HeldEndSignals held_;  // first made, last gone
  host::Fd parent_;
  std::string name_;
  host::Fd directory_;
};

// The listing the interpreter left in the private place, open for reading, where it is
// what a run would read: nothing, with why a run would stop, otherwise.
host::Fd OpenWritten(const PrivatePlace& place, const std::string& name, const std::string& shown,
                     std::string& why) {
  std::string used;
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const host::Result<int> opened = host::OpenEntry(
      place.Fd(), name,
      [&](const std::string& spelling) {
        return host::OpenAt(place.Fd(), spelling.c_str(), flags);
      },
      used);
  if (opened.FailedWith(ENOENT)) {
    why = "the listing command failed: " + shown + " wrote no " + name;
    return host::Fd();
  }
  if (!opened.Ok()) {
    why = opened.FailedWith(ELOOP) ? name + " is a symbolic link; not read"
                                   : CannotReason("open", name, opened.Error());
    return host::Fd();
  }
  host::Fd listing(opened.Value());
  const host::Result<struct stat> status = host::FStat(listing.Get());
  if (!status.Ok()) {
    why = CannotReason("look at", name, status.Error());
    return host::Fd();
  }
  const std::string refused = WhyNotTheRunsOwn(listing.Get(), status.Value(), OwnFile::LISTING);
  if (!refused.empty()) {
    why = used + " " + refused + "; not read";
    return host::Fd();
  }
  if (const host::Result<void> blocking = host::SetBlocking(listing.Get()); !blocking.Ok()) {
    why = CannotReason("use", name, blocking.Error());
    return host::Fd();
  }
  return listing;
}
}  // namespace

void RunCommandLine(const Text& text) {
  Guarded([&] {
    const Ran ran = RunInterpreter(text, host::KEEP_OURS);
    if (const std::string why = WhyNotListed(ran.shown, ran.ended); !why.empty()) {
      ThrowFailure(ILLEGAL_FUNCTION_CALL, why);
    }
  });
}

bool ListPrivately(const Text& text, const Text& listName, int channel) {
  return Guarded(false, [&] {
    std::string why;
    host::Fd listing;
    {
      const PrivatePlace place;
      // Its standard output is no terminal of the run's here: nothing it writes there may
      // mix with the dry run's lines.
      const Ran ran = RunInterpreter(text, host::NULL_DEVICE, place.Fd());
      why = WhyNotListed(ran.shown, ran.ended);
      std::string refused;
      listing = OpenWritten(place, listName.Bytes(), ran.shown, refused);
      // A run stops at the first of the two it meets.
      if (why.empty()) why = refused;
    }
    // Read as far as it goes; with none, an empty one.
    if (!listing.Valid()) listing = PrivateFile();
    OpenReadingChannelOn(channel, std::move(listing), "the private listing");
    if (why.empty()) return true;
    PreviewRunWould("stop", why);
    return false;
  });
}
