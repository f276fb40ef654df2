// Terminals smaller and larger than the screen, and a terminal resized while a reply waits:
// exactly the part of the screen that fits shows, cell for cell, and nothing else, wide
// characters cut by the edge included.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/console/driver_run.h"
#include "tests/console/screen_check.h"

namespace {

const std::vector<std::string> SCREEN = {
    "clear", "colors:15,1", "line:.Title line", "colors:14,0", "move:12,5",
    "text:What drive would you like to process, or [ENTER] alone to quit", "colors:2,3",
    "move:18,55", "text:columns 55 to 80 of row 18", "colors:6,0", "move:24,1",
    "text:" + std::string(80, '='), "move:25,75", "text:corner",
    // Wide characters at the edges of the sizes below (cut by columns 20, 40 and 79, ending
    // in columns 31 and 60) and a combining mark: a cut one shows as a blank, and nothing
    // after it moves.
    "move:16,18",
    "name:nm\xe6\x97\xa5xxxxxxxx\xe6\x9c\xacyzzzzzzz\xe8\xaa\x9ewwwwwwwwwwwwwwwww"
    "\xf0\x9f\x98\x80"
    "e\xcc\x81vvvvvvvvvvvvvvvvv\xe6\x97\xa5",
    "colors:7,0", "move:19,30", "reply"};
constexpr int REPLY_ROW = 19;
constexpr int REPLY_COLUMN = 32;

// Gives the program's terminal a new size; the kernel tells the program with SIGWINCH.
void Resize(const PtySession& session, int rows, int columns) {
  const std::string terminal = "/proc/" + std::to_string(session.Pid()) + "/fd/0";
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  EXPECT_EQ(ioctl(fd, TIOCSWINSZ, &size), 0);
  close(fd);
}

// The reply's cursor where the model has it, or hidden when that cell does not show.
bool CursorAsModel(const PtySession& session, int rows, int columns) {
  const bool shows = REPLY_ROW <= rows && REPLY_COLUMN <= columns;
  if (!shows) return !session.CursorVisible();
  return session.CursorVisible() && session.CursorRow() == REPLY_ROW &&
         session.CursorColumn() == REPLY_COLUMN;
}

TEST(ResizeTest, ATerminalShowsExactlyThePartThatFits) {
  struct Case {
    int rows;
    int columns;
  };
  const Case cases[] = {{20, 60}, {40, 120}, {25, 79}, {24, 80},
                        {18, 31}, {5, 20},   {17, 20}, {17, 40}};
  const ScreenModel model = ModelOf(SCREEN);
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.rows) + "x" + std::to_string(test.columns));
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, SCREEN, {}, test.rows, test.columns);
    ASSERT_TRUE(session->WaitFor([&] {
      return ScreenDifference(*session, model, test.rows, test.columns).empty() &&
             CursorAsModel(*session, test.rows, test.columns);
    })) << ScreenDifference(*session, model, test.rows, test.columns)
        << "\n"
        << session->Screen();
    session->Send("ok\r");
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_TRUE(session->CursorVisible());
    EXPECT_EQ(scratch.Read("records"), "reply [ok]\n");
  }
}

TEST(ResizeTest, AResizeDuringAReplyRedrawsTheScreenWhole) {
  ScratchDir scratch;
  const ScreenModel model = ModelOf(SCREEN);
  // The pseudo-terminal's screen stays 120x40; the program is told of each new size and
  // must draw exactly the part that fits in it.
  auto session = StartInTerminal(scratch, SCREEN, {}, 40, 120);
  ASSERT_TRUE(session->WaitFor([&] { return CursorAsModel(*session, 40, 120); }));
  session->Send("ab");
  ASSERT_TRUE(session->WaitFor([&] { return session->CursorColumn() == REPLY_COLUMN + 2; }));
  ScreenModel typed = model;
  typed.Write("ab");
  struct Step {
    int rows;
    int columns;
  };
  for (const Step& step : {Step{20, 60}, Step{12, 100}, Step{40, 120}, Step{25, 40}}) {
    SCOPED_TRACE(std::to_string(step.rows) + "x" + std::to_string(step.columns));
    Resize(*session, step.rows, step.columns);
    // Cells past the new size stay blank in the harness's larger screen: the whole redraw
    // clears them.
    ASSERT_TRUE(session->WaitFor([&] {
      return ScreenDifference(*session, typed, step.rows, step.columns, 40, 120).empty();
    })) << ScreenDifference(*session, typed, step.rows, step.columns, 40, 120)
        << "\n"
        << session->Screen();
  }
  session->Send("c\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(scratch.Read("records"), "reply [abc]\n");
}

}  // namespace
