// The printer's pipe: a printer that takes nothing never blocks the sender, which keeps a
// bounded buffer and then drops lines; a printer that has gone ends echo.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/console/host_terminal.h"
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

TEST(PrinterTest, AStuckPrinterTakesTheBufferThenLinesAreDropped) {
  ScratchDir scratch;
  scratch.Write("lp", "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n", true);
  PathFor path(scratch.path());
  using host_terminal::Printer;
  Printer printer;
  ASSERT_TRUE(printer.Open());
  const std::string line(99, 'x');
  std::size_t taken = 0;
  // Never blocks: each send returns, and past the buffer a line is refused.
  while (taken < 64 * Printer::BUFFER_LIMIT && printer.Send(line + "\n")) taken += line.size() + 1;
  EXPECT_GE(taken, Printer::BUFFER_LIMIT - line.size());
  EXPECT_LE(taken, 2 * Printer::BUFFER_LIMIT + line.size());  // the buffer and the pipe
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
  host_terminal::Printer printer;
  ASSERT_TRUE(printer.Open());
  // Its end shows at a write once it has exited: EPIPE, and the printer is closed.
  const std::string line(4096, 'x');
  for (int sends = 0; printer.IsOpen() && sends < 1000000; ++sends) printer.Send(line);
  EXPECT_FALSE(printer.IsOpen());
}

}  // namespace
