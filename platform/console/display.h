#pragma once
// The display: the 80x25 screen model that the program's output changes, shown either on
// the terminal (drawn by the renderer at a bounded frame rate) or as plain pages on
// standard output. Printer echo is one of its outputs: what is written goes to the printer
// too while echo is on.

#include <cstddef>
#include <string_view>

#include "platform/console/renderer.h"
#include "platform/console/screen_model.h"
#include "platform/console/terminal_text.h"
#include "platform/host_text.h"

namespace display {

// Draws on the terminal with `mode` when `onTerminal`, else writes pages, in the locale's
// `encoding` either way. `questionsShown`: in page mode, the page so far goes out before a
// reply is read (the keyboard is a terminal, so someone is there to see the question).
void Start(bool onTerminal, ColorMode mode, bool questionsShown, const HostEncoding& encoding);

// The model, for the line editor, which lays out its own line on it.
ScreenModel& Screen();
// How cells are written out (for printer echo).
const TerminalText& Text();

// Writing text, line ends and clearing, with printer echo.
void Write(std::string_view bytes);
// A host name as the characters it names (name_glyphs.h), laid out by the cells they take.
void WriteName(std::string_view name);
void LineEnd();
void Clear();
// Tells the display that the model changed: a frame follows when the last one is old
// enough, else when the frame timer runs out.
void Changed();
// The frame timer ran out.
void FrameDue();
// The terminal has a new size: the screen is redrawn whole at once.
void Resized();
// Job control: before a stop the terminal is brought up to the model and given back as at
// an end (colours, autowrap, a visible cursor where output stopped); after it the terminal
// is taken again and the screen redrawn whole, with the cursor as it was.
void GiveBack();
void TakeBack();

// Brings the terminal up to the model now, with the cursor shown or hidden.
void Draw(bool cursorVisible);
// Before a reply is read: the terminal up to date, or in page mode (when questions are
// shown) the page so far.
void ShowQuestion();
// In page mode (when questions are shown), a reply's line has just ended: the page so far
// goes out with the line as typed and its end, where the user pressed Enter. The terminal's
// own echo of the line went to the terminal, not to standard output.
void ReplyEnded();
// The failure report: at the cursor on the screen; in page mode after the page so far,
// straight to standard output. "\n" is a line end.
void Report(std::string_view text);
// The bell, on a terminal only (dumb ones included); never into a page.
void Bell();

// The last frame and the terminal's colours, autowrap and cursor given back, or the last
// page. Idempotent.
void Finish();
// What Finish would send to a terminal, built without allocating: for a dying signal.
std::size_t CrashRelease(char* buffer, std::size_t size);

}  // namespace display
