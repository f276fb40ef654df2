#include "deletion/deletion_pass.h"

#include "deletion/number_text.h"
#include "endings/endings.h"
#include "log/log_files.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "state/run_state.h"

namespace {
// The fixed texts of each file's steps, made once rather than for every file.
const Text DELETED_STATUS = "Deleted";
const Text STATUS_BLANK = " ";
const Text PATH_DOTS = "...............";
const Text PROGRESS_TEXT = "processing.............. ";
const Text ROW_BLANKS = RepeatChar(' ', 74);

// The status row's text, the blank and the status: joined again only when the status is not
// the one joined last (nearly every file's is "Deleted").
const Text& StatusRow(const Text& status) {
  static Text joined;
  static Text row;
  if (!(status == joined)) {
    row = STATUS_BLANK + status;
    joined = status;
  }
  return row;
}

// The program's pause: an empty loop of `count` passes (PAUSE_AFTER_NAME, PAUSE_AFTER_STATUS),
// kept as the program has it. On DOS its passes took time enough to read the row, and the
// control keys acted between them; here they take next to none, so a row shows as long as
// its file's steps take. A key or a signal that comes meanwhile acts at the step after the
// pause, whose boundary serves the control keys as every step's does.
void Pause(int count) {
  for (int pass = 1; pass <= count; ++pass) {
  }
}

[[noreturn]] void EndOfPass() {
  WritePassTrailer();
  CloseAll();
  SetColors(GREY, BLACK);
  ClearScreen();
  ProgramStep([] {
    PrintLine(NumberText(run.processedCount) +
              " Files Processed, See TIRLOSKA.LOG for full information!");
  });
  DeleteFiles(LIST_FILE_NAME);
  ShowClosingNotice();
  EndRun();
}
}  // namespace

bool DriveRuleTakes(const Text& driveLetter, int highest) {
  const int c = CharCode(driveLetter);
  return c >= DRIVE_RULE_LOWEST && c <= highest &&
         !(c >= DRIVE_RULE_GAP_FIRST && c <= DRIVE_RULE_GAP_LAST);
}

Text ListCommand(const Text& driveLetter) { return Text("dir ") + driveLetter + ":\\*.bak /b /s"; }

Text PassListCommand(const Text& driveLetter) {
  return ListCommand(driveLetter) + " >" + LIST_FILE_NAME;
}

bool PassDriveRule(const Text& driveLetter) {
  return DriveRuleTakes(driveLetter, PASS_RULE_HIGHEST);
}

void DeletionPass() {
  if (!ProgramStep(false, [] { return PassDriveRule(run.driveLetter); })) InvalidDriveEnding();
  // The letter goes to the interpreter as it was typed.
  ProgramStep([] { run.listCommand = PassListCommand(run.driveLetter); });
  // Only what this run's interpreter writes may be read as its listing: one an earlier run
  // left goes right before it starts (something else at its name, 70, stays). The endings
  // that start no pass leave it where it stands, as after a break.
  RemoveLeftOver(LIST_FILE_NAME);
  RunCommandLine(run.listCommand);
  OpenForAppend(LOG_FILE_NAME, LOG_CHANNEL);
  OpenForReading(LIST_FILE_NAME, LIST_CHANNEL);
  WritePassHeader();
  if (FileLength(LIST_CHANNEL) == 0) NoFilesEnding();
  run.processedCount = 0;
  while (!ListingExhausted()) {
    run.processedCount = run.processedCount + 1;
    run.fileStatus = DELETED_STATUS;
    run.listedPath = ReadListedPath();
    WriteText(LOG_CHANNEL, run.listedPath);
    WriteText(LOG_CHANNEL, PATH_DOTS);
    MoveCursor(15, 3);
    // Two pieces in one step, so that a path too long for the rest of row 15 goes whole to
    // row 16 and no break falls between the progress text and the path. The path is a host
    // name: it shows as the characters it names, and the layout counts those.
    PrintName(PROGRESS_TEXT, run.listedPath);
    Pause(PAUSE_AFTER_NAME);
    DeleteFiles(run.listedPath);
    WriteLine(LOG_CHANNEL, run.fileStatus);
    ProgramStep([] { PrintLine(StatusRow(run.fileStatus)); });
    MoveCursor(15, 3);
    Pause(PAUSE_AFTER_STATUS);
    PrintLine(ROW_BLANKS);
  }
  EndOfPass();
}
