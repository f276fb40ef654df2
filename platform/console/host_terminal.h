#pragma once
// The host side of the console: the terminal's modes, the signals, the keyboard bytes, the
// output writes and the printer. Only this part of the console talks to the system.

#include <chrono>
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

// Raw keyboard input on a terminal standard input: no line discipline, no echo, Ctrl+C,
// Ctrl+S and Ctrl+P as bytes, and a SIGIO for each arrival; handlers for the signals that
// end the run and for the fatal ones. On a fatal signal `crashRelease` (when given) fills a
// buffer with what gives the terminal back; it must be async-signal-safe.
using CrashRelease = std::size_t (*)(char* buffer, std::size_t size);
void Take(bool rawInput, CrashRelease crashRelease);
// Modes and file flags back as they were found. Idempotent.
void Release();

// Signals that arrived since the last call (each reported once).
struct Signals {
  bool interrupt = false;  // SIGINT
  bool end = false;        // SIGTERM or SIGHUP
};
Signals TakeSignals();

// A frame held back by the frame rate is drawn when this one-shot timer has run out: its
// signal raises the control flag, and TakeFrameDue() then tells so. Armed once per wait.
void ArmFrameTimer(int ms);
bool TakeFrameDue();

// Reads what the keyboard has sent, waiting at most `timeoutMs` (-1: until something comes
// or a signal arrives). Empty on time-out or signal; `ended` when input has reached its end.
std::string ReadInput(int timeoutMs, bool& ended);
// Drops what the keyboard has sent and not yet been read.
void DiscardInput();

// Writes everything, retrying short writes; output that cannot be written is dropped (the
// screen has nowhere else to go).
void WriteOut(std::string_view bytes);
void Sleep(std::chrono::milliseconds time);
// A coarse monotonic clock, cheap enough to read on every console operation.
std::int64_t NowMs();

// The printer: the `lp` command found on PATH, fed the printed text on its standard input.
class Printer {
 public:
  Printer() = default;
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  // False when no printer can be started.
  bool Open();
  void Send(std::string_view text);
  // Ends the job: the printer gets the end of its input, and is waited for.
  void Close();
  bool IsOpen() const { return socket_ >= 0; }

 private:
  int socket_ = -1;
  int pid_ = -1;
};

}  // namespace host_terminal
