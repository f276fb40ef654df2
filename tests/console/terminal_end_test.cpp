// How the run ends on a real terminal: every signal that ends the process gives the
// terminal back first; a reader of standard output that has gone ends the run as SIGHUP
// does; a Pause ends only on a key pressed after it; NO_COLOR counts only when non-empty.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/console/driver_run.h"
#include "tests/console/screen_check.h"

namespace {

void ExpectGivenBack(PtySession& session, std::optional<int> status) {
  EXPECT_EQ(session.WaitExit(), status);
  EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
  EXPECT_TRUE(session.CursorVisible());
  const std::string& output = session.Output();
  EXPECT_GT(output.rfind("\x1b[0m"), output.rfind("\x1b[?25l"));
  EXPECT_GT(output.rfind("\x1b[?7h"), output.rfind("\x1b[?7l"));
}

TEST(TerminalEndTest, EverySignalThatEndsTheProcessGivesTheTerminalBackFirst) {
  struct Case {
    const char* name;
    int signal;
  };
  const Case cases[] = {
      {"SIGQUIT", SIGQUIT},     {"SIGUSR1", SIGUSR1},   {"SIGUSR2", SIGUSR2},
      {"SIGXCPU", SIGXCPU},     {"SIGXFSZ", SIGXFSZ},   {"SIGALRM", SIGALRM},
      {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},   {"SIGSYS", SIGSYS},
      {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT},   {"SIGBUS", SIGBUS},
      {"SIGFPE", SIGFPE},       {"SIGILL", SIGILL},     {"SIGSEGV", SIGSEGV},
      {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},     {"SIGSTKFLT", SIGSTKFLT},
      {"SIGRTMIN", SIGRTMIN},   {"SIGRTMAX", SIGRTMAX},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir scratch;
    // A reply shows the cursor: the signal comes while the terminal is raw and drawn on.
    auto session = StartInTerminal(scratch, {"colors:14,1", "move:10,5", "text:working", "reply"});
    ASSERT_TRUE(session->WaitFor([&] {
      return session->CursorVisible() && session->CursorRow() == 10;
    })) << session->Screen();
    session->Signal(test.signal);
    ExpectGivenBack(*session, std::nullopt);  // the signal's own course: no exit status
    EXPECT_EQ(session->Row(10), "    working?");
    EXPECT_EQ(scratch.Read("records"), "");
  }
}

TEST(TerminalEndTest, TheKeyThatEndsAPauseIsOnePressedAfterIt) {
  ScratchDir scratch;
  // Work that lasts until the test says so, then a reply.
  auto session = StartInTerminal(scratch, {"line:ready", "until:go", "move:5,1", "reply"});
  ASSERT_TRUE(session->WaitForText("ready"));
  // A key typed ahead, then Pause: the typed key must neither end the hold nor be lost.
  session->Send("a\x13");
  // The next key ends the hold and is not kept: the reply gets "a" alone. (Had "a" ended
  // the hold, the reply would be "x"; had the hold not waited, "ax".)
  session->Send("x");
  // All three are read while the work goes on, however slowly either side runs.
  ASSERT_TRUE(session->WaitForInputTaken()) << session->Screen();
  scratch.Write("go", "");
  ASSERT_TRUE(session->WaitFor([&] { return session->Row(5) == "? a"; }, 30000))
      << session->Screen();
  session->Send("\r");
  ExpectGivenBack(*session, 0);
  EXPECT_EQ(scratch.Read("records"), "reply [a]\n");
}

TEST(TerminalEndTest, OnlyANonEmptyNoColorTurnsTheColoursOff) {
  struct Case {
    const char* env;
    bool colours;
  };
  const Case cases[] = {{"NO_COLOR=", true}, {"NO_COLOR=1", false}, {"NO_COLOR=0", false}};
  const std::vector<std::string> script = {"colors:14,1", "line:yellow on blue", "reply"};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.env);
    ScratchDir scratch;
    // Through env(1): the harness takes "NAME=" as removing NAME, and here it must be set.
    PtySession::Options options;
    options.argv = {"/usr/bin/env", test.env, CONSOLE_DRIVER};
    options.argv.insert(options.argv.end(), script.begin(), script.end());
    options.env = {"CONSOLE_DRIVER_OUT=" + scratch.path() + "/records"};
    options.cwd = scratch.path();
    auto session = std::make_unique<PtySession>(options);
    ASSERT_TRUE(
        session->WaitFor([&] { return session->CursorVisible() && session->CursorRow() == 2; }));
    EXPECT_EQ(session->Row(1), "yellow on blue");
    const ScreenCell cell = session->Cell(1, 1);
    if (test.colours) {
      EXPECT_EQ(ScreenDifference(*session, ModelOf(script), 25, 80), "");
    } else {
      EXPECT_TRUE(cell.defaultColors);
    }
    session->Send("\r");
    ExpectGivenBack(*session, 0);
  }
}

}  // namespace
