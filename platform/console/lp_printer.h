#pragma once
// The printer of printer echo, as a print job of the host's `lp`.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// The printer: the `lp` command found on PATH (in its absolute directories, as a bare COMSPEC
// is: host::FindOnPath), started as every child is (host::Spawn), fed the printed text on
// its standard input through a pipe that is never waited on. What the pipe cannot take at
// once is kept, up to BUFFER_LIMIT bytes; past that a line is dropped. At the end the pipe is
// closed and the printer finishes on its own: it is reaped when it has ended, never waited for. A
// printer that has gone is told by EPIPE, so SIGPIPE must be ignored (host_terminal::Take does so).
class LpPrinter {
 public:
  static constexpr std::size_t BUFFER_LIMIT = 1 << 20;

  LpPrinter() = default;
  ~LpPrinter();
  LpPrinter(const LpPrinter&) = delete;
  LpPrinter& operator=(const LpPrinter&) = delete;
  // False when no printer can be started.
  bool Open();
  // False when the text was dropped: the printer has not taken what it was sent before.
  bool Send(std::string_view text);
  // Ends the job: the printer gets the end of its input once it has read what is in the
  // pipe; what it has not taken from the buffer by now is lost.
  void Close();
  bool IsOpen() const { return pipe_ >= 0; }

 private:
  // Hands the pipe what it can take now; false when the printer has gone.
  bool Flush();
  // Reaps the jobs that have ended, without waiting for the others.
  void ReapJobs();

  int pipe_ = -1;
  std::string buffer_;       // taken, not yet in the pipe
  std::vector<pid_t> jobs_;  // jobs started and not yet seen to end
};
