// The deletion pass's progress row, 100,000 times, drawn on a pseudo-terminal whose other
// end is drained by a thread: the CPU time of the program's thread per update, and what the
// terminal was sent. Usage: console_progress_bench [updates]

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"

namespace {
// The clock counts only the thread that calls it, so both readings have to come from the main
// thread; the drain thread's reads then stay out of the figure.
double ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}
double WallNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}
// Serves as both traps: a failure aborts the run, so no figures are printed for updates that went
// wrong.
void NoTrap(FailureCode code) {
  std::fprintf(stderr, "unexpected failure %d\n", code);
  std::abort();
}
}  // namespace

int main(int argc, char** argv) {
  const long updates = argc > 1 ? std::atol(argv[1]) : 100000;
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::atomic<long> received{0};
  std::atomic<bool> done{false};
  // Has to be reading before anything is drawn: a pseudo-terminal buffers only a limited amount,
  // and with nobody draining it the program's writes would block.
  std::thread drain([&] {
    char buffer[65536];
    while (!done) {
      const ssize_t length = read(master, buffer, sizeof buffer);
      if (length <= 0) break;
      received += length;
    }
  });
  // Keeps the real standard output, since the slave takes over descriptor 1 until the results are
  // due.
  const int savedOut = dup(STDOUT_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);
  unsetenv("NO_COLOR");
  unsetenv("COLORTERM");

  PrepareEnds();
  StartConsole();
  InstallTrap(NoTrap, NoTrap);
  ClearScreen();
  const std::string paths[4] = {
      "C:\\PROJECTS\\OLD\\SOURCES\\MAIN_LOOP.BAK  ", "C:\\PROJECTS\\OLD\\SOURCES\\HEADERS\\A.BAK",
      "C:\\DOCS\\LETTERS\\1995\\MAY\\TO_BANK.BAK ", "C:\\WINDOWS\\SYSTEM\\CONFIG\\BACKUP\\X.BAK"};
  const Text processing("processing.............. ");
  const Text deleted(" Deleted");
  const Text blanks(std::string(74, ' '));
  Text pathTexts[4];
  // Built ahead of the clocks, so the conversion to Text isn't charged to the updates.
  for (int i = 0; i < 4; ++i) pathTexts[i] = Text(paths[i]);

  const double cpuStart = ThreadCpuNs();
  const double wallStart = WallNs();
  for (long update = 0; update < updates; ++update) {
    MoveCursor(15, 3);
    // The mask takes the four paths in turn: update 5 draws paths[1].
    PrintName(processing, pathTexts[update & 3]);
    PrintLine(deleted);
    MoveCursor(15, 3);
    PrintLine(blanks);
  }
  // Both clocks stop before FinishConsole, so its work is not timed, though bytes it sends still
  // count as received.
  const double cpu = ThreadCpuNs() - cpuStart;
  const double wall = WallNs() - wallStart;
  FinishConsole();
  dup2(savedOut, STDOUT_FILENO);
  // Gives the drain thread 100 ms to count what is still in the terminal before the loop is told
  // to stop.
  usleep(100000);
  done = true;
  // The flag is tested only between reads. A read already waiting on the master fails on Linux
  // once no slave descriptor is open, and descriptor 1 gave up its copy above.
  close(slave);
  close(master);
  drain.join();
  std::printf("updates:            %ld\n", updates);
  std::printf("CPU per update:     %.1f ns (program thread, frames and writes included)\n",
              cpu / static_cast<double>(updates));
  std::printf("wall per update:    %.1f ns\n", wall / static_cast<double>(updates));
  std::printf("bytes to terminal:  %ld (%.1f per update)\n", received.load(),
              static_cast<double>(received.load()) / static_cast<double>(updates));
  // Wall time is in nanoseconds: 2e9 prints as 2000 ms and at most 2 * 30 + 2 = 62 frames.
  std::printf("run time:           %.0f ms, so at most %.0f frames at 30 a second\n", wall / 1e6,
              wall / 1e9 * 30 + 2);
  return 0;
}
