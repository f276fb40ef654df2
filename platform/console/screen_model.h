#pragma once
// The 80x25 text screen as a plain object: what each cell shows and its colours, the cursor,
// changed only by the writing rules. No input or output happens here.
//
// On DOS a cell held one code page 437 byte. Here it holds the character it shows, in
// Unicode: a glyph of the program's own text, or a character of a host name, which may lie
// outside code page 437, take two cells (East Asian wide characters, most emoji) or carry
// combining marks. How a cell is written for the terminal or a page is not the model's
// business (platform/console/terminal_text.h).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// What a character of a host name shows as: the character, the combining marks drawn over
// it, and the cells it takes.
struct Glyph {
  // More marks on one character than this are dropped, as terminals do.
  static constexpr std::size_t MAX_MARKS = 3;
  char32_t character = U' ';
  std::array<char32_t, MAX_MARKS> marks{};  // 0 after the last
  std::uint8_t width = 1;                   // 1, or 2 for a wide character
};

struct ModelCell {
  char32_t character = U' ';    // 0 in the right half of a wide character
  std::uint8_t foreground = 7;  // 0-31; 16-31 blink
  std::uint8_t background = 0;  // 0-15; 8-15 show as 0-7
  // 1; 2: the left half of a wide character, whose right half is the next cell; 0: that
  // right half. A wide character never straddles two rows.
  std::uint8_t width = 1;
  std::uint8_t spare = 0;  // always 0: rows are compared byte for byte
  std::array<char32_t, Glyph::MAX_MARKS> marks{};
  friend bool operator==(const ModelCell&, const ModelCell&) = default;
  // Shows nothing: a blank (NUL's glyph is a blank too).
  bool Blank() const { return character == U' ' && marks[0] == 0; }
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
  // Writing text of code page 437 bytes: a line end first when it does not fit the rest of
  // a row that the cursor is not at the start of, then each byte as PutChar.
  void Write(std::string_view bytes);
  // Writing a host name's glyphs by the same rules, counting cells: a line end first when
  // they do not fit the rest of the row, and a wide character that would straddle the last
  // column goes whole to the next row, the cell it leaves blank.
  void WriteGlyphs(std::span<const Glyph> glyphs);
  // One code page 437 character at the cursor; when the cursor waits past the end of a row,
  // a line end comes first.
  void PutChar(std::uint8_t byte);
  // To column 1 of the next row. On the last scrolling row the scrolling rows move up, the
  // new last one blank in the current colours; on the row below them, which never scrolls,
  // the scrolling rows move up likewise and the cursor goes to column 1 of the last
  // scrolling row, as BASIC does with its bottom line.
  void LineEnd();
  // Rows 1 to SCROLL_ROWS up by one, the new bottom row blank in the current colours.
  void ScrollUp();

  // Direct access for the line editor, which lays out its own line (code page 437).
  void SetCell(int row, int column, std::uint8_t byte);
  void SetCursor(int row, int column, bool pastEnd);

  const ModelCell& At(int row, int column) const {
    if (pendingCount_ != 0) LayPending();
    return cells_[static_cast<std::size_t>((row - 1) * COLUMNS + (column - 1))];
  }
  int Row() const { return row_; }
  int Column() const { return column_; }
  // The cursor waits past the end of its row (a character landed in column 80).
  bool PastEnd() const { return pastEnd_; }
  // Raised by every change of cells or cursor; a renderer compares it with what it drew.
  std::uint64_t Generation() const { return generation_; }
  // How often the scrolling rows have moved up; the line editor follows its line with it.
  std::uint64_t Scrolls() const { return scrolls_; }
  // No cell holds anything but a blank (colours aside).
  bool Blank() const;
  bool RowBlank(int row) const;

 private:
  ModelCell Empty() const;
  std::size_t CursorIndex() const {
    return static_cast<std::size_t>((row_ - 1) * COLUMNS + (column_ - 1));
  }
  // The cell at `index` is about to be written: when it is one half of a wide character,
  // the other half becomes a blank (in its colours), as on a terminal.
  void Unpair(std::size_t index) const;
  // The cursor moves on by `cells` after writing; past the end of the row it waits there.
  void Advance(int cells);
  // Text written and not yet laid into cells: one row's span of code page 437 bytes in its
  // colours. A pass writes the same rows over for every file, and only what is looked at (a
  // frame, a page) needs cells: the spans wait, and one that a later span covers whole is
  // dropped, its cells being written over anyway. Cells change only through spans until
  // they are laid, so any other change of cells lays them first.
  struct PendingSpan {
    std::size_t first = 0;   // the index of its first cell
    std::size_t length = 0;  // 0: dropped
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    std::array<char, COLUMNS> bytes{};
  };
  static constexpr std::size_t MOST_PENDING = 8;
  void Defer(std::size_t first, std::string_view bytes);
  // The waiting spans into the cells, in the order they were written (a wide character at
  // either end of one loses its other half as it would have then).
  void LayPending() const;
  void LaySpan(const PendingSpan& span) const;

  // Mutable: looking at a cell lays the spans that wait for it.
  mutable std::array<ModelCell, ROWS * COLUMNS> cells_{};
  mutable std::array<PendingSpan, MOST_PENDING> pending_{};
  mutable std::size_t pendingCount_ = 0;
  int row_ = 1;
  int column_ = 1;
  bool pastEnd_ = false;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t scrolls_ = 0;
};
