#pragma once
// The console's state, all of it in one object: what the console has taken, the display,
// the keyboard, printer echo and the terminal. Each part is kept by its own file
// (console.cpp, display.cpp, keyboard.cpp, printer_echo.cpp, host_terminal.cpp), which alone
// reads and writes it; this header says what there is.
//
// Not here, since a signal handler can safely reach nothing but a flag it can set at once:
// the flags the handlers raise (volatile sig_atomic_t) and what they read, set before
// they can run, stay at file scope in the signal part of host_terminal.cpp; the flag that
// the steps test (console_detail::controlPending) in console.cpp.

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console/key_decoder.h"
#include "platform/console/lp_printer.h"
#include "platform/console/name_glyphs.h"
#include "platform/console/renderer.h"
#include "platform/console/screen_model.h"
#include "platform/console/terminal_text.h"
#include "platform/host_text.h"

struct ConsoleState {
  // How far the console is in its run: taken, being ended, given back; and what a break
  // does to the run (console.cpp).
  struct Lifecycle {
    bool started = false;
    bool finished = false;
    bool breaking = false;  // the run is being ended; control keys no longer act
    BreakAction breakAction = nullptr;
  };

  // The screen model and how it is shown (display.cpp).
  struct Display {
    // Output is drawn at most this often; a wait for a key and the end draw at once.
    static constexpr std::int64_t FRAME_INTERVAL_MS = 33;

    ScreenModel screen;
    // How cells are written and names become glyphs: the locale's encoding, set at the start.
    TerminalText text = TerminalText(HostEncoding::OfLocale("C"));
    NameGlyphs names = NameGlyphs(HostEncoding::OfLocale("C"));
    std::optional<Renderer> renderer;  // set when the screen is drawn on a terminal
    bool started = false;
    bool finished = false;
    bool questionsShown = false;
    bool cursorVisible = false;  // in the last frame
    std::int64_t lastFrameMs = -FRAME_INTERVAL_MS;
    bool frameTimerArmed = false;   // a held-back frame will be drawn when the timer runs out
    std::uint32_t heldChanges = 0;  // changes since, for the look at the clock now and then
    // Page mode: what of the current page has gone out already (the page so far before a
    // reply, and as a reply ends), the scrolls of the screen when it did, and the model
    // generation whose page was written whole.
    std::string pageWritten;
    std::uint64_t pageScrolls = 0;
    std::optional<std::uint64_t> pageOutGeneration;
  };

  // The keys: decoded, typed ahead, and the line input of a redirected standard input
  // (keyboard.cpp).
  struct Keyboard {
    bool raw = false;
    KeyDecoder decoder;
    void (*betweenReads)() = nullptr;
    std::deque<Key> arrived;    // decoded, not yet taken
    std::deque<Key> typeAhead;  // taken during the work, kept for the next reply
    std::vector<Key> decoded;   // the decoder's output, moved to `arrived` at once
    bool inputEnded = false;
    std::string pendingLine;    // line input: bytes read but not yet a whole line
    bool droppingLine = false;  // line input: the rest of an overlong line is being dropped
    std::string lineRead;       // line input: the last read, its storage kept
    bool promptEnded = false;   // "Hit any key": its wait ended with the end of input
  };

  // Printer echo (printer_echo.cpp).
  struct Echo {
    bool on = false;
    LpPrinter printer;
    std::string line;  // the printed line so far, as written
  };

  // The terminal, as far as no signal handler reads it (host_terminal.cpp).
  struct Terminal {
    bool taken = false;
    bool timerMade = false;
    timer_t frameTimer{};
    int wakeReader = -1;         // the end of the wake pipe that a wait for a key polls
    bool outputGone = false;     // standard output's reader has gone: nothing more is written
    bool outputStalled = false;  // the last write was given up on: the next are only tried
    int savedOwner = 0;          // of standard input, given back with its file flags
  };

  Lifecycle lifecycle;
  Display display;
  Keyboard keyboard;
  Echo echo;
  Terminal terminal;
};

// The one console of the process, made at its first use (at the latest when the program
// says what a break does, before its exit handlers are set, so it outlives them).
inline ConsoleState& TheConsole() {
  static ConsoleState console;
  return console;
}
