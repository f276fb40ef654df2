// A keyboard that is a terminal while standard output is not (`tirloska | less`,
// `> out.txt`): the terminal keeps its modes, a reply is a line typed there and echoed by
// the terminal itself, and Ctrl+C (SIGINT from the terminal) breaks the run. And replies
// from a pipe that never ends a line: at most 255 characters, memory flat.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/console/driver_run.h"

namespace {

std::unique_ptr<PtySession> StartBehind(const ScratchDir& scratch, const std::string& redirect,
                                        const std::vector<std::string>& script) {
  PtySession::Options options;
  options.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirect, CONSOLE_DRIVER};
  options.argv.insert(options.argv.end(), script.begin(), script.end());
  options.env = {"CONSOLE_DRIVER_OUT=" + scratch.path() + "/records"};
  options.cwd = scratch.path();
  return std::make_unique<PtySession>(options);
}

TEST(LineInputTest, ATerminalBehindAPipeKeepsItsModesAndEchoesTheLine) {
  ScratchDir scratch;
  // As `tirloska | tee page.txt`: the terminal shows the page through the pipe, and
  // page.txt is what reached standard output.
  auto session = StartBehind(scratch, "| tee page.txt",
                             {"line:the question", "text:Which drive", "reply", "line:after"});
  // The page so far, before anything is typed, with the blank the typing follows.
  ASSERT_TRUE(session->WaitFor([&] {
    return session->Row(2) == "Which drive?" && session->CursorColumn() == 14;
  })) << session->Screen();
  EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
  session->Send("c");  // echoed by the terminal in its own line mode, not yet a reply
  ASSERT_TRUE(session->WaitFor([&] { return session->Row(2) == "Which drive? c"; }));
  EXPECT_EQ(scratch.Read("records"), "");
  session->Send("d\r");
  ASSERT_TRUE(session->WaitExit().has_value());
  EXPECT_EQ(scratch.Read("records"), "reply [cd]\n");
  // The terminal's echo went to the terminal alone: the page holds the line as typed, and
  // its end where Enter was pressed, as the screen would.
  EXPECT_EQ(scratch.Read("page.txt"), "the question\nWhich drive? cd\nafter\n\f\n");
  EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
}

TEST(LineInputTest, CtrlCAtATerminalBehindAFileBreaksTheRun) {
  ScratchDir scratch;
  auto session = StartBehind(scratch, "> out.txt", {"line:the question", "reply", "mark"});
  ASSERT_TRUE(session->WaitFor([&] { return scratch.Read("out.txt") == "the question\n? "; }))
      << scratch.Read("out.txt");
  EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
  session->Send("ab\x03");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(scratch.Read("out.txt"), "the question\n? *Break*\n\f\n");
  EXPECT_EQ(scratch.Read("records"), "");
  EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
}

// `> out.txt` with the keyboard at the terminal: the terminal echoes each line typed, to
// itself; the file gets the page as the screen shows it. Each reply goes out with its line
// end where Enter was pressed, a question written over the last one follows it on a line of
// its own, rows that scrolled away are not written again, and no page is written twice.
TEST(LineInputTest, RepliesAtATerminalBehindAFileReadAsTheScreen) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    std::vector<TypedStep> steps;
    std::string page;
  };
  const std::string lower23(23, '\n');
  const Case cases[] = {
      {"ENTER alone",
       {"line:the question", "reply", "clear", "line:ended"},
       {{"the question\n? ", "\r"}},
       "the question\n? \n\f\nended\n\f\n"},
      {"two replies, the second question over the first",
       {"move:12,1", "text:Which drive", "reply", "move:12,1", "text:Sure, drive", "reply"},
       {{std::string(11, '\n') + "Which drive? ", "d\r"},
        {std::string(11, '\n') + "Which drive? d\nSure, drive? ", "n\r"}},
       std::string(11, '\n') + "Which drive? d\nSure, drive? n\n\f\n"},
      {"redo from start",
       {"text:Which drive", "reply"},
       {{"Which drive? ", "a,b\r"}, {"Which drive? a,b\n\nRedo from start\n? ", "c\r"}},
       "Which drive? a,b\n\nRedo from start\n? c\n\f\n"},
      {"replies on the bottom row scroll the screen",
       {"move:24,1", "text:Q", "reply", "reply"},
       {{lower23 + "Q? ", "x\r"}, {lower23 + "Q? x\n? ", "y\r"}},
       lower23 + "Q? x\n? y\n\f\n"},
      {"Ctrl+C after a reply",
       {"text:Which drive", "reply", "move:3,1", "text:Sure", "reply"},
       {{"Which drive? ", "d\r"}, {"Which drive? d\n\nSure? ", "\x03"}},
       "Which drive? d\n\nSure? *Break*\n\f\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir scratch;
    auto session = StartBehind(scratch, "> out.txt", test.script);
    ASSERT_TRUE(TypeWhenShown(
        *session, [&] { return scratch.Read("out.txt"); }, test.steps))
        << scratch.Read("out.txt");
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_EQ(scratch.Read("out.txt"), test.page);
    EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
  }
}

// Resident and peak memory of a process, in kB.
long Memory(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Writes `bytes` zeros; they have all been taken but what the pipe holds once this returns.
bool Feed(int input, std::size_t bytes) {
  static const std::string zeros(65536, '\0');
  while (bytes > 0) {
    pollfd writable{input, POLLOUT, 0};
    if (poll(&writable, 1, 30000) != 1) return false;
    const ssize_t written = write(input, zeros.data(), std::min(bytes, zeros.size()));
    if (written <= 0) return false;
    bytes -= static_cast<std::size_t>(written);
  }
  return true;
}

TEST(LineInputTest, AReplyLineWithoutEndCostsNoMemory) {
  // `tirloska < /dev/zero`, with the zeros fed through a pipe so that what the program has
  // read is known: its memory after the first megabytes and after many more.
  ScratchDir scratch;
  std::vector<std::string> environment = DriverEnvironment(scratch);
  const PipedChild child = StartPiped({TIRLOSKA_BINARY}, environment, scratch.path());
  signal(SIGPIPE, SIG_IGN);
  ASSERT_TRUE(Feed(child.input, 4 << 20));
  const long start = Memory(child.pid, "VmRSS:");
  ASSERT_GT(start, 0);
  ASSERT_TRUE(Feed(child.input, 64 << 20));
  const long after = Memory(child.pid, "VmRSS:");
  const long peak = Memory(child.pid, "VmHWM:");
  EXPECT_LT(after - start, 1024) << start << " kB, then " << after << " kB";
  EXPECT_LT(peak - start, 1024) << start << " kB, peak " << peak << " kB";
  kill(child.pid, SIGTERM);
  close(child.input);
  std::string output;
  char buffer[4096];
  for (ssize_t length; (length = read(child.output, buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(length));
  }
  close(child.output);
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(output.find("*Break*"), std::string::npos) << output;
}

}  // namespace
