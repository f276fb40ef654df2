// Job control as a user meets it: the real binary started from an interactive bash in a
// pseudo-terminal. Ctrl+Z at every wait for a key stops the run (the shell says so), `fg`
// gives the terminal back to it redrawn, and the wait goes on where it stood.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/program/program_run.h"
#include "tests/support/pty_session.h"

namespace {

// The shell's prompt; a row of the screen is read without its trailing blanks.
const char* const PROMPT = "shell$";
const char* const KEY_PROMPT = "Hit any key to return to system";

bool AtDriveQuestion(const PtySession& session) {
  return session.Row(12).find("quit?") != std::string::npos && session.CursorVisible() &&
         session.CursorRow() == 12 && session.CursorColumn() == 70;
}

bool AtShellPrompt(const PtySession& session) {
  return session.Row(session.CursorRow()) == PROMPT &&
         session.CursorColumn() == static_cast<int>(std::string(PROMPT).size()) + 2;
}

struct WaitCase {
  const char* name;
  // Brings the run from the drive question to the wait.
  std::function<void(PtySession&)> reach;
  // The wait, as the screen shows it.
  std::function<bool(const PtySession&)> waiting;
  // Ends the wait and, where the run goes on, the run.
  std::function<void(PtySession&)> finish;
};

TEST(ShellJobControlTest, CtrlZAtEveryWaitForAKeyStopsTheRunAndFgGoesOnWithTheWait) {
  const auto hitAnyKey = [](const PtySession& session) { return session.Row(13) == KEY_PROMPT; };
  const auto anyKey = [](PtySession& session) { session.Send("x"); };
  const WaitCase cases[] = {
      {"the reply", [](PtySession&) {}, AtDriveQuestion,
       [](PtySession& session) { session.Send("\r"); }},
      {"a Pause at the reply",
       [](PtySession& session) {
         session.Send("\x13");
         ASSERT_TRUE(session.WaitFor([&] { return !session.CursorVisible(); })) << session.Screen();
       },
       [](const PtySession& session) {
         return session.Row(12).find("quit?") != std::string::npos && !session.CursorVisible();
       },
       [](PtySession& session) {
         session.Send("x");  // ends the Pause and is not kept
         ASSERT_TRUE(session.WaitFor([&] { return AtDriveQuestion(session); })) << session.Screen();
         session.Send("\r");
       }},
      {"the key prompt after a break",
       [](PtySession& session) {
         session.Send("\x03");
         ASSERT_TRUE(session.WaitForText(KEY_PROMPT)) << session.Screen();
       },
       hitAnyKey, anyKey},
      {"the key prompt after the failure report",
       [](PtySession& session) {
         // A read-only log and an invalid drive: the shutdown fails, and the report follows.
         session.Send("5\r");
         ASSERT_TRUE(session.WaitForText(KEY_PROMPT)) << session.Screen();
       },
       [](const PtySession& session) {
         return session.Screen().find("File not found in line 0") != std::string::npos &&
                session.Screen().find(KEY_PROMPT) != std::string::npos;
       },
       anyKey},
  };
  for (const WaitCase& test : cases) {
    SCOPED_TRACE(test.name);
    ProgramFixture fixture;
    fixture.WriteWork("tirloska.log", "kept\r\n");
    ::chmod((fixture.work() + "/tirloska.log").c_str(), 0444);
    PtySession::Options options;
    options.argv = {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"};
    options.env = {"DOS_DRIVE_C=" + fixture.drive(), std::string("PS1=") + PROMPT + " ",
                   "HISTFILE=/dev/null"};
    options.cwd = fixture.work();
    PtySession session(options);
    ASSERT_TRUE(session.WaitFor([&] { return AtShellPrompt(session); })) << session.Screen();
    session.Send(std::string("'") + TIRLOSKA_BINARY + "'\r");
    ASSERT_TRUE(session.WaitFor([&] { return AtDriveQuestion(session); })) << session.Screen();
    test.reach(session);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(test.waiting(session)) << session.Screen();

    // The shell reports the job stopped only once it is.
    session.Send("\x1a");
    ASSERT_TRUE(session.WaitForText("Stopped")) << session.Screen();
    session.Send("fg\r");
    // Redrawn whole (the shell's lines gone), and still at the same wait.
    ASSERT_TRUE(session.WaitFor([&] {
      return session.Screen().find("Stopped") == std::string::npos && test.waiting(session);
    })) << session.Screen();

    test.finish(session);
    if (::testing::Test::HasFatalFailure()) return;
    // The shell has the terminal again once its prompt is back, the cursor after it.
    ASSERT_TRUE(session.WaitFor([&] { return AtShellPrompt(session); })) << session.Screen();
    session.Send("echo status=$?\r");
    EXPECT_TRUE(session.WaitForText("status=0")) << session.Screen();
    EXPECT_EQ(session.Screen().find("no such job"), std::string::npos) << session.Screen();
    EXPECT_EQ(fixture.Log(), "kept\r\n");
    session.Send("exit\r");
    EXPECT_EQ(session.WaitExit(), 0);
  }
}

}  // namespace
