#pragma once
// Console services: the 80x25 colour text screen and the keyboard.
// On Linux the screen is a model of cells drawn on the terminal with ANSI sequences, or
// written out as plain pages when standard output is not a terminal, either way in the
// locale's encoding.

#include <csignal>

#include "platform/text.h"

// Takes over the terminal (modes, signals, control keys) once, at start-up; the terminal is
// given back by FinishConsole, at exit, on SIGTERM, SIGHUP and SIGINT, and before any other
// signal ends the process. Raw keys only when standard input and output are both the
// terminal; with standard output a pipe or a file the terminal keeps its modes and a reply
// is a line typed there. Ctrl+Z and SIGTSTP give the terminal back and stop the process;
// after any stop, SIGCONT takes the terminal again and redraws the screen whole.
void StartConsole();

// What Ctrl+Break (and a signal that ends the run as it does) makes of the run; it must not
// return. fromSignal: ended by SIGTERM, SIGHUP or a reader of standard output that has gone,
// so no key is awaited. Without one, a break shows "*Break*" and exits.
using BreakAction = void (*)(bool fromSignal);
void SetBreakAction(BreakAction action);

// The colour numbers the program uses, as DOS numbers them (foreground 16 to 31 blink as 0
// to 15; background 8 to 15 shows as 0 to 7).
inline constexpr int BLACK = 0;
inline constexpr int BLUE = 1;
inline constexpr int GREY = 7;
inline constexpr int YELLOW = 14;
inline constexpr int BRIGHT_WHITE = 15;

// The operations of the program. An argument out of range fails with 5. Each is one step:
// the control keys act before it and not inside it, but for ReadReply, which waits for keys
// and acts on them as they come (Pause holds, Ctrl+P turns printer echo on or off, Ctrl+Z
// suspends, Ctrl+Break breaks).
// Resumed after a failure: nothing done.
void ClearScreen();
// foreground 0-31, background 0-15. Resumed after a failure: the colours unchanged.
void SetColors(int foreground, int background);
// row 1-25, column 1-80. Resumed after a failure: the cursor unchanged.
void MoveCursor(int row, int column);
// Resumed after a failure: nothing written.
void PrintText(const Text& text);
// A host name (a listed path), after the program's own text `lead`, in one step: each laid
// out as its own PrintText would be (one that does not fit in the rest of the row goes whole
// to the next), with no break between them. The name's bytes are the locale's encoding,
// shown as the characters they name in the cells a terminal gives each (two for a wide one,
// none for a combining mark), '?' for one that cannot be shown and for a byte not valid in
// the encoding; the layout counts those cells. The text itself is not changed: the log and
// the deletion keep the host's bytes.
// Resumed after a failure: nothing written.
void PrintName(const Text& lead, const Text& name);
// The text and a line end. Resumed after a failure: nothing written.
void PrintLine(const Text& text);
// Resumed after a failure: "", as ENTER alone.
Text ReadReply();

// Lets the control keys act (Ctrl+Break, Pause, printer echo, and the signals that end the
// run as Ctrl+Break does). Inline and a flag test when nothing is pending, because it runs
// before every step of the pass; on a break it does not return.
namespace console_detail {
// Set from signal handlers when a key or a signal is waiting to be acted on.
extern volatile std::sig_atomic_t controlPending;
void ServiceControlKeysSlow();
}  // namespace console_detail
inline void ServiceControlKeys() {
  if (console_detail::controlPending != 0) console_detail::ServiceControlKeysSlow();
}

// The operations below belong to the ends of the run: they are no steps and never fail.

// Writes "*Break*" at the cursor (after the typed text while a reply is typed), and from
// here on the control keys no longer act.
void ShowBreakMark();

// Both standard input and standard output are the terminal.
bool ConsoleIsInteractive();
// Writes text of the failure report: at the cursor on the screen, or in page mode to
// standard output after the page so far. "\n" is a line end.
void PrintReport(const Text& text);
// When interactive: a line end, "Hit any key to return to system", a short wait, type-ahead
// discarded, one key awaited without echo, a line end. Otherwise nothing. Ctrl+Z is no key
// here: it suspends the run, and after `fg` the wait goes on.
void HitAnyKey();
// The last draw (or the last page), then the terminal given back: modes, visible cursor,
// default colours; the text stays and the cursor stays where output stopped. Idempotent.
void FinishConsole();
