#include "deletion/error_trap.h"

#include <cstdio>

#include "endings/endings.h"
#include "log/log_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/report.h"
#include "state/run_state.h"

namespace {
[[noreturn]] void ShutDown() {
  // The screen says only that the run stops; the host's words for why go to standard error
  // once the terminal is given back.
  ReportHostReason(run.trapCode);
  PrintLine("unknown error, shutting down");
  CloseAll();
  RemoveListing(LIST_FILE_NAME);
  EndRun();
}
}  // namespace

void TrapHandler(FailureCode code) {
  SetTrapActive(true);
  run.trapCode = code;
  if (TrapResumesAfter(run.trapCode)) {
    run.fileStatus = SYSTEM_FILE_STATUS;
    ResumeNext();
    return;
  }
  ShutDown();
}

void ResumeNext() { SetTrapActive(false); }

void ReportFailure(FailureCode code) {
  // A failure while the report itself is being written ends the program at once.
  static bool reporting = false;
  if (reporting) ExitProgram();
  reporting = true;
  SuppressTrap();
  ReportHostReason(code);
  // The two groups locate the failing step: the count of platform operations so far.
  const std::uint32_t where = OperationCount();
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(where >> 16) & 0xFFFFU,
                static_cast<unsigned>(where & 0xFFFFU));
  ProgramStep([&] {
    PrintReport(Text("\n") + FailureMessage(code) + " in line 0 of module TIRLOSKA at address " +
                address + "\n");
  });
  CloseAllSilently();
  HitAnyKey();
  ExitProgram();
}
