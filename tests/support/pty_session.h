#pragma once
// A program run in a real pseudo-terminal whose output is interpreted by libvterm, so that a
// test sees the screen as a user would: text, colours, cursor, and the terminal's modes.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// One cell as the program meant it: the glyph as UTF-8 (its combining marks after it; "" in
// the right half of a wide character) and the DOS colour numbers (the terminal's default
// colours count as 7 on 0).
struct ScreenCell {
  std::string text;
  int width = 1;  // 2: a wide character, whose right half is the next cell
  int foreground = 7;
  int background = 0;
  bool blink = false;
  bool defaultColors = true;  // neither colour was set by the program
};

class PtySession {
 public:
  struct Options {
    std::vector<std::string> argv;
    // NAME=VALUE pairs over a small base: PATH, HOME, TERM=xterm-256color, LANG=C.UTF-8,
    // TZ=UTC. A pair "NAME=" with nothing after it removes NAME.
    std::vector<std::string> env;
    std::string cwd = ".";
    int rows = 25;
    int columns = 80;
    // The terminal reads Latin-1, as an 8-bit terminal in that locale does: bytes A0h-FFh are
    // its characters, and bytes 80h-9Fh are C1 controls that it obeys. Otherwise UTF-8.
    bool latin1 = false;
  };

  explicit PtySession(const Options& options);
  ~PtySession();  // kills the program if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(std::string_view bytes);
  // Reads output until ready() holds or the time is up; false on time-out.
  bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 10000);
  bool WaitForText(std::string_view utf8, int timeoutMs = 10000);
  // Reads output until the program exits; its exit status, or nothing when it timed out
  // or was killed by a signal.
  std::optional<int> WaitExit(int timeoutMs = 15000);
  // Reads whatever output comes within the time.
  void Pump(int ms);
  // Reads output until the program has read every byte sent to it so far (nothing is left
  // in the terminal's input queue); false on time-out. It proves the program has the keys,
  // not that it has acted on them.
  bool WaitForInputTaken(int timeoutMs = 10000);
  // The program has not exited (it is reaped here when it has, so that Exited and WaitExit
  // then tell its end).
  bool StillRunning();

  // Rows and columns count from 1. Row text is UTF-8 with trailing blanks removed.
  std::string Row(int row) const;
  // Every row, each followed by "\n", trailing empty rows left out.
  std::string Screen() const;
  ScreenCell Cell(int row, int column) const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursorVisible_; }
  const std::string& Output() const { return output_; }
  bool Exited() const { return exited_; }

  // The pseudo-terminal's modes as the program found them, and as they are now.
  const termios& InitialModes() const { return initialModes_; }
  termios CurrentModes() const;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;

  // Job control as a shell does it: the terminal's modes set from this side, text written
  // to the terminal by another program (the shell's "Stopped"), and waiting until the
  // program has stopped (waitpid with WUNTRACED sees it); false on time-out.
  void SetModes(const termios& modes) const;
  void WriteToTerminal(std::string_view bytes) const;
  bool WaitStopped(int timeoutMs = 10000);

 private:
  void ReadAvailable(int timeoutMs);
  // Hands output to the terminal emulator as the terminal's character set reads it.
  void Interpret(const char* bytes, std::size_t length);

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int slave_ = -1;  // kept open so the modes can be read after the program has gone
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  bool cursorVisible_ = true;
  bool latin1_ = false;
  std::string output_;
  termios initialModes_{};
};

// Both mode sets agree on what a program must give back (line discipline, echo, signals,
// output processing).
bool SameTerminalModes(const termios& left, const termios& right);

// Keys typed as a user types them when the program's output goes elsewhere (a file): each
// group once `output()` holds what the user would have seen by then. False, with nothing
// more typed, when it never does.
struct TypedStep {
  std::string shown;  // what the output holds before the keys are typed
  std::string keys;
};
bool TypeWhenShown(PtySession& session, const std::function<std::string()>& output,
                   const std::vector<TypedStep>& steps);
