// The endings on which no file is deleted, the closing notice and the end of the run.

#include "endings/endings.h"
#include "log/log_files.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/report.h"
#include "state/run_state.h"

namespace {
// A notice line: its text centred in 80 columns.
Text Centred(const char* text) {
  const Text words(text);
  const std::size_t left = (80 - words.Length()) / 2;
  return RepeatChar(' ', left) + words + RepeatChar(' ', 80 - left - words.Length());
}

// True on every ending that shows them: the aborted ending deletes nothing and writes no log,
// and a pass logs each file before it deletes it.
const char* const NOTICE_FIRST =
    "Tirloska has finished. Every file it deleted is named in TIRLOSKA.LOG";
const char* const NOTICE_SECOND =
    "in the current directory; files it could not delete are still in place.";
}  // namespace

void AbortedEnding() {
  SetColors(GREY, BLACK);
  ClearScreen();
  PrintLine("Program aborted, no drives were processed!");
  CloseAll();
  ShowClosingNotice();
  EndRun();
}

void InvalidDriveEnding() {
  CloseAll();
  OpenForAppend(LOG_FILE_NAME, LOG_CHANNEL);
  WriteInvalidDriveGroup();
  ClearScreen();
  ProgramStep([] { PrintLine(DriveName() + ": is not a valid DOS drive."); });
  PrintLine("No Files Processed");
  CloseAll();
  ShowClosingNotice();
  EndRun();
}

void NoFilesEnding() {
  SetColors(GREY, BLACK);
  ClearScreen();
  ProgramStep(
      [] { PrintLine(Text("NO .BAK files were found on the drive ") + DriveName() + ":"); });
  PrintLine("Or invalid Drive specified");
  WriteNoFilesLines();
  CloseAll();
  DeleteFiles(LIST_FILE_NAME);
  // DOS could only say "Or invalid Drive specified"; a drive here is a host directory, and
  // the user is told after the run how to define one that is not there.
  ReportUndefinedDrive(run.driveLetter);
  ShowClosingNotice();
  EndRun();
}

void ShowClosingNotice() {
  SetColors(GREY, BLACK);
  SetColors(YELLOW, BLUE);
  PrintLine(RepeatChar(' ', 80));
  ProgramStep([] { PrintLine(Centred(NOTICE_FIRST)); });
  ProgramStep([] { PrintLine(Centred(NOTICE_SECOND)); });
  PrintLine(RepeatChar(' ', 80));
  SetColors(GREY, BLACK);
}

void EndRun() {
  // From here no failure goes to the trap: one ends the run through the failure report.
  SuppressTrap();
  CloseAll();
  ExitProgram();
}
