#include "platform/process.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files/preview.h"
#include "platform/host/calls.h"
#include "platform/host/write_all.h"
#include "platform/report.h"
#include "platform/system.h"

void PrepareEnds() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  SetBreakAction(BreakRun);
  // Whatever way the process exits, the handlers run in the reverse order of these lines:
  // the channels are written out first (the log's last bytes before anything that may be
  // slow), then an interpreter still running is ended (it may take two seconds), then the
  // terminal is given back, then what the screen could not say goes to standard error
  // (after the terminal, never among its cells), then the lock on the current directory
  // is let go (once nothing more is written there), and last, in the fault-injecting test
  // build, the counts of host calls, so that the calls of the handlers before are counted.
  std::atexit(host::WriteFaultCounts);
  std::atexit(UnlockCurrentDirectory);
  std::atexit(WriteDeferredMessages);
  std::atexit(FinishConsole);
  std::atexit(EndRunningCommand);
  std::atexit(CloseAllSilently);
}

void BreakRun(bool fromSignal) {
  SuppressTrap();
  ShowBreakMark();
  CloseAllSilently();
  // On DOS the interpreter had stopped at the break too; here it is ended before the run
  // waits for a key.
  EndRunningCommand();
  if (!fromSignal) HitAnyKey();
  ExitProgram();
}

void ExitProgram() {
  FinishConsole();
  // Only now: while the screen was the terminal's, a line there would have stood among
  // the cells, or been drawn over by the next frame.
  WriteDeferredMessages();
  std::exit(0);
}

void AnswerAndExit(const char* text) {
  constexpr int STANDARD_OUTPUT = 1;
  (void)host::WriteAll(STANDARD_OUTPUT, text, std::strlen(text));
  std::exit(0);
}

void ExitAnswered(int status) {
  FlushPreview();
  WriteDeferredMessages();
  std::exit(status);
}
