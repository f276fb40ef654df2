#pragma once
// Draws the screen model on an ANSI terminal: only the cells that changed since the last
// frame, each frame one string for one write. The 80x25 screen takes the terminal's top-left
// corner; a smaller terminal gets only the cells that fit in it. Every cell is placed by
// the renderer itself and autowrap is off while drawing, so nothing depends on how a
// terminal wraps or clips. Cells are written in the locale's encoding (terminal_text.h); a
// wide character cut by the edge of a smaller terminal shows as a blank, and after a wide
// character or one with marks the next cell is placed anew, so that a terminal that gives
// it other cells than we do misplaces nothing after it.

#include <array>
#include <cstdint>
#include <string>

#include "platform/console/screen_model.h"
#include "platform/console/terminal_text.h"

enum class ColorMode {
  PALETTE16,  // the terminal's sixteen colours
  TRUECOLOR,  // the exact VGA palette as 24-bit colour
  NONE,       // NO_COLOR: positions only
};

// COLORTERM and NO_COLOR as the environment gives them (null when unset); an empty NO_COLOR
// counts as unset.
ColorMode ColorModeFor(const char* colorTerm, const char* noColor);

class Renderer {
 public:
  Renderer(ColorMode mode, TerminalText text);

  // The terminal's size; the next frame redraws the visible part whole.
  void SetTerminalSize(int rows, int columns);
  // What the terminal shows is no longer known (another program has had it): the next
  // frame takes it over again and redraws the visible part whole.
  void Forget() { started_ = false; }
  // The bytes that bring the terminal up to the model; empty when nothing changed. The
  // first frame also takes the terminal over (cursor hidden, autowrap off, cleared). A
  // visible cursor outside the part that shows stays hidden.
  const std::string& Frame(const ScreenModel& screen, bool cursorVisible);
  // The terminal given back after the last frame: default colours, autowrap on, visible
  // cursor where output stopped, and on a fresh line so that a shell prompt follows it.
  std::string Release(const ScreenModel& screen) const;
  // The same into a buffer, without allocating (a dying signal's handler sends it); the
  // length written, at most `size`. RELEASE_SIZE always holds it.
  static constexpr std::size_t RELEASE_SIZE = 64;
  std::size_t ReleaseInto(const ScreenModel& screen, char* buffer, std::size_t size) const;
  // Where the cursor is left when the terminal is given back: the model's (row, column)
  // when it shows, else the nearest cell that does.
  int ShownRow(int row) const { return row < visibleRows_ ? row : visibleRows_; }
  int ShownColumn(int column) const { return column < visibleColumns_ ? column : visibleColumns_; }
  // The model generation of the last frame.
  std::uint64_t DrawnGeneration() const { return drawnGeneration_; }

 private:
  void MoveTo(int row, int column);
  void Colors(const ModelCell& cell);

  ColorMode mode_;
  TerminalText text_;
  bool started_ = false;
  int terminalColumns_ = ScreenModel::COLUMNS;
  // The part of the screen that shows: at most 25 rows and 80 columns.
  int visibleRows_ = ScreenModel::ROWS;
  int visibleColumns_ = ScreenModel::COLUMNS;
  std::array<ModelCell, ScreenModel::ROWS * ScreenModel::COLUMNS> shown_{};
  std::string out_;
  int cursorRow_ = 0;  // where the terminal's cursor is; 0 when not known
  int cursorColumn_ = 0;
  bool cursorShown_ = true;
  int colorsForeground_ = -1;  // the colours in force on the terminal; -1 unknown
  int colorsBackground_ = -1;
  std::uint64_t drawnGeneration_ = 0;
};

// The SGR parameters of a DOS colour pair (colours, then blink on or off), without the
// ESC [ and the m.
std::string ColorParameters(ColorMode mode, int foreground, int background);
