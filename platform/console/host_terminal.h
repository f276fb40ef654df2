#pragma once
// The host side of the console: the terminal's modes and size, the signals, the keyboard
// bytes and the output writes. Only this part of the console talks to the system, with the
// printer (lp_printer.h) and the clock (clock.h); each routine is a thin wrapper of the
// calls it names.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host_terminal {

// Standard input, output and error are open (on /dev/null when they were closed); called
// before anything else opens a file.
void KeepStandardFilesOpen();

// Standard input and output are terminals.
bool InputIsTerminal();
bool OutputIsTerminal();
// The size of the terminal on standard output; false when it cannot be told.
bool TerminalSize(int& rows, int& columns);

// Takes the terminal and the signals over:
// - with `rawInput` (the caller asks for it only when the terminal is the program's alone):
//   raw keyboard input (no line discipline, no echo; Ctrl+C, Ctrl+S, Ctrl+P and Ctrl+Z as
//   bytes) with a SIGIO for each arrival; without it the terminal's modes are not touched;
// - SIGINT, SIGTERM and SIGHUP end the run as Ctrl+Break does (TakeSignals tells so);
// - SIGWINCH tells of a new terminal size (TakeResized);
// - SIGTSTP and SIGCONT are job control (TakeSuspend, TakeContinued);
// - SIGPIPE is ignored: a write to a reader that has gone fails with EPIPE instead;
// - every other signal that would end the process gives the terminal back first and then
//   takes its default course. `release` fills a buffer with what gives the screen back; it
//   runs inside the signal handler, so it must be async-signal-safe.
// Every arrival (a key, a signal, the frame timer, a new size) also sets `pending`, the
// flag that the console tests between steps.
using CrashRelease = std::size_t (*)(char* buffer, std::size_t size);
void Take(bool rawInput, CrashRelease release, volatile std::sig_atomic_t& pending);
// Modes and file flags back as they were found. Idempotent.
void Release();

// What has arrived since the last call (each reported once).
struct Signals {
  bool interrupt = false;  // SIGINT
  bool end = false;        // SIGTERM, SIGHUP, or standard output's reader gone
};
Signals TakeSignals();
bool TakeResized();

// Job control. SIGTSTP asks the run to stop (TakeSuspend tells so, once); SIGCONT, after any
// stop, ours or a SIGSTOP nobody saw coming, tells that the terminal must be taken again
// (TakeContinued).
bool TakeSuspend();
bool TakeContinued();
// The terminal's modes and file flags back as they were found, for a stop; TakeModesAgain
// puts raw input back after it.
void GiveModesBack();
void TakeModesAgain();
// Stops the process until SIGCONT.
void StopProcess();

// A frame held back by the frame rate is drawn when this one-shot timer has run out: its
// signal raises the control flag, and TakeFrameDue() then tells so.
void ArmFrameTimer(int ms);
bool TakeFrameDue();

// Reads what the keyboard has sent, waiting at most `timeoutMs` (-1: until something comes
// or a signal arrives). Empty on time-out or signal; `ended` when input has reached its end.
std::string ReadInput(int timeoutMs, bool& ended);
// The same, appended to `into`, which may keep its storage from one read to the next.
void ReadInput(int timeoutMs, bool& ended, std::string& into);
// Drops what the keyboard has sent and not yet been read.
void DiscardInput();

// The screen's bytes to standard output; true when they all went out. Output never holds the
// run without bound: a terminal whose output is stopped (XOFF), or a pipe nobody reads, is
// waited on while it takes bytes, and given up on after STALL_MS without one, or at once
// when a signal that ends the run arrives meanwhile (after one, the wait is short); once
// given up on, the next writes are only tried until it takes bytes again. What did not go
// out is lost. A reader that has gone (EPIPE) ends the run as SIGHUP does and nothing more
// is written; any other failure (a full device) loses only these bytes: the screen has
// nowhere else to go.
bool WriteOut(std::string_view bytes);
// Whether standard output's reader has gone, asked without writing: when it has, the run
// ends as on SIGHUP, as for an EPIPE.
bool OutputReaderGone();

}  // namespace host_terminal
