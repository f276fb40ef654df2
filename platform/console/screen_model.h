#pragma once
// The 80x25 text screen as a plain object: cells, cursor and colours, changed only by the
// writing rules. No input or output happens here.

#include <array>
#include <cstdint>
#include <string_view>

struct ModelCell {
  std::uint8_t byte = ' ';
  std::uint8_t foreground = 7;  // 0-31; 16-31 blink
  std::uint8_t background = 0;  // 0-15; 8-15 show as 0-7
  friend bool operator==(const ModelCell&, const ModelCell&) = default;
};

class ScreenModel {
 public:
  static constexpr int ROWS = 25;
  static constexpr int COLUMNS = 80;
  // Rows 1 to SCROLL_ROWS scroll; the row below them never does.
  static constexpr int SCROLL_ROWS = 24;

  ScreenModel();

  // All rows blank in the current colours, cursor (1, 1).
  void Clear();
  // Arguments are taken as valid; the public operations check their ranges.
  void SetColors(int foreground, int background);
  void MoveCursor(int row, int column);
  // Writing text: a line end first when it does not fit the rest of a row that the cursor
  // is not at the start of, then each byte as PutChar.
  void Write(std::string_view bytes);
  // One character at the cursor; when the cursor waits past the end of a row, a line end
  // comes first.
  void PutChar(std::uint8_t byte);
  // To column 1 of the next row. On the last scrolling row the scrolling rows move up, the
  // new last one blank in the current colours; on the row below them, which never scrolls,
  // the scrolling rows move up likewise and the cursor goes to column 1 of the last
  // scrolling row, as BASIC does with its bottom line.
  void LineEnd();
  // Rows 1 to SCROLL_ROWS up by one, the new bottom row blank in the current colours.
  void ScrollUp();

  // Direct access for the line editor, which lays out its own line.
  void SetCell(int row, int column, std::uint8_t byte);
  void SetCursor(int row, int column, bool pastEnd);

  const ModelCell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * COLUMNS + (column - 1))];
  }
  int Row() const { return row_; }
  int Column() const { return column_; }
  // The cursor waits past the end of its row (a character landed in column 80).
  bool PastEnd() const { return pastEnd_; }
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  // Raised by every change of cells or cursor; a renderer compares it with what it drew.
  std::uint64_t Generation() const { return generation_; }
  // How often the scrolling rows have moved up; the line editor follows its line with it.
  std::uint64_t Scrolls() const { return scrolls_; }
  // No cell holds anything but a blank (colours aside).
  bool Blank() const;
  bool RowBlank(int row) const;

 private:
  ModelCell Empty() const;

  std::array<ModelCell, ROWS * COLUMNS> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool pastEnd_ = false;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t scrolls_ = 0;
};

// A byte that shows as nothing: the blank, and NUL whose glyph is a blank.
inline bool BlankByte(std::uint8_t byte) { return byte == ' ' || byte == 0; }
