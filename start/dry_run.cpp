// The dry run: a run's own steps up to each deletion, which is only foreseen. The same drive
// rule, the start's checks of the current directory (the lock only looked at), the same
// listing command to the same interpreter (in a private directory, where its redirection
// makes the listing), the listing read item by item as the pass reads it, and for each path
// the checks the deletion makes; no screen, no lock, no log, no listing in the current
// directory, nothing deleted. Exit 0 when a run would go through to its end, 1 when a line
// says it would refuse or stop, 2 when the dry run itself cannot tell.

#include "start/dry_run.h"

#include "deletion/deletion_pass.h"
#include "log/log_files.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/report.h"
#include "platform/system.h"
#include "state/run_state.h"

namespace {
// Whatever fails, the dry run cannot answer: the reason on standard error, exit 2.
void DryRunFails(FailureCode code) {
  ReportHostReason(code);
  ExitAnswered(2);
}

[[noreturn]] void CannotAnswer(const Text& reason) {
  ReportReason(reason.Bytes());
  ExitAnswered(2);
}
}  // namespace

void DryRun() {
  InstallTrap(DryRunFails, DryRunFails);
  TakeDriveReply(FirstChars(DryRunDrive(), 1));
  if (!ProgramStep(false, [] { return PassDriveRule(run.driveLetter); })) {
    ProgramStep([] { CannotAnswer(DriveName() + ": is not a valid DOS drive"); });
  }
  // A run would list nothing there and say so after its screens; asked beforehand, the
  // question has no answer.
  if (ReportUndefinedDrive(run.driveLetter)) ExitAnswered(2);
  ForeseeStart(LOG_FILE_NAME, LIST_FILE_NAME);
  ProgramStep([] { run.listCommand = PassListCommand(run.driveLetter); });
  bool reached = ListPrivately(run.listCommand, LIST_FILE_NAME, LIST_CHANNEL);
  while (!ListingExhausted()) {
    run.listedPath = ReadListedPath();
    if (reached) {
      reached = ForeseeDeletion(run.listedPath);
    } else {
      ForeseeUnreached(run.listedPath);
    }
  }
  ExitAnswered(ShowForeseenTotals() ? 0 : 1);
}
