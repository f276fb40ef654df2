#pragma once
// Console services: the 80x25 colour text screen and the keyboard.
// On Linux the screen is a model of cells drawn on the terminal with ANSI sequences, or
// written out as plain pages when standard output is not a terminal.

#include <csignal>

#include "platform/text.h"

// Takes over the terminal (modes, signals, control keys) once, at start-up; the terminal is
// given back by FinishConsole, at exit and on SIGTERM, SIGHUP and SIGINT.
void StartConsole();

// The operations of the program. An argument out of range fails with 5. Resumed after a
// failure, an operation without a result has done nothing.
void ClearScreen();
void SetColors(int foreground, int background);  // foreground 0-31, background 0-15
void MoveCursor(int row, int column);            // row 1-25, column 1-80
void PrintText(const Text& text);
void PrintLine(const Text& text);
// Resumed after a failure: "", as ENTER alone.
Text ReadReply();

// Lets the control keys act (Ctrl+Break, Pause, printer echo, and the signals that end the
// run as Ctrl+Break does). Inline and a flag test when nothing is pending, because it runs
// on every pass of a pause; on a break it does not return.
namespace console_detail {
// Set from signal handlers when a key or a signal is waiting to be acted on.
extern volatile std::sig_atomic_t controlPending;
void ServiceControlKeysSlow();
}  // namespace console_detail
inline void ServiceControlKeys() {
  if (console_detail::controlPending != 0) console_detail::ServiceControlKeysSlow();
}

// Writes "*Break*" at the cursor (after the typed text while a reply is typed), without
// letting the control keys act again.
void ShowBreakMark();

// Both standard input and standard output are the terminal.
bool ConsoleIsInteractive();
// Writes text of the failure report: at the cursor on the screen, or straight to standard
// output in page mode. "\n" is a line end.
void PrintReport(const Text& text);
// When interactive: a line end, "Hit any key to return to system", a short wait, type-ahead
// discarded, one key awaited without echo, a line end. Otherwise nothing.
void HitAnyKey();
// The last draw (or the last page), then the terminal given back: modes, visible cursor,
// default colours; the text stays and the cursor stays where output stopped. Idempotent.
void FinishConsole();
