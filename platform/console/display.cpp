// How the PC screen is bridged to a Linux terminal: the model is drawn when a key is
// awaited, before a long wait, at the end, and otherwise at most every FRAME_INTERVAL_MS;
// a frame held back by that interval is brought by a one-shot timer, so a quiet stretch
// never leaves the terminal behind. Without a terminal the screen goes out as pages: one
// for each non-blank screen cleared and one for the last screen, blank or not, so that the
// output always ends with the screen the run ended on.

#include "platform/console/display.h"

#include <cstdint>
#include <optional>
#include <string>

#include "platform/console/clock.h"
#include "platform/console/console_state.h"
#include "platform/console/host_terminal.h"
#include "platform/console/name_glyphs.h"
#include "platform/console/page_writer.h"
#include "platform/console/printer_echo.h"

namespace display {
namespace {
using Display = ConsoleState::Display;
constexpr std::int64_t FRAME_INTERVAL_MS = Display::FRAME_INTERVAL_MS;
// While a held-back frame waits for its timer, the clock is read at every this many changes
// of the screen, not at each: a pass changes it several times for every file.
constexpr std::uint32_t HELD_CHANGES_PER_LOOK = 64;

Display& State() { return TheConsole().display; }

// Writes what of `page` has not gone out yet (PageRest), and keeps it as what has. Rows
// that scrolled off the screen since went out as they were; the rest is what is compared.
void WritePageText(const std::string& page) {
  Display& display = State();
  std::string_view written = display.pageWritten;
  std::string out;
  for (std::uint64_t scrolled = display.screen.Scrolls() - display.pageScrolls;
       scrolled > 0 && !written.empty(); --scrolled) {
    const std::size_t end = written.find('\n');
    if (end == std::string_view::npos) {
      out.push_back('\n');  // the unfinished row has scrolled off too: what follows starts a line
      written = {};
    } else {
      written.remove_prefix(end + 1);
    }
  }
  out += PageRest(written, page);
  host_terminal::WriteOut(out);
  display.pageWritten = page;
  display.pageScrolls = display.screen.Scrolls();
}

void WritePage() {
  Display& display = State();
  WritePageText(PageText(display.screen, display.text));
  display.pageWritten.clear();
  display.pageOutGeneration = display.screen.Generation();
}
}  // namespace

void Start(bool onTerminal, ColorMode mode, bool questionsShown, const HostEncoding& encoding) {
  Display& display = State();
  if (display.started) return;
  display.text = TerminalText(encoding);
  display.names = NameGlyphs(encoding);
  if (onTerminal) {
    display.renderer.emplace(mode, display.text);
    int rows = ScreenModel::ROWS;
    int columns = ScreenModel::COLUMNS;
    if (host_terminal::TerminalSize(rows, columns))
      display.renderer->SetTerminalSize(rows, columns);
  }
  display.questionsShown = questionsShown;
  display.started = true;
}

ScreenModel& Screen() { return State().screen; }
const TerminalText& Text() { return State().text; }

void Write(std::string_view bytes) {
  State().screen.Write(bytes);
  printer_echo::Echo(bytes, false);
}

void WriteName(std::string_view name) {
  Display& display = State();
  if (PlainAscii(name)) {
    // One cell a byte, the same in code page 437.
    display.screen.Write(name);
    printer_echo::Echo(name, false);
    return;
  }
  const std::vector<Glyph>& glyphs = display.names.Of(name);
  display.screen.WriteGlyphs(glyphs);
  printer_echo::EchoGlyphs(glyphs);
}

void LineEnd() {
  State().screen.LineEnd();
  printer_echo::Echo("", true);
}

void Clear() {
  Display& display = State();
  if (display.started && !display.renderer && !display.screen.Blank()) WritePage();
  display.screen.Clear();
}

void Draw(bool cursorVisible) {
  Display& display = State();
  if (!display.renderer) return;
  const std::string& frame = display.renderer->Frame(display.screen, cursorVisible);
  // A frame that did not go out whole leaves the terminal unknown: the next is whole.
  if (!frame.empty() && !host_terminal::WriteOut(frame)) display.renderer->Forget();
  display.cursorVisible = cursorVisible;
  display.lastFrameMs = console_clock::NowMs();
}

void Changed() {
  Display& display = State();
  if (!display.renderer || display.screen.Generation() == display.renderer->DrawnGeneration()) {
    return;
  }
  // The armed timer brings the held-back frame: till then the clock is read only at every
  // HELD_CHANGES_PER_LOOK-th change, which also draws the frame should no timer come.
  if (display.frameTimerArmed && ++display.heldChanges % HELD_CHANGES_PER_LOOK != 0) return;
  const std::int64_t since = console_clock::NowMs() - display.lastFrameMs;
  if (since >= FRAME_INTERVAL_MS) {
    Draw(false);
    return;
  }
  // Too soon for a frame: the timer brings it when the interval is over, even if the
  // program says nothing more for a while.
  if (!display.frameTimerArmed) {
    display.frameTimerArmed = true;
    host_terminal::ArmFrameTimer(static_cast<int>(FRAME_INTERVAL_MS - since) + 1);
  }
}

void FrameDue() {
  State().frameTimerArmed = false;
  Changed();
}

void Resized() {
  Display& display = State();
  int rows = 0;
  int columns = 0;
  if (!display.renderer || display.finished || !host_terminal::TerminalSize(rows, columns)) return;
  display.renderer->SetTerminalSize(rows, columns);
  Draw(display.cursorVisible);
}

void GiveBack() {
  Display& display = State();
  if (!display.renderer || display.finished) return;
  const bool cursorVisible = display.cursorVisible;
  Draw(false);
  host_terminal::WriteOut(display.renderer->Release(display.screen));
  display.cursorVisible = cursorVisible;
}

void TakeBack() {
  Display& display = State();
  if (!display.renderer || display.finished) return;
  int rows = 0;
  int columns = 0;
  // The size may have changed while we were stopped, unseen.
  if (host_terminal::TerminalSize(rows, columns)) display.renderer->SetTerminalSize(rows, columns);
  display.renderer->Forget();
  Draw(display.cursorVisible);
}

void ShowQuestion() {
  Display& display = State();
  if (display.renderer) {
    Draw(true);
    return;
  }
  if (!display.started || !display.questionsShown) return;
  // The blanks up to the cursor too, so that what is typed stands where the model has it.
  std::string soFar = PageSoFar(display.screen, display.text);
  const ScreenModel& screen = display.screen;
  const int end = screen.PastEnd() ? ScreenModel::COLUMNS : screen.Column() - 1;
  int blank = end;
  while (blank > 0 && screen.At(screen.Row(), blank).Blank()) --blank;
  soFar.append(static_cast<std::size_t>(end - blank), ' ');
  WritePageText(soFar);
}

void ReplyEnded() {
  Display& display = State();
  if (display.renderer || !display.started || !display.questionsShown) return;
  WritePageText(PageSoFar(display.screen, display.text));
}

void Report(std::string_view text) {
  Display& display = State();
  if (!display.started) return;
  if (!display.renderer) {
    // Page mode: the page that the report ends, then the report itself. A report before
    // anything was shown (a start-up refusal) ends no page: it comes alone.
    if (display.screen.Blank() && display.pageWritten.empty()) {
      display.pageOutGeneration = display.screen.Generation();
    } else {
      WritePage();
    }
    std::string out;
    for (char byte : text) {
      if (byte == '\n') {
        out += '\n';
      } else {
        display.text.AppendCp437(std::string_view(&byte, 1), out);
      }
    }
    host_terminal::WriteOut(out);
    return;
  }
  for (;;) {
    const std::size_t end = text.find('\n');
    display.screen.Write(text.substr(0, end));
    if (end == std::string_view::npos) break;
    display.screen.LineEnd();
    text.remove_prefix(end + 1);
  }
  Draw(false);
}

void Bell() {
  if (State().started && host_terminal::OutputIsTerminal()) host_terminal::WriteOut("\a");
}

void Finish() {
  Display& display = State();
  if (!display.started || display.finished) return;
  printer_echo::Stop();
  if (display.renderer) {
    Draw(false);
    host_terminal::WriteOut(display.renderer->Release(display.screen));
  } else if (display.pageOutGeneration != display.screen.Generation()) {
    WritePage();
  }
  display.finished = true;
}

std::size_t CrashRelease(char* buffer, std::size_t size) {
  const Display& display = State();
  if (!display.renderer) return 0;
  return display.renderer->ReleaseInto(display.screen, buffer, size);
}

}  // namespace display
