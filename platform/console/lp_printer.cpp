#include "platform/console/lp_printer.h"

#include <optional>
#include <string>

#include "platform/host/calls.h"
#include "platform/host/spawn.h"

namespace uncounted = host::raw;

LpPrinter::~LpPrinter() { Close(); }

void LpPrinter::ReapJobs() {
  std::erase_if(jobs_, [](pid_t pid) {
    const host::Result<host::Reaped> reaped = host::WaitPid(pid, WNOHANG);
    return !reaped.Ok() || reaped->pid != 0;
  });
}

bool LpPrinter::Open() {
  if (IsOpen()) return true;
  ReapJobs();
  const std::optional<std::string> path = host::FindOnPath("lp");
  if (!path) return false;
  const host::Result<host::PipeEnds> ends = host::Pipe(O_CLOEXEC);
  if (!ends.Ok()) return false;
  char name[] = "lp";
  char* const argv[] = {name, nullptr};
  host::Child printer;
  printer.path = path->c_str();
  printer.argv = argv;
  printer.envp = environ;
  printer.input = ends->read;
  // Its messages ("request id is ...") must not land on the screen.
  printer.output = host::NULL_DEVICE;
  printer.error = host::NULL_DEVICE;
  // A process group of its own, so that Ctrl+C or Ctrl+Z at the terminal is ours alone.
  printer.ownProcessGroup = true;
  const host::Result<pid_t> child = host::Spawn(printer);
  static_cast<void>(uncounted::Close(ends->read));
  if (!child.Ok()) {
    static_cast<void>(uncounted::Close(ends->write));
    return false;
  }
  jobs_.push_back(child.Value());
  // Our end never blocks: a printer that reads slowly or not at all cannot hold the run.
  // A larger pipe (where the system allows it) holds more for the printer to read after
  // the run has ended; a printer that has gone makes a write fail with EPIPE, since
  // SIGPIPE is ignored.
  static_cast<void>(host::SetNonBlocking(ends->write));
  static_cast<void>(uncounted::SetPipeSize(ends->write, static_cast<int>(BUFFER_LIMIT)));
  pipe_ = ends->write;
  buffer_.clear();
  return true;
}

bool LpPrinter::Flush() {
  while (!buffer_.empty()) {
    const host::Result<std::size_t> written =
        uncounted::Write(pipe_, buffer_.data(), buffer_.size());
    if (written.FailedWith(EINTR)) continue;
    if (written.FailedWith(EAGAIN)) return true;  // full: the rest waits in the buffer
    if (!written.Ok() || written.Value() == 0) return false;
    buffer_.erase(0, written.Value());
  }
  return true;
}

bool LpPrinter::Send(std::string_view text) {
  if (!IsOpen()) return true;
  if (!Flush()) {
    Close();  // the printer has gone: echo ends
    return true;
  }
  if (buffer_.size() + text.size() > BUFFER_LIMIT) return false;
  buffer_.append(text);
  if (!Flush()) Close();
  return true;
}

void LpPrinter::Close() {
  if (!IsOpen()) return;
  // What the pipe takes now still reaches the printer after the close; it is not waited on.
  Flush();
  static_cast<void>(uncounted::Close(pipe_));
  pipe_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
  ReapJobs();
}
