// Job control in a real pseudo-terminal: Ctrl+Z and SIGTSTP give the terminal back and stop
// the process; SIGCONT, after any stop (a SIGSTOP nobody saw coming too), takes the terminal
// again in raw mode and redraws the whole screen, and the next key lands in the reply.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>

#include "tests/console/driver_run.h"

namespace {

bool Raw(const PtySession& session) {
  const termios modes = session.CurrentModes();
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

bool AtReply(const PtySession& session, int row, int column) {
  return session.CursorVisible() && session.CursorRow() == row && session.CursorColumn() == column;
}

// What a shell does while the job is stopped: its own modes, and its own text on the screen.
void ActAsTheShell(PtySession& session) {
  session.SetModes(session.InitialModes());
  session.WriteToTerminal("\r\n[1]+  Stopped                 tirloska\r\n$ fg\r\n");
  ASSERT_TRUE(session.WaitForText("Stopped"));
}

// After SIGCONT: raw modes again and the screen redrawn whole from the model (the shell's
// text gone), the cursor back in the reply.
void ExpectTakenAgain(PtySession& session, const std::string& row5, int column) {
  ASSERT_TRUE(session.WaitFor([&] {
    return Raw(session) && session.Screen().find("Stopped") == std::string::npos &&
           session.Row(5) == row5 && AtReply(session, 5, column);
  })) << session.Screen();
  EXPECT_EQ(session.Row(1), "title");
}

TEST(JobControlTest, AStopNobodySawComingIsFollowedByTheTerminalTakenAgain) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:title", "move:5,1", "text:Name", "reply"});
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 7) && Raw(*session); }));
  session->Signal(SIGSTOP);
  ASSERT_TRUE(session->WaitStopped());
  ActAsTheShell(*session);
  session->Signal(SIGCONT);
  ExpectTakenAgain(*session, "Name?", 7);
  session->Send("x\r");  // read raw: no echo by the terminal, no wait for a line
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(scratch.Read("records"), "reply [x]\n");
  EXPECT_EQ(session->Row(5), "Name? x");
  EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
}

TEST(JobControlTest, CtrlZAndSigtstpGiveTheTerminalBackAndStop) {
  struct Case {
    const char* name;
    const char* key;  // typed; null: SIGTSTP sent
    bool atReply;     // else during the work between steps
  };
  const Case cases[] = {{"Ctrl+Z at the reply", "\x1a", true},
                        {"SIGTSTP at the reply", nullptr, true},
                        {"Ctrl+Z during the work", "\x1a", false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, {"line:title", "move:5,1", "text:Name",
                                             test.atReply ? "mark" : "until:go", "reply"});
    if (test.atReply) {
      ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 7) && Raw(*session); }));
      session->Send("ab");
      ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 9); }));
    } else {
      ASSERT_TRUE(session->WaitFor([&] { return session->Row(5) == "Name" && Raw(*session); }));
      EXPECT_FALSE(session->CursorVisible());
    }
    const std::size_t before = session->Output().size();
    if (test.key != nullptr) {
      session->Send(test.key);
    } else {
      session->Signal(SIGTSTP);
    }
    ASSERT_TRUE(session->WaitStopped()) << session->Screen();
    // Given back as at an end: modes, visible cursor, default colours, autowrap.
    EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
    // At a reply the cursor was visible already: wait for the bytes of the release itself,
    // which may still be on their way through the terminal when the stop is seen.
    const auto released = [&] {
      const std::string release = session->Output().substr(before);
      return release.find("\x1b[0m") != std::string::npos &&
             release.find("\x1b[?7h") != std::string::npos;
    };
    EXPECT_TRUE(session->WaitFor([&] { return released() && session->CursorVisible(); }))
        << session->Output().substr(before);
    ActAsTheShell(*session);
    session->Signal(SIGCONT);
    if (test.atReply) {
      ExpectTakenAgain(*session, "Name? ab", 9);
    } else {
      ASSERT_TRUE(session->WaitFor([&] {
        return Raw(*session) && session->Screen().find("Stopped") == std::string::npos &&
               session->Row(5) == "Name";
      })) << session->Screen();
      EXPECT_FALSE(session->CursorVisible());
      scratch.Write("go", "");
      ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 7); }));
      session->Send("ab");
    }
    session->Send("c\r");
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_EQ(scratch.Read("records"), std::string(test.atReply ? "mark\n" : "") + "reply [abc]\n");
    EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
  }
}

}  // namespace
