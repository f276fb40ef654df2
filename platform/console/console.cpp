// The console operations, put together from the display (the screen model and how it is
// shown), the keyboard (reply keys, type-ahead, fresh keys) and printer echo. What a break
// does to the run is handed in from outside (SetBreakAction), so the console knows nothing
// of how the program ends.
//
// Control keys act between steps: the terminal's SIGIO, the end signals, SIGWINCH and the
// frame timer raise console_detail::controlPending, which every step tests. Wherever a key
// comes (between steps, in a reply, in a hold, at "Hit any key") it goes to ActOnKey.

#include "platform/console.h"

#include <cstdlib>
#include <cstring>

#include "platform/console/console_state.h"
#include "platform/console/display.h"
#include "platform/console/host_terminal.h"
#include "platform/console/keyboard.h"
#include "platform/console/line_editor.h"
#include "platform/console/printer_echo.h"
#include "platform/failure.h"

namespace console_detail {
volatile std::sig_atomic_t controlPending = 0;
}

namespace {
constexpr char BREAK_MARK[] = "*Break*";
constexpr char KEY_PROMPT[] = "Hit any key to return to system";

using Lifecycle = ConsoleState::Lifecycle;

Lifecycle& State() { return TheConsole().lifecycle; }

// Ctrl+Break and the signals that end the run as it does.
[[noreturn]] void Break(bool fromSignal) {
  if (State().breakAction != nullptr) State().breakAction(fromSignal);
  // Nobody said what a break does (or it came back): the mark, and the end.
  ShowBreakMark();
  FinishConsole();
  std::exit(0);
}

// Job control (Ctrl+Z or SIGTSTP): the terminal given back as at an end, and the process
// stopped. It goes on here once continued; SIGCONT then has the terminal taken again.
void Suspend() {
  display::GiveBack();
  host_terminal::GiveModesBack();
  host_terminal::StopProcess();
}

// After any stop, ours or one we did not see coming: raw modes again, the screen redrawn.
void Continued() {
  host_terminal::TakeModesAgain();
  display::TakeBack();
}

// Signals, acted on wherever the program stands, a wait for a key included. A new terminal
// size is redrawn, and job control acts, even while the run is being ended.
void ActOnSignals() {
  if (host_terminal::TakeSuspend()) Suspend();
  if (host_terminal::TakeContinued()) Continued();
  if (host_terminal::TakeResized()) display::Resized();
  if (State().breaking) return;
  const host_terminal::Signals signals = host_terminal::TakeSignals();
  if (signals.end) Break(true);
  if (signals.interrupt) Break(false);
}

void TogglePrinterEcho() {
  if (!printer_echo::Toggle()) display::Bell();  // no printer
}

// Where a key comes while the program steps or waits; each takes some keys as its own.
enum class KeyPlace {
  STEP,        // between two steps of the work: a key of no control is typed ahead
  REPLY,       // a reply is typed: its keys, Ctrl+Break among them, are the line editor's
  HOLD,        // held by Pause: any key but Ctrl+Break and Ctrl+Z goes on
  KEY_PROMPT,  // "Hit any key": any key but Ctrl+Z ends the wait
};

bool ActOnKey(const Key& key, KeyPlace place);

// Pause: the screen up to date, and nothing more happens until a key pressed after it.
// Ctrl+Z stops the run and leaves it held.
void Hold() {
  display::Draw(false);
  while (ActOnKey(keyboard::FreshKey(), KeyPlace::HOLD)) {
  }
}

// The one place where a key acts on the run, wherever the program stands: true when it
// has acted, false when the key is the caller's own (a key of the reply, the key that ends
// a hold or the prompt).
bool ActOnKey(const Key& key, KeyPlace place) {
  switch (key.kind) {
    case KeyKind::SUSPEND:
      Suspend();
      ActOnSignals();
      return true;
    case KeyKind::BREAK:
      if (place == KeyPlace::STEP || place == KeyPlace::HOLD) Break(false);
      return false;
    case KeyKind::PAUSE:
      if (place != KeyPlace::STEP && place != KeyPlace::REPLY) return false;
      Hold();
      return true;
    case KeyKind::PRINT_ECHO:
      if (place != KeyPlace::STEP && place != KeyPlace::REPLY) return false;
      TogglePrinterEcho();
      return true;
    default:
      if (place != KeyPlace::STEP) return false;
      if (!keyboard::KeepTypedAhead(key)) display::Bell();  // the keyboard buffer is full
      return true;
  }
}

std::size_t CrashRelease(char* buffer, std::size_t size) {
  return display::CrashRelease(buffer, size);
}

void StepHook() { ServiceControlKeys(); }
// Before a long wait (the command interpreter): the terminal up to date. Pages are written
// only when a screen is cleared, so a reader of standard output that has gone is asked for
// here, and the run ends before the interpreter writes anything.
void BlockingHook() {
  display::Draw(false);
  if (host_terminal::OutputReaderGone()) ServiceControlKeys();
}

void CheckRange(int value, int low, int high) {
  if (value < low || value > high) throw PlatformFailure{ILLEGAL_FUNCTION_CALL};
}
}  // namespace

void console_detail::ServiceControlKeysSlow() {
  controlPending = 0;
  if (State().breaking || !State().started) return;
  ActOnSignals();
  if (host_terminal::TakeFrameDue()) display::FrameDue();
  Key key;
  while (keyboard::TakeArrived(key)) ActOnKey(key, KeyPlace::STEP);
}

void SetBreakAction(BreakAction action) { State().breakAction = action; }

void StartConsole() {
  Lifecycle& lifecycle = State();
  if (lifecycle.started) return;
  host_terminal::KeepStandardFilesOpen();
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  const bool onTerminal = host_terminal::OutputIsTerminal() && !dumb;
  const bool keyboardThere = host_terminal::InputIsTerminal();
  // Raw keys only when the terminal is ours alone. With standard output a pipe or a file
  // (`tirloska | less`), another program on the pipe may set the terminal's modes: they are
  // left as they are, a reply is a line typed there (echoed by the terminal), and Ctrl+C
  // comes as SIGINT.
  const bool rawInput = keyboardThere && host_terminal::OutputIsTerminal();
  // A keyboard on a terminal means someone is there to read a question in page mode too.
  // The locale's encoding, read once: what typed bytes are, how host names and the screen's
  // cells are written.
  const HostEncoding encoding = HostEncoding::User();
  display::Start(onTerminal, ColorModeFor(std::getenv("COLORTERM"), std::getenv("NO_COLOR")),
                 keyboardThere, encoding);
  keyboard::Start(rawInput, LocaleCharset(encoding), ActOnSignals);
  host_terminal::Take(rawInput, onTerminal ? CrashRelease : nullptr,
                      console_detail::controlPending);
  lifecycle.started = true;
  // Nobody reads standard output any more: the run ends at its first step.
  host_terminal::OutputReaderGone();
  SetStepHook(StepHook);
  SetBlockingHook(BlockingHook);
}

void ClearScreen() {
  Guarded([&] {
    display::Clear();
    display::Changed();
  });
}

void SetColors(int foreground, int background) {
  Guarded([&] {
    CheckRange(foreground, 0, 31);
    CheckRange(background, 0, 15);
    display::Screen().SetColors(foreground, background);
  });
}

void MoveCursor(int row, int column) {
  Guarded([&] {
    CheckRange(row, 1, ScreenModel::ROWS);
    CheckRange(column, 1, ScreenModel::COLUMNS);
    display::Screen().MoveCursor(row, column);
    display::Changed();
  });
}

void PrintText(const Text& text) {
  Guarded([&] {
    display::Write(text.Bytes());
    display::Changed();
  });
}

void PrintName(const Text& lead, const Text& name) {
  Guarded([&] {
    display::Write(lead.Bytes());
    display::WriteName(name.Bytes());
    display::Changed();
  });
}

void PrintLine(const Text& text) {
  Guarded([&] {
    display::Write(text.Bytes());
    display::LineEnd();
    display::Changed();
  });
}

Text ReadReply() {
  return Guarded(Text(), [&] {
    ReplyReader reader(display::Screen());
    bool asked = false;  // the question has been shown since the last prompt
    for (;;) {
      if (!keyboard::KeyWaiting()) {
        // The line as it stands, before waiting.
        if (asked) {
          display::Draw(true);
        } else {
          display::ShowQuestion();
          asked = true;
        }
      }
      const Key key = keyboard::NextReplyKey();
      if (ActOnKey(key, KeyPlace::REPLY)) continue;
      const ReplyReader::Outcome outcome = reader.Feed(key);
      if (reader.TakeBell()) display::Bell();
      if (outcome == ReplyReader::Outcome::BROKEN) Break(false);
      if (outcome == ReplyReader::Outcome::REDO) {
        printer_echo::Echo(std::string(REPLY_PROMPT) + reader.Entered(), true);
        printer_echo::Echo("", true);
        printer_echo::Echo(REDO_MESSAGE, true);
        asked = false;
      }
      if (outcome == ReplyReader::Outcome::DONE) {
        printer_echo::Echo(std::string(REPLY_PROMPT) + reader.Entered(), true);
        display::ReplyEnded();
        display::Draw(false);
        return Text(reader.Value());
      }
    }
  });
}

void ShowBreakMark() {
  State().breaking = true;
  display::Write(BREAK_MARK);
}

bool ConsoleIsInteractive() {
  return host_terminal::InputIsTerminal() && host_terminal::OutputIsTerminal();
}

void PrintReport(const Text& text) { display::Report(text.Bytes()); }

void HitAnyKey() {
  Lifecycle& lifecycle = State();
  if (!lifecycle.started || !keyboard::RawInput() || !ConsoleIsInteractive()) return;
  lifecycle.breaking = true;
  ScreenModel& screen = display::Screen();
  screen.LineEnd();
  screen.Write(KEY_PROMPT);
  keyboard::DropEverything();
  display::Draw(false);
  // Ctrl+Z stops the run here too; after `fg` the prompt, redrawn, waits on.
  while (ActOnKey(keyboard::AwaitAnyKey(), KeyPlace::KEY_PROMPT)) {
  }
  keyboard::SwallowRestOfKey();
  screen.LineEnd();
}

void FinishConsole() {
  Lifecycle& lifecycle = State();
  if (!lifecycle.started || lifecycle.finished) return;
  lifecycle.finished = true;
  lifecycle.breaking = true;
  display::Finish();
  host_terminal::Release();
  SetStepHook(nullptr);
  SetBlockingHook(nullptr);
}
