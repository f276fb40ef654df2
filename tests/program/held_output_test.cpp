// Output that takes nothing never holds the run: with standard output a terminal whose
// output is stopped (XOFF) or a pipe nobody reads, the run goes on (what the screen could
// not show is lost), and SIGTERM, SIGHUP and SIGINT end it at once, with every deleted file
// in the log and nothing deleted that the log does not name; what is kept for standard
// error (the same terminal) does not hold the end either.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/program_run.h"

namespace {
const std::string DOTS = "...............";
// Enough that a run cannot reach its end between the hundredth deletion and the signal, even
// when the test waits long for the processor on a loaded machine.
constexpr int FILES = 20000;

// Starts tirloska c in work/ with standard input /dev/null and `out` as standard output and
// error (a terminal made the controlling one).
pid_t StartWithOutput(const ProgramFixture& run, int out, bool terminal) {
  std::vector<std::string> envText = {"PATH=/usr/local/bin:/usr/bin:/bin", "TZ=UTC", "LANG=C.UTF-8",
                                      "TERM=xterm", "DOS_DRIVE_C=" + run.drive()};
  const pid_t child = fork();
  if (child == 0) {
    if (terminal) {
      setsid();
      ioctl(out, TIOCSCTTY, 0);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || chdir(run.work().c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    ExecTirloskaOnC(std::move(envText));
  }
  return child;
}

// Waits until `files` deletions on the drive's directories have been seen.
bool AwaitGone(int watch, int files) {
  alignas(inotify_event) char events[8192];
  for (int gone = 0; gone < files;) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 60000) <= 0) return false;
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_DELETE) != 0) ++gone;
    }
  }
  return true;
}

// The child's exit status once it has ended, -1 when a signal ended it, or -2 when it is
// still there after `seconds` (a guard against a hang, not a measure of speed).
int AwaitEnd(pid_t child, int seconds) {
  const int end = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (end >= 0) {
    pollfd ready{end, POLLIN, 0};
    const int got = poll(&ready, 1, seconds * 1000);
    close(end);
    if (got == 0) return -2;
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Held {
  const char* label;
  bool terminal;  // a terminal with its output stopped, else a pipe filled and never read
};

TEST(HeldOutputTest, EndingSignalsEndTheRunAtOnce) {
  for (const Held held : {Held{"terminal output stopped", true}, Held{"pipe never read", false}}) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(held.label) + ", " + strsignal(signal));
      ProgramFixture run;
      std::vector<std::string> paths;
      for (int i = 0; i < FILES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.bak", i);
        run.MakeFile(name);
        paths.emplace_back(name);
      }
      int out = -1;
      int keep = -1;  // the other end, held open and never read
      if (held.terminal) {
        // A name doscmd leaves out and names on standard error: a message kept for standard
        // error, which the stopped terminal must not hold either once the screen is given up.
        run.MakeFile("left\nout.bak");
        ASSERT_EQ(openpty(&keep, &out, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcflow(out, TCOOFF), 0);  // what XOFF from the terminal does
      } else {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        keep = ends[0];
        out = ends[1];
        fcntl(out, F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'x');
        while (write(out, block.data(), block.size()) > 0) {
        }
        while (write(out, "x", 1) > 0) {
        }
        fcntl(out, F_SETFL, 0);
      }
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(inotify_add_watch(watch, run.drive().c_str(), IN_DELETE), 0);
      const pid_t child = StartWithOutput(run, out, held.terminal);
      ASSERT_GT(child, 0);
      const bool going = AwaitGone(watch, 100);
      kill(child, signal);
      const int status = AwaitEnd(child, 10);
      if (status == -2) kill(child, SIGKILL);
      close(watch);
      if (held.terminal) tcflow(out, TCOON);
      close(out);
      close(keep);
      if (status == -2) AwaitEnd(child, 60);
      ASSERT_TRUE(going) << "the run was held by its output";
      ASSERT_EQ(status, 0) << "still running 10 seconds after the signal";
      // Every file that went is named; a file named with its status went; the last named
      // file may lack its status, as after a break.
      const std::string log = run.Log();
      EXPECT_EQ(log.find('\0'), std::string::npos);
      // The log's lines by the name they hold: whole (ended), or the last, cut after the dots.
      std::map<std::string, bool> named;
      for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find("\r\n", at);
        const bool whole = end != std::string::npos;
        if (!whole) end = log.size();
        const std::string line = log.substr(at, end - at);
        const std::size_t dots = line.find(DOTS);
        if (line.rfind("C:\\", 0) == 0 && dots != std::string::npos) {
          named[line.substr(3, dots - 3)] = whole || line.size() != dots + DOTS.size();
        }
        at = whole ? end + 2 : end;
      }
      int left = 0;
      for (const std::string& path : paths) {
        const auto found = named.find(path);
        if (run.DriveHas(path)) {
          ++left;
          EXPECT_TRUE(found == named.end() || !found->second) << path;
        } else {
          EXPECT_NE(found, named.end()) << path;
        }
      }
      EXPECT_GT(left, 0);
    }
  }
}
}  // namespace
