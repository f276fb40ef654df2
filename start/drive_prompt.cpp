// The prompt path: the introduction, the drive question and the [Y/N] confirmation.

#include "deletion/deletion_pass.h"
#include "endings/endings.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "start/start_up.h"
#include "state/run_state.h"

namespace {
const char* const INTRODUCTION[] = {
    "      This program will search all directories on a specified drive for ALL",
    "  .BAK (backup) files and delete them.  It will NOT delete any system files",
    "  that may be needed for obvious reasons (i.e. IMAGE.BAK is not deleted.)",
    "   A log file will be created/updated named TIRLOSKA.LOG to show files that ",
    "  are processed.",
};
}  // namespace

// The prompt's limit is PROMPT_RULE_HIGHEST; the dry run checks its letter with PassDriveRule
// instead.
bool PromptDriveRule(const Text& driveLetter) {
  return DriveRuleTakes(driveLetter, PROMPT_RULE_HIGHEST);
}

void PromptForDrive() {
  PrintLine("");
  PrintLine("");
  for (const char* line : INTRODUCTION) PrintLine(line);
  // Row 12 is put together out of order. This text starts at column 40, so ENTER fills columns 48
  // to 52 and the yellow brackets land on the blanks at 47 and 53. The question printed last from
  // column 1 is 43 characters long and stops just before "or" at column 44.
  MoveCursor(12, 40);
  PrintLine("    or  ENTER  alone to quit.");
  SetColors(YELLOW, BLACK);
  MoveCursor(12, 47);
  PrintLine("[");
  MoveCursor(12, 53);
  PrintLine("]");
  SetColors(BRIGHT_WHITE, BLACK);
  MoveCursor(12, 1);
  PrintLine("     What drive would you like to process, ");
  MoveCursor(12, 68);
  TakeDriveReply(ReadReply());
  // An empty reply also leaves the drive letter empty, so quitting is settled before the drive
  // rule sees it.
  if (run.driveReply.Empty()) AbortedEnding();
  if (!ProgramStep(false, [] { return PromptDriveRule(run.driveLetter); })) InvalidDriveEnding();
  MoveCursor(12, 1);
  PrintLine(RepeatChar(' ', 83));
  MoveCursor(12, 1);
  SetColors(YELLOW, BLACK);
  ProgramStep([] {
    PrintText(Text("                  You want to process drive ") + DriveName() + ":   [Y/N] ");
  });
  run.confirmReply = ReadReply();
  SetColors(BRIGHT_WHITE, BLACK);
  // Only the first character counts: "yes" confirms, while an empty reply or one starting with a
  // blank ends the run as aborted.
  const Text answer = FirstChars(run.confirmReply, 1);
  if (answer == Text("y") || answer == Text("Y")) DeletionPass();
  AbortedEnding();
}
