#include "platform/console/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
constexpr unsigned VGA[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                              0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                              0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// DOS numbers colours blue-green-red from bit 0, ANSI red-green-blue: bits 0 and 2 swap.
int AnsiOf(int dos) { return (dos & 2) | ((dos & 1) << 2) | ((dos & 4) >> 2); }

void AppendNumber(std::string& out, int value) {
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%d", value);
  out.append(digits, static_cast<std::size_t>(length));
}

void AppendRgb(std::string& out, int which, unsigned rgb) {
  out += which == 38 ? "38;2;" : "48;2;";
  AppendNumber(out, static_cast<int>(rgb >> 16));
  out += ';';
  AppendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>(rgb & 0xFF));
}

constexpr char HIDE_CURSOR[] = "\x1b[?25l";
constexpr char SHOW_CURSOR[] = "\x1b[?25h";
}  // namespace

ColorMode ColorModeFor(const char* colorTerm, const char* noColor) {
  if (noColor != nullptr && noColor[0] != '\0') return ColorMode::NONE;
  if (colorTerm != nullptr &&
      (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0)) {
    return ColorMode::TRUECOLOR;
  }
  return ColorMode::PALETTE16;
}

std::string ColorParameters(ColorMode mode, int foreground, int background) {
  std::string out;
  const int fg = foreground & 15;
  const int bg = background & 7;  // background 8-15 shows as 0-7
  if (mode == ColorMode::TRUECOLOR) {
    AppendRgb(out, 38, VGA[fg]);
    out += ';';
    AppendRgb(out, 48, VGA[bg]);
  } else {
    AppendNumber(out, fg < 8 ? 30 + AnsiOf(fg) : 90 + AnsiOf(fg - 8));
    out += ';';
    AppendNumber(out, 40 + AnsiOf(bg));
  }
  out += foreground >= 16 ? ";5" : ";25";  // foreground 16-31 blinks
  return out;
}

Renderer::Renderer(ColorMode mode, TerminalText text) : mode_(mode), text_(std::move(text)) {
  out_.reserve(64 * 1024);
}

void Renderer::SetTerminalSize(int rows, int columns) {
  terminalColumns_ = std::max(columns, 1);
  visibleRows_ = std::clamp(rows, 1, ScreenModel::ROWS);
  visibleColumns_ = std::clamp(columns, 1, ScreenModel::COLUMNS);
  started_ = false;  // what a resized terminal shows is not known: the next frame is whole
}

void Renderer::MoveTo(int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out_ += "\x1b[";
  AppendNumber(out_, row);
  out_ += ';';
  AppendNumber(out_, column);
  out_ += 'H';
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Renderer::Colors(const ModelCell& cell) {
  if (mode_ == ColorMode::NONE) return;
  if (cell.foreground == colorsForeground_ && (cell.background & 7) == colorsBackground_) return;
  out_ += "\x1b[";
  out_ += ColorParameters(mode_, cell.foreground, cell.background);
  out_ += 'm';
  colorsForeground_ = cell.foreground;
  colorsBackground_ = cell.background & 7;
}

const std::string& Renderer::Frame(const ScreenModel& screen, bool cursorVisible) {
  out_.clear();
  if (!started_) {
    // The first frame knows nothing of the terminal: it clears it and draws every cell.
    out_ += HIDE_CURSOR;
    out_ += "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
    cursorShown_ = false;
    cursorRow_ = 1;
    cursorColumn_ = 1;
    for (ModelCell& cell : shown_) cell.character = 0xFFFFFFFF;  // no cell holds that
    started_ = true;
  }
  if (cursorShown_) {
    out_ += HIDE_CURSOR;  // no flicker of a moving cursor while cells change
    cursorShown_ = false;
  }
  for (int row = 1; row <= visibleRows_; ++row) {
    const std::size_t base = static_cast<std::size_t>((row - 1) * ScreenModel::COLUMNS);
    if (std::memcmp(&shown_[base], &screen.At(row, 1),
                    sizeof(ModelCell) * static_cast<std::size_t>(visibleColumns_)) == 0) {
      continue;
    }
    for (int column = 1; column <= visibleColumns_; ++column) {
      const ModelCell& cell = screen.At(row, column);
      ModelCell& shown = shown_[base + static_cast<std::size_t>(column - 1)];
      if (cell == shown) continue;
      shown = cell;
      // The right half of a wide character: its left half, written with it, covers it.
      if (cell.width == 0) continue;
      MoveTo(row, column);
      Colors(cell);
      if (cell.width == 2 && column == visibleColumns_) {
        out_ += ' ';  // half a character cut by the edge: the half that shows is blank
      } else {
        text_.AppendCell(cell, out_);
      }
      if (cell.width == 2 || cell.marks[0] != 0) {
        cursorRow_ = 0;  // where the terminal's cursor went is its own table's say
      } else if (column < terminalColumns_) {
        // With autowrap off the terminal's cursor stays on its last column after writing
        // there.
        ++cursorColumn_;
      }
    }
  }
  // A cursor outside the part that shows stays hidden rather than stand on another cell.
  if (cursorVisible && screen.Row() <= visibleRows_ && screen.Column() <= visibleColumns_) {
    MoveTo(screen.Row(), screen.Column());
    out_ += SHOW_CURSOR;
    cursorShown_ = true;
  }
  drawnGeneration_ = screen.Generation();
  // A frame that only hid and showed the cursor again changes nothing that shows.
  if (out_ == std::string(HIDE_CURSOR) + SHOW_CURSOR) out_.clear();
  return out_;
}

std::size_t Renderer::ReleaseInto(const ScreenModel& screen, char* buffer, std::size_t size) const {
  std::size_t length = 0;
  const auto put = [&](const char* text) {
    while (*text != 0 && length < size) buffer[length++] = *text++;
  };
  const auto number = [&](int value) {
    char digits[4];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && count < 3);
    while (count > 0 && length < size) buffer[length++] = digits[--count];
  };
  put("\x1b[0m\x1b[");
  number(ShownRow(screen.Row()));
  put(";");
  number(ShownColumn(screen.Column()));
  put("H\x1b[?7h");
  put(SHOW_CURSOR);
  if (screen.Column() > 1 || screen.PastEnd()) put("\r\n");
  return length;
}

std::string Renderer::Release(const ScreenModel& screen) const {
  char buffer[RELEASE_SIZE];
  return std::string(buffer, ReleaseInto(screen, buffer, sizeof buffer));
}
