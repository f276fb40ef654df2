/*
 * Puts a program under test on a scratch drive and hands back what it printed, logged and deleted.
 * A fixture lays out the drive and working directories; Run then forks the program on pipes and
 * CollectRun drains them and reaps it, while BackgroundRun leaves it running, with inotify watches
 * telling the test when to stop, signal or resume it. The date kept in dayBefore is shared by
 * every fixture: the constructor sets it, Log rewrites the next day's date to it, and the
 * functions that build expected log groups use it through Today, so a fixture must exist before
 * expectations are built.
 */
#include "tests/program/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace {
// Today in UTC as MM-DD-YYYY, worked out by the calendar, apart from the C library calls
// the program makes.
std::string UtcDate() {
  const std::chrono::year_month_day day{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  // MM-DD-YYYY takes 10 characters and the terminating null, so 16 is enough for a four-digit
  // year.
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()), static_cast<int>(day.year()));
  return text;
}

// The date taken when the latest fixture was made, before any of its runs.
std::string dayBefore;
}  // namespace

// The newest fixture replaces the shared date, so an older fixture's Log would from then on be
// compared with the newer one's day.
ProgramFixture::ProgramFixture() {
  dayBefore = UtcDate();
  fs::create_directory(drive());
  fs::create_directory(work());
}

void ProgramFixture::MakeFile(const std::string& relative, const std::string& content,
                              bool readOnly) {
  const fs::path path = fs::path(drive()) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  // The mode changes only after the content is written, since an unprivileged user could not open
  // a 0444 file for writing.
  if (readOnly) ::chmod(path.c_str(), 0444);
}

void ProgramFixture::MakeFilesInListingOrder(const std::vector<std::string>& relatives) {
  // Each directory's wanted entries, files and subdirectories apart, in the order they first
  // appear; the directories made level by level, then the files.
  struct Entries {
    std::vector<std::string> files;
    std::vector<std::string> directories;
  };
  // Splitting x/Y/z.BaK notes directory x under "", directory Y under x and file z.BaK under x/Y,
  // and counts a depth of 2. A directory shared by several paths is noted once, at its first
  // appearance.
  std::map<std::string, Entries> below;  // by parent, relative to the drive ("" the root)
  const auto note = [](std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  std::size_t depth = 0;
  for (const std::string& relative : relatives) {
    std::string parent;
    std::size_t at = 0;
    for (std::size_t slash; (slash = relative.find('/', at)) != std::string::npos;) {
      note(below[parent].directories, relative.substr(at, slash - at));
      parent = relative.substr(0, slash);
      at = slash + 1;
    }
    note(below[parent].files, relative.substr(at));
    depth = std::max<std::size_t>(depth, std::count(relative.begin(), relative.end(), '/'));
  }
  // Made under passing names, then given the wanted names in the order of their inodes.
  const auto make = [&](const std::string& parent, const std::vector<std::string>& names,
                        bool directories) {
    const fs::path where = parent.empty() ? fs::path(drive()) : fs::path(drive()) / parent;
    std::vector<std::pair<ino_t, std::string>> made;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string passing = ".made-" + std::to_string(i);
      if (directories) {
        fs::create_directory(where / passing);
      } else {
        std::ofstream(where / passing, std::ios::binary) << "x";
      }
      // lstat reads the inode number of the entry just made; a rename within the same directory
      // keeps that number.
      struct stat status {};
      ::lstat((where / passing).c_str(), &status);
      made.emplace_back(status.st_ino, passing);
    }
    // Pairs compare by inode first, so the i-th wanted name goes to the i-th lowest inode. If
    // .made-0, .made-1 and .made-2 got inodes 12, 10 and 11, the first name goes to .made-1, the
    // second to .made-2 and the third to .made-0.
    std::sort(made.begin(), made.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
      fs::rename(where / made[i].second, where / names[i]);
    }
  };
  fs::create_directories(drive());
  // A directory must carry its final name before anything is made below it. The root has depth 0,
  // x has 1 and x/Y has 2, so each level finds its parents already renamed.
  for (std::size_t level = 0; level <= depth; ++level) {
    for (const auto& [parent, entries] : below) {
      const std::size_t parentDepth =
          parent.empty() ? 0 : std::count(parent.begin(), parent.end(), '/') + 1;
      if (parentDepth == level) make(parent, entries.directories, true);
    }
  }
  for (const auto& [parent, entries] : below) make(parent, entries.files, false);
}

// symlink_status looks at the entry itself, so a link whose target is gone still counts as
// present.
bool ProgramFixture::DriveHas(const std::string& relative) const {
  return fs::exists(fs::symlink_status(fs::path(drive()) / relative));
}

bool ProgramFixture::WorkHas(const std::string& name) const {
  return fs::exists(fs::symlink_status(fs::path(work()) / name));
}

// A file that does not exist reads as an empty string, the same as an empty file; a caller can
// therefore poll for output before the program has created it.
std::string ProgramFixture::ReadWork(const std::string& name) const {
  std::ifstream in(fs::path(work()) / name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ProgramFixture::Log() const {
  std::string log = ReadWork("tirloska.log");
  // Taken after the log is read, so no date in the text can be later than this one. Both dates are
  // 10 characters long, which lets the search resume right behind each replacement.
  const std::string dayAfter = UtcDate();
  if (dayAfter == dayBefore) return log;
  for (std::size_t at = log.find(dayAfter); at != std::string::npos;
       at = log.find(dayAfter, at + dayBefore.size())) {
    log.replace(at, dayAfter.size(), dayBefore);
  }
  return log;
}

void ProgramFixture::WriteWork(const std::string& name, const std::string& content) const {
  std::ofstream(fs::path(work()) / name, std::ios::binary) << content;
}

// The script writes to relative names, so its files land in the directory it is started from.
// Quoting "$@" keeps an argument with blanks, such as a whole dir command, on one line of
// comspec.args.
std::string ProgramFixture::FakeInterpreter(const std::string& listing) {
  const std::string listingFile = root() + "/listing.txt";
  std::ofstream(listingFile, std::ios::binary) << listing;
  const std::string script = root() + "/fake-comspec";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > comspec.args\n"
                        << "cat '" << listingFile << "' > tirloska.dat\n";
  ::chmod(script.c_str(), 0755);
  return script;
}

namespace {
// Only end of file or a real error closes the stream; an interrupted or not yet ready read leaves
// it open for the next poll.
void ReadAvailable(int fd, std::string& into, bool& open) {
  char buffer[65536];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    open = false;
  }
}
}  // namespace

// The user set in userId plays no part here; only Run switches users.
std::unique_ptr<PtySession> ProgramFixture::InTerminal(const std::vector<std::string>& arguments,
                                                       const std::vector<std::string>& env,
                                                       bool latin1) const {
  PtySession::Options options;
  options.argv = {binary};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.env = {"DOS_DRIVE_C=" + drive()};
  options.env.insert(options.env.end(), env.begin(), env.end());
  options.cwd = work();
  options.latin1 = latin1;
  return std::make_unique<PtySession>(options);
}

ProgramResult ProgramFixture::Run(const std::vector<std::string>& arguments,
                                  const std::string& input,
                                  const std::map<std::string, std::string>& env) const {
  std::map<std::string, std::string> environment = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                                    {"TZ", "UTC"},
                                                    {"LANG", "C.UTF-8"},
                                                    {"DOS_DRIVE_C", drive()}};
  for (const auto& [name, value] : env) environment[name] = value;

  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The child must drop its copy of in[1] as well: while a write end stays open, its standard
    // input would never reach the end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(work().c_str()) != 0) ::_exit(126);
    // Groups and group id go first, because once setuid has given up root the process may no
    // longer change them.
    if (userId >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(userId)) != 0 ||
                        ::setuid(static_cast<uid_t>(userId)) != 0)) {
      ::_exit(126);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) {
      // The value "\x01unset" takes a variable out of the environment altogether, which an empty
      // value would not do; a test can remove even a default such as TZ this way.
      if (value != "\x01unset") envText.push_back(name + "=" + value);
    }
    // The pointers refer into envText, so they are collected only once it is complete; a later
    // push_back could move the strings.
    std::vector<char*> envp;
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = {binary};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& entry : argText) argv.push_back(entry.data());
    argv.push_back(nullptr);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored, a program that ends without reading makes this write fail instead of
  // killing the test. Closing the pipe afterwards gives the program its end of input.
  if (!input.empty()) {
    [[maybe_unused]] ssize_t wrote = ::write(in[1], input.data(), input.size());
  }
  ::close(in[1]);

  return CollectRun(child, out[0], err[0], 60, child);
}

ProgramResult CollectRun(pid_t child, int out, int err, int seconds, pid_t killed,
                         const std::function<bool(pid_t)>& during) {
  ProgramResult result;
  bool outOpen = true, errOpen = true;
  // Without a callback this starts true, since calling an empty std::function would throw.
  bool done = !during;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
    if (!done) done = during(child);
    // poll skips negative descriptors, so a stream that has ended no longer wakes the loop while
    // the other is still read.
    pollfd fds[2] = {{outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
    // The 200 ms limit brings a silent child back to the loop head, where the deadline is checked
    // and `during` gets another turn.
    if (::poll(fds, 2, 200) <= 0) continue;
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)))
      ReadAvailable(out, result.output, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)))
      ReadAvailable(err, result.errors, errOpen);
  }
  if (outOpen || errOpen) ::kill(killed, SIGKILL);
  ::close(out);
  ::close(err);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Today() { return dayBefore.empty() ? UtcDate() : dayBefore; }

std::string PassHeader() {
  return std::string(14, ' ') + "The following files were processed on " + Today() + "\r\n" +
         std::string(78, '-') + "\r\n";
}

std::string PassTrailer() { return std::string(78, '-') + "\r\n"; }

// A complete group that needs no PassTrailer: it closes with its own rule of 77 dashes, one fewer
// than the 78 under the pass header.
std::string NoFilesGroup(char drive) {
  return PassHeader() + "*** NO .BAK files were found on drive " + drive + ":\r\n" +
         "*** Or invalid Drive specified\r\n" + std::string(77, '-') + "\r\n";
}

std::string InvalidDriveGroup(const std::string& drive) {
  return std::string(28, ' ') + Today() + "\r\n" + std::string(77, '-') + "\r\n" +
         "*                     " + drive + ": is not a valid DOS drive\r\n" +
         "*                       No files processed!\r\n" + std::string(77, '-') + "\r\n";
}

// The environment comes by value because execve wants writable char pointers, which must stay
// valid until the call; it returns only on failure.
void ExecTirloskaOnC(std::vector<std::string> environment) {
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = TIRLOSKA_BINARY;
  std::string drive = "c";
  char* argv[] = {program.data(), drive.data(), nullptr};
  ::execve(TIRLOSKA_BINARY, argv, envp.data());
  ::_exit(127);
}

// The fixture is held by reference and must outlive the run.
BackgroundRun::BackgroundRun(const ProgramFixture& fixture,
                             const std::map<std::string, std::string>& env, rlim_t descriptorLimit)
    : fixture_(fixture) {
  std::vector<std::string> envText = {"PATH=/usr/local/bin:/usr/bin:/bin", "TZ=UTC", "LANG=C.UTF-8",
                                      "DOS_DRIVE_C=" + fixture.drive()};
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  // Watch the working directory before the program can write anything there, and every
  // directory of the drive for its deletions: the log shows a path before its file is gone.
  watch_ = ::inotify_init1(IN_CLOEXEC);
  if (watch_ >= 0) {
    // The descriptor is kept so that SignalOnceGone can tell events in the working directory from
    // deletions on the drive.
    workWatch_ = ::inotify_add_watch(watch_, fixture.work().c_str(),
                                     IN_MODIFY | IN_CREATE | IN_DELETE | IN_CLOSE_WRITE);
    ::inotify_add_watch(watch_, fixture.drive().c_str(), IN_DELETE);
    std::error_code error;
    // An inotify watch covers one directory, not its subtree, so each existing one gets its own; a
    // directory made later is not watched.
    for (const auto& entry : fs::recursive_directory_iterator(fixture.drive(), error)) {
      if (entry.is_directory(error) && !entry.is_symlink(error)) {
        ::inotify_add_watch(watch_, entry.path().c_str(), IN_DELETE);
      }
    }
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out =
        ::open((fixture.root() + "/output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::chdir(fixture.work().c_str()) != 0) ::_exit(126);
    const rlimit limit{descriptorLimit, descriptorLimit};
    if (descriptorLimit != 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Nothing more is inherited: a descriptor left open would count against the limit.
    if (in > 2) ::close(in);
    // If open returned 0, 1 or 2 itself, closing it would take away a standard file just set up.
    if (out > 2) ::close(out);
    ExecTirloskaOnC(std::move(envText));
  }
}

BackgroundRun::~BackgroundRun() {
  // Once ended_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled. SIGKILL also ends a child that is stopped.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (watch_ >= 0) ::close(watch_);
}

bool BackgroundRun::AwaitNews(char (&events)[4096], ssize_t& got) {
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    ended_ = true;
    return false;
  }
  // Every deletion and every write() to the log wakes this; nothing is missed because what
  // is waited for is looked at after.
  do {
    got = ::read(watch_, events, sizeof events);
  } while (got < 0 && errno == EINTR);
  // A failed read gives false too, but leaves ended_ unset, so the destructor still kills and
  // reaps the child.
  return got >= 0;
}

bool BackgroundRun::StopOnceTheLogHolds(const std::string& text) {
  alignas(inotify_event) char events[4096];
  ssize_t got = 0;
  // The log is checked before each wait, so text already there is found without any event; the
  // events serve only as a wake-up.
  while (fixture_.Log().find(text) == std::string::npos) {
    if (!AwaitNews(events, got)) return false;
  }
  ::kill(pid_, SIGSTOP);
  int status = 0;
  // SIGSTOP takes effect some time after kill returns. WUNTRACED makes waitpid report the stop,
  // and only then may the test change the tree.
  while (::waitpid(pid_, &status, WUNTRACED) == pid_) {
    if (WIFSTOPPED(status)) return true;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      ended_ = true;
      return false;
    }
  }
  return false;
}

int BackgroundRun::SignalOnceGone(int files, int signal) {
  alignas(inotify_event) char events[4096];
  ssize_t got = 0;
  for (int gone = 0; gone < files;) {
    if (!AwaitNews(events, got)) return -2;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // Records vary in length: a 16-byte header followed by a name field of 16 bytes puts the
      // next record 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // Deletions in the working directory and removed directories do not count. The whole batch
      // is counted, so three deletions read at once satisfy a request for two.
      if (event->wd != workWatch_ && (event->mask & IN_DELETE) != 0 &&
          (event->mask & IN_ISDIR) == 0) {
        ++gone;
      }
    }
  }
  ::kill(pid_, signal);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int BackgroundRun::ContinueToTheEnd() {
  ::kill(pid_, SIGCONT);
  int status = 0;
  // Without WUNTRACED, waitpid returns once the child has ended, so the loop needs no body.
  while (::waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status)) {
  }
  ended_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output and error share one open file and its offset, so their texts follow each other
// in the order written. During the run this returns what has been written so far.
std::string BackgroundRun::Output() const {
  std::ifstream in(fixture_.root() + "/output", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
