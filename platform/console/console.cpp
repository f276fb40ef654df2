// The console operations: the screen model changed by the program's output, drawn on the
// terminal or written out as pages, and the keyboard read through the key decoder.
//
// How the PC console is bridged to a Linux terminal:
// - The model is drawn when a key is awaited, before a long wait (the blocking hook), at the
//   end, and otherwise at most every FRAME_INTERVAL_MS; a frame held back by that interval
//   is brought by a one-shot timer, so a quiet stretch never leaves the terminal behind.
// - Control keys act between steps: the terminal's SIGIO, the end signals and the frame
//   timer raise console_detail::controlPending, which every step tests.
// - Keys typed while the program works are kept for the next reply, up to the fifteen keys
//   of the PC's keyboard buffer; one more rings the bell and is lost.
// - Page mode: a page for each non-blank screen cleared and one for the last screen, blank
//   or not, so that the output always ends with the screen the run ended on. The failure
//   report goes straight to standard output, ahead of the page it was written on.

#include "platform/console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/host_terminal.h"
#include "platform/console/key_decoder.h"
#include "platform/console/line_editor.h"
#include "platform/console/page_writer.h"
#include "platform/console/renderer.h"
#include "platform/console/screen_model.h"
#include "platform/failure.h"
#include "platform/process.h"

namespace console_detail {
volatile std::sig_atomic_t controlPending = 0;
}

namespace {
// Output is drawn at most this often; a wait for a key and the end draw at once.
constexpr std::int64_t FRAME_INTERVAL_MS = 33;
// How long the bytes of one key may be apart: an ESC with nothing after it is Esc.
constexpr int ESCAPE_WAIT_MS = 50;
// Keys kept for the next reply while the program works, as the PC's keyboard buffer.
constexpr std::size_t TYPE_AHEAD_KEYS = 15;
// Before "Hit any key": lets a key still being pressed go by.
constexpr std::chrono::milliseconds KEY_PROMPT_WAIT{50};
constexpr char BREAK_MARK[] = "*Break*";
constexpr char KEY_PROMPT[] = "Hit any key to return to system";

struct Console {
  ScreenModel screen;
  std::optional<Renderer> renderer;  // set when the screen is drawn on a terminal
  bool started = false;
  bool finished = false;
  bool rawInput = false;  // standard input is the terminal: keys, not lines
  bool breaking = false;  // the run is being ended; control keys no longer act
  std::int64_t lastFrameMs = -FRAME_INTERVAL_MS;
  bool frameTimerArmed = false;  // a held-back frame will be drawn when the timer runs out
  KeyDecoder decoder;
  std::vector<Key> decoded;
  std::deque<Key> typeAhead;
  bool inputEnded = false;
  std::string pendingInput;  // line input: bytes read but not yet taken as a line
  host_terminal::Printer printer;
  bool printerEcho = false;
  std::string printerLine;
};

Console& State() {
  static Console console;
  return console;
}

void Draw(bool cursorVisible) {
  Console& console = State();
  if (!console.renderer) return;
  const std::string& frame = console.renderer->Frame(console.screen, cursorVisible);
  if (!frame.empty()) host_terminal::WriteOut(frame);
  console.lastFrameMs = host_terminal::NowMs();
}

// After a change: a frame when the last one is old enough; nothing at all when the model
// is as drawn.
void AfterChange() {
  Console& console = State();
  if (!console.renderer || console.screen.Generation() == console.renderer->DrawnGeneration()) {
    return;
  }
  const std::int64_t since = host_terminal::NowMs() - console.lastFrameMs;
  if (since >= FRAME_INTERVAL_MS) {
    Draw(false);
    return;
  }
  // Too soon for a frame: the timer brings it when the interval is over, even if the
  // program says nothing more for a while.
  if (!console.frameTimerArmed) {
    console.frameTimerArmed = true;
    host_terminal::ArmFrameTimer(static_cast<int>(FRAME_INTERVAL_MS - since) + 1);
  }
}

// The bell goes to a terminal only, dumb ones included; never into a page.
void Bell() {
  if (State().started && host_terminal::OutputIsTerminal()) host_terminal::WriteOut("\a");
}

void WritePage() {
  if (State().started) host_terminal::WriteOut(PageText(State().screen));
}

// Printer echo: every printed line goes to the printer while the echo is on.
void Echo(std::string_view bytes, bool lineEnd) {
  Console& console = State();
  if (!console.printerEcho) return;
  console.printerLine.append(bytes);
  if (!lineEnd) return;
  console.printer.Send(Cp437ToUtf8(console.printerLine) + "\n");
  console.printerLine.clear();
  if (!console.printer.IsOpen()) console.printerEcho = false;
}

void TogglePrinterEcho() {
  Console& console = State();
  if (console.printerEcho) {
    if (!console.printerLine.empty()) Echo("", true);
    console.printer.Close();
    console.printerEcho = false;
    return;
  }
  console.printerEcho = console.printer.Open();
  if (!console.printerEcho) Bell();  // no printer
}

// Signals that end the run, acted on wherever the program stands.
void ActOnSignals() {
  if (State().breaking) return;
  const host_terminal::Signals signals = host_terminal::TakeSignals();
  if (signals.end) BreakRun(true);
  if (signals.interrupt) BreakRun(false);
}

// Reads what the keyboard has sent into decoded keys, waiting up to `timeoutMs` for it. An
// escape sequence cut short waits ESCAPE_WAIT_MS for its rest when `completeSequences`, and
// is then taken as it stands (an ESC alone is Esc); otherwise it stays for the next read.
void ReadKeys(int timeoutMs, bool completeSequences) {
  Console& console = State();
  bool ended = false;
  if (console.decoder.Pending()) timeoutMs = completeSequences ? ESCAPE_WAIT_MS : 0;
  const std::string bytes = host_terminal::ReadInput(timeoutMs, ended);
  if (ended) console.inputEnded = true;
  console.decoder.Feed(bytes, console.decoded);
  while (completeSequences && console.decoder.Pending() && !console.inputEnded) {
    const std::string more = host_terminal::ReadInput(ESCAPE_WAIT_MS, ended);
    if (ended) console.inputEnded = true;
    if (more.empty()) {
      console.decoder.Flush(console.decoded);
      break;
    }
    console.decoder.Feed(more, console.decoded);
  }
  if (console.inputEnded) console.decoder.Flush(console.decoded);
}

// Line input: the next line of standard input, its characters as typed keys, then Enter.
// At the end of input: Enter alone.
void ReadLineKeys() {
  Console& console = State();
  std::size_t end = console.pendingInput.find('\n');
  while (end == std::string::npos && !console.inputEnded) {
    bool ended = false;
    const std::string bytes = host_terminal::ReadInput(-1, ended);
    ActOnSignals();
    if (ended) console.inputEnded = true;
    console.pendingInput += bytes;
    end = console.pendingInput.find('\n');
  }
  std::string line = console.pendingInput.substr(0, end);
  console.pendingInput.erase(0, end == std::string::npos ? std::string::npos : end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  console.decoder.Reset();
  console.decoder.Feed(line, console.decoded);
  console.decoder.Flush(console.decoded);
  console.decoded.push_back(Key{KeyKind::ENTER, 0});
}

// The next key for a reply or a hold: type-ahead first, then the keyboard or the next line.
Key NextKey() {
  Console& console = State();
  while (console.typeAhead.empty()) {
    ActOnSignals();
    if (console.rawInput) {
      if (console.inputEnded) {
        console.typeAhead.push_back(Key{KeyKind::ENTER, 0});
        break;
      }
      ReadKeys(-1, true);
    } else {
      ReadLineKeys();
    }
    console.typeAhead.insert(console.typeAhead.end(), console.decoded.begin(),
                             console.decoded.end());
    console.decoded.clear();
  }
  const Key key = console.typeAhead.front();
  console.typeAhead.pop_front();
  return key;
}

// Pause: the screen up to date, and nothing more happens until another key.
void Hold() {
  Draw(false);
  const Key key = NextKey();
  if (key.kind == KeyKind::BREAK) BreakRun(false);
}

// On a crash: what Renderer::Release would send, built without allocating.
std::size_t CrashRelease(char* buffer, std::size_t size) {
  const ScreenModel& screen = State().screen;
  char out[64];
  std::size_t length = 0;
  const auto put = [&](const char* text) {
    while (*text != 0 && length < sizeof out) out[length++] = *text++;
  };
  const auto number = [&](int value) {
    char digits[4];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && count < 3);
    while (count > 0 && length < sizeof out) out[length++] = digits[--count];
  };
  put("\x1b[0m\x1b[");
  number(screen.Row());
  put(";");
  number(screen.Column());
  put("H\x1b[?7h\x1b[?25h");
  if (screen.Column() > 1 || screen.PastEnd()) put("\r\n");
  length = std::min(length, size);
  std::memcpy(buffer, out, length);
  return length;
}

void StepHook() { ServiceControlKeys(); }
void BlockingHook() { Draw(false); }

void CheckRange(int value, int low, int high) {
  if (value < low || value > high) throw PlatformFailure{ILLEGAL_FUNCTION_CALL};
}
}  // namespace

void console_detail::ServiceControlKeysSlow() {
  Console& console = State();
  controlPending = 0;
  if (console.breaking || !console.started) return;
  ActOnSignals();
  if (host_terminal::TakeFrameDue()) {
    console.frameTimerArmed = false;
    AfterChange();
  }
  if (!console.rawInput) return;
  ReadKeys(0, false);
  std::vector<Key> keys;
  keys.swap(console.decoded);
  for (const Key& key : keys) {
    switch (key.kind) {
      case KeyKind::BREAK:
        BreakRun(false);
      case KeyKind::PAUSE:
        Hold();
        break;
      case KeyKind::PRINT_ECHO:
        TogglePrinterEcho();
        break;
      default:
        if (console.typeAhead.size() < TYPE_AHEAD_KEYS) {
          console.typeAhead.push_back(key);
        } else {
          Bell();  // the keyboard buffer is full
        }
        break;
    }
  }
}

void StartConsole() {
  Console& console = State();
  if (console.started) return;
  host_terminal::KeepStandardFilesOpen();
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  if (host_terminal::OutputIsTerminal() && !dumb) {
    console.renderer.emplace(ColorModeFor(std::getenv("COLORTERM"), std::getenv("NO_COLOR")));
  }
  console.rawInput = host_terminal::InputIsTerminal();
  console.decoder = KeyDecoder(LocaleCharset::FromEnvironment());
  host_terminal::Take(console.rawInput, console.renderer ? CrashRelease : nullptr);
  console.started = true;
  std::atexit(FinishConsole);
  SetStepHook(StepHook);
  SetBlockingHook(BlockingHook);
}

void ClearScreen() {
  Guarded([&] {
    Console& console = State();
    if (!console.renderer && !console.screen.Blank()) WritePage();
    console.screen.Clear();
    AfterChange();
  });
}

void SetColors(int foreground, int background) {
  Guarded([&] {
    CheckRange(foreground, 0, 31);
    CheckRange(background, 0, 15);
    State().screen.SetColors(foreground, background);
  });
}

void MoveCursor(int row, int column) {
  Guarded([&] {
    CheckRange(row, 1, ScreenModel::ROWS);
    CheckRange(column, 1, ScreenModel::COLUMNS);
    State().screen.MoveCursor(row, column);
    AfterChange();
  });
}

void PrintText(const Text& text) {
  Guarded([&] {
    State().screen.Write(text.Bytes());
    Echo(text.Bytes(), false);
    AfterChange();
  });
}

void PrintLine(const Text& text) {
  Guarded([&] {
    State().screen.Write(text.Bytes());
    State().screen.LineEnd();
    Echo(text.Bytes(), true);
    AfterChange();
  });
}

Text ReadReply() {
  return Guarded(Text(), [&] {
    Console& console = State();
    ReplyReader reader(console.screen);
    for (;;) {
      if (console.typeAhead.empty()) Draw(true);  // the line as it stands, before waiting
      const Key key = NextKey();
      if (key.kind == KeyKind::PAUSE) {
        Hold();
        continue;
      }
      if (key.kind == KeyKind::PRINT_ECHO) {
        TogglePrinterEcho();
        continue;
      }
      const ReplyReader::Outcome outcome = reader.Feed(key);
      if (reader.TakeBell()) Bell();
      if (outcome == ReplyReader::Outcome::BROKEN) BreakRun(false);
      if (outcome == ReplyReader::Outcome::REDO) {
        Echo(std::string(REPLY_PROMPT) + reader.Entered(), true);
        Echo("", true);
        Echo(REDO_MESSAGE, true);
      }
      if (outcome == ReplyReader::Outcome::DONE) {
        Echo(std::string(REPLY_PROMPT) + reader.Entered(), true);
        Draw(false);
        return Text(reader.Value());
      }
    }
  });
}

void ShowBreakMark() {
  Console& console = State();
  console.breaking = true;
  console.screen.Write(BREAK_MARK);
  Echo(BREAK_MARK, false);
}

bool ConsoleIsInteractive() {
  return host_terminal::InputIsTerminal() && host_terminal::OutputIsTerminal();
}

void PrintReport(const Text& text) {
  Console& console = State();
  if (!console.renderer) {
    // Page mode: the report goes out as it happens, not with the page.
    if (!console.started) return;
    std::string out;
    for (char byte : text.Bytes()) {
      if (byte == '\n') {
        out += '\n';
      } else {
        out += Cp437Utf8(static_cast<std::uint8_t>(byte));
      }
    }
    host_terminal::WriteOut(out);
    return;
  }
  std::string_view rest = text.Bytes();
  for (;;) {
    const std::size_t end = rest.find('\n');
    console.screen.Write(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    console.screen.LineEnd();
    rest.remove_prefix(end + 1);
  }
  Draw(false);
}

void HitAnyKey() {
  Console& console = State();
  if (!console.started || !console.rawInput || !ConsoleIsInteractive()) return;
  console.breaking = true;
  console.screen.LineEnd();
  console.screen.Write(KEY_PROMPT);
  host_terminal::Sleep(KEY_PROMPT_WAIT);
  // Type-ahead is dropped, so that only a key pressed after the prompt ends the wait.
  host_terminal::DiscardInput();
  console.typeAhead.clear();
  console.decoded.clear();
  console.decoder.Reset();
  Draw(false);
  bool ended = false;
  for (;;) {
    const std::string bytes = host_terminal::ReadInput(-1, ended);
    const host_terminal::Signals signals = host_terminal::TakeSignals();
    if (!bytes.empty() || ended || signals.end || signals.interrupt) break;
  }
  // The rest of a key that sends several bytes is not left for the shell.
  while (!ended && !host_terminal::ReadInput(ESCAPE_WAIT_MS, ended).empty()) {
  }
  console.screen.LineEnd();
}

void FinishConsole() {
  Console& console = State();
  if (!console.started || console.finished) return;
  console.finished = true;
  console.breaking = true;
  if (console.printerEcho) TogglePrinterEcho();
  if (console.renderer) {
    Draw(false);
    host_terminal::WriteOut(console.renderer->Release(console.screen));
  } else {
    WritePage();
  }
  host_terminal::Release();
  SetStepHook(nullptr);
  SetBlockingHook(nullptr);
}
