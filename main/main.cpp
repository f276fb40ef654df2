// The entry point: answers --help and --version, else takes the command tail and the
// console, then runs to one ending.

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/system.h"
#include "start/dry_run.h"
#include "start/start_up.h"

namespace {
// DOS programs had no such questions; a Linux user asks them first, and expects them
// answered without a screen, a lock or a log: the usage, the version, and what a run would
// do (--dry-run DRIVE). Any other tail, "-h" included, names a drive.
const char* const USAGE =
    "Usage: tirloska [DRIVE]\n"
    "       tirloska --dry-run DRIVE\n"
    "       tirloska --help | --version\n"
    "\n"
    "Searches every directory of one drive for *.BAK files (any letter case) and deletes\n"
    "them one by one on an 80x25 colour text screen. A read-only file stays in place\n"
    "(\"SYSTEM FILE, Not Deleted!\"), and so does IMAGE.BAK, as the start screen promises.\n"
    "Every run that reaches a drive appends a record to tirloska.log.\n"
    "\n"
    "  DRIVE       its first character is the drive letter (d, D:); without it the\n"
    "              program asks for a drive and a [Y/N] confirmation\n"
    "  --dry-run DRIVE\n"
    "              show what a run on DRIVE from this directory would do, and do nothing:\n"
    "              first a line where a run would refuse here (the directory, the lock,\n"
    "              the log) or stop (an interpreter that lists nothing or fails), then one\n"
    "              line per file found (\"delete /srv/d/a.bak\", \"keep /srv/d/b.bak\n"
    "              (read-only)\", \"delete /srv/d/l.bak (a symbolic link; its target\n"
    "              stays)\"), then the totals; no screen, no lock, no log, nothing written\n"
    "              here; exit 0 when a run would go through, 1 when it would refuse or\n"
    "              stop, 2 when there is no answer (no such drive, bad arguments)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Drives:\n"
    "  DOS_DRIVE_A ... DOS_DRIVE_Z\n"
    "              the host directory that each drive letter names (an absolute path);\n"
    "              with none of them set, C: is your home directory (HOME)\n"
    "\n"
    "Environment:\n"
    "  COMSPEC     the command interpreter that lists the files (default: the doscmd\n"
    "              installed beside tirloska)\n"
    "  TERM        \"dumb\": the screens are written as plain pages, as to a file\n"
    "  NO_COLOR    not empty: no colours\n"
    "  COLORTERM   \"truecolor\" or \"24bit\": the exact VGA palette\n"
    "  LANG, LC_ALL, LC_CTYPE\n"
    "              the locale: how names are shown and typed characters read\n"
    "  TZ          the time zone of the date in the log\n"
    "  TMPDIR      where the dry run's interpreter lists, in a directory of its own that\n"
    "              goes with it (default: /tmp)\n"
    "  XDG_RUNTIME_DIR\n"
    "              where the lock on the current directory lies, when it is the user's own\n"
    "              0700 directory (default: /tmp/tirloska-UID)\n"
    "\n"
    "Files, in the current directory:\n"
    "  tirloska.log  the log, appended to by every run that reaches a drive\n"
    "  tirloska.dat  the listing of the files found, removed at the end of a pass\n"
    "\n"
    "Never touched (tirloska(1) tells how to clean each by hand, with find):\n"
    "  hidden files and everything below a hidden directory (~/.cache, ~/.config...),\n"
    "  other mounts below the drive, names the listing cannot hold (a line end, a tab, a\n"
    "  \" or a \\ in a name), what links lead to, devices and FIFOs, read-only files and\n"
    "  IMAGE.BAK\n"
    "\n"
    "What the screen cannot show (files the listing left out, files kept for a reason it\n"
    "does not give, why a run failed) is written to standard error after the run.\n"
    "\n"
    "First see what a run would do, then run it:\n"
    "  DOS_DRIVE_D=$HOME/old-project tirloska --dry-run d\n"
    "  DOS_DRIVE_D=$HOME/old-project tirloska d\n"
    "The listing alone, as the interpreter writes it for a run:\n"
    "  DOS_DRIVE_D=$HOME/old-project doscmd /C \"dir D:\\*.bak /b /s\"\n";

const char* const VERSION = "tirloska " TIRLOSKA_VERSION "\n";
}  // namespace

int main(int argc, char** argv) {
  SetCommandArguments(argc, argv);
  if (CommandTailIs("--help")) AnswerAndExit(USAGE);
  if (CommandTailIs("--version")) AnswerAndExit(VERSION);
  if (DryRunAsked()) {
    try {
      DryRun();
    } catch (...) {
      HandCurrentException();  // to the dry run's own trap, which ends it
      ExitAnswered(2);
    }
  }
  PrepareEnds();
  StartConsole();
  try {
    StartUp();
  } catch (...) {
    // An exception from a step of the program itself (memory for a text, say) is a failure
    // as one inside a platform operation is; there is no step to resume after it.
    HandCurrentException();
    ExitProgram();
  }
}
