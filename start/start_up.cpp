#include "start/start_up.h"

#include "deletion/deletion_pass.h"
#include "deletion/error_trap.h"
#include "log/log_files.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/system.h"
#include "state/run_state.h"

namespace {
// The title block: three lines of 17 characters, bright white on blue.
const char* const TITLE_NAME = ".Tirloska v1.2   ";
const char* const TITLE_NOTICE = ".BAK file cleaner";
const char* const TITLE_BUILD = "COMPILED 05-18-95";
}  // namespace

void StartUp() {
  CloseAll();
  // The run's files live in the current directory. One where others could replace them, or
  // a second run in it, ends the run at once through the failure report: the trap is not
  // there yet, so its shutdown touches neither the log nor the listing.
  InstallTrap(nullptr, ReportFailure);
  TrustCurrentDirectory();
  LockCurrentDirectory();
  InstallTrap(TrapHandler, ReportFailure);
  ClearScreen();
  SetColors(BRIGHT_WHITE, BLUE);
  PrintLine(TITLE_NAME);
  PrintLine(TITLE_NOTICE);
  PrintLine(TITLE_BUILD);
  SetColors(BRIGHT_WHITE, BLACK);
  const Text tail = CommandTail();
  if (!tail.Empty()) {
    TakeDriveReply(FirstChars(tail, 1));
    DeletionPass();
  }
  PromptForDrive();
}
