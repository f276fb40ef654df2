// The printer's pipe: a printer that takes nothing never blocks the sender, which keeps a
// bounded buffer and then drops lines; a printer that has gone ends echo.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console/lp_printer.h"
#include "tests/support/scratch_dir.h"

namespace {

// PATH for the test's own process (the printer is looked for there), put back afterwards.
class PathFor {
 public:
  explicit PathFor(const std::string& directory) {
    const char* old = std::getenv("PATH");
    saved_ = old != nullptr ? old : "";
    setenv("PATH", (directory + ":/usr/bin:/bin").c_str(), 1);
  }
  ~PathFor() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// The printer starts as a fresh program, whatever the console has done to its own signals:
// every signal at its default and none blocked, in a process group of its own (Ctrl+C at the
// terminal is ours alone), the pipe as its standard input and /dev/null for its messages.
// (Its signals and group are read by the commands it runs, which inherit them: the shell
// itself blocks every signal for a moment each time it starts one.)
TEST(PrinterTest, StartsAsAFreshProgramInAProcessGroupOfItsOwn) {
  ScratchDir scratch;
  scratch.Write("lp",
                "#!/bin/sh\n"
                "files=$(readlink /proc/$$/fd/1 /proc/$$/fd/2)\n"
                "{ grep -E '^Sig(Blk|Ign):' /proc/self/status; cut -d' ' -f5 /proc/self/stat;\n"
                "  echo \"$files\"; cat; } > \"$0.out.part\"\n"
                "mv \"$0.out.part\" \"$0.out\"\n",
                true);
  PathFor path(scratch.path());
  signal(SIGPIPE, SIG_IGN);
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &previous), 0);
  LpPrinter printer;
  const bool opened = printer.Open();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(printer.Send("printed\n"));
  printer.Close();
  std::string out;
  for (int tries = 0; out.empty() && tries < 1000; ++tries) {
    out = scratch.Read("lp.out");
    if (out.empty()) usleep(10000);
  }
  ASSERT_FALSE(out.empty());
  std::istringstream lines(out);
  std::string blockedLine, ignoredLine, group, output, error, printed;
  std::getline(lines, blockedLine);
  std::getline(lines, ignoredLine);
  std::getline(lines, group);
  std::getline(lines, output);
  std::getline(lines, error);
  std::getline(lines, printed);
  EXPECT_EQ(blockedLine, "SigBlk:\t0000000000000000") << out;
  // (glibc keeps two real-time signals of its own; only the ordinary ones are looked at)
  ASSERT_EQ(ignoredLine.rfind("SigIgn:\t", 0), 0U) << out;
  EXPECT_EQ(std::stoull(ignoredLine.substr(8), nullptr, 16) & 0x7fffffffULL, 0U) << out;
  EXPECT_NE(std::stol(group), static_cast<long>(getpgrp())) << out;
  EXPECT_EQ(output, "/dev/null");
  EXPECT_EQ(error, "/dev/null");
  EXPECT_EQ(printed, "printed");
  signal(SIGPIPE, SIG_DFL);
}

TEST(PrinterTest, AStuckPrinterTakesTheBufferThenLinesAreDropped) {
  ScratchDir scratch;
  scratch.Write("lp", "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n", true);
  PathFor path(scratch.path());
  LpPrinter printer;
  ASSERT_TRUE(printer.Open());
  const std::string line(99, 'x');
  std::size_t taken = 0;
  // Never blocks: each send returns, and past the buffer a line is refused.
  while (taken < 64 * LpPrinter::BUFFER_LIMIT && printer.Send(line + "\n"))
    taken += line.size() + 1;
  EXPECT_GE(taken, LpPrinter::BUFFER_LIMIT - line.size());
  EXPECT_LE(taken, 2 * LpPrinter::BUFFER_LIMIT + line.size());  // the buffer and the pipe
  EXPECT_FALSE(printer.Send(line + "\n"));
  EXPECT_TRUE(printer.IsOpen());
  printer.Close();  // not waited on: it returns with the printer still running
  EXPECT_FALSE(printer.IsOpen());
  std::string pid;
  for (int tries = 0; pid.empty() && tries < 1000; ++tries) {
    pid = scratch.Read("lp.pid");
    if (pid.empty()) usleep(10000);
  }
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(kill(std::stoi(pid), 0), 0) << "the printer was ended";
  kill(std::stoi(pid), SIGKILL);
}

TEST(PrinterTest, APrinterThatHasGoneEndsEcho) {
  ScratchDir scratch;
  scratch.Write("lp", "#!/bin/sh\nexit 0\n", true);
  PathFor path(scratch.path());
  // The console ignores SIGPIPE once it has taken the terminal; the printer relies on it.
  signal(SIGPIPE, SIG_IGN);
  LpPrinter printer;
  ASSERT_TRUE(printer.Open());
  // Its end shows at a write once it has exited: EPIPE, and the printer is closed.
  const std::string line(4096, 'x');
  for (int sends = 0; printer.IsOpen() && sends < 1000000; ++sends) printer.Send(line);
  EXPECT_FALSE(printer.IsOpen());
}

}  // namespace
