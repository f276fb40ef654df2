#include "platform/console/screen_model.h"

#include <algorithm>

ScreenModel::ScreenModel() { cells_.fill(Empty()); }

ModelCell ScreenModel::Empty() const { return ModelCell{' ', foreground_, background_}; }

void ScreenModel::Clear() {
  cells_.fill(Empty());
  row_ = 1;
  column_ = 1;
  pastEnd_ = false;
  ++generation_;
}

void ScreenModel::SetColors(int foreground, int background) {
  foreground_ = static_cast<std::uint8_t>(foreground);
  background_ = static_cast<std::uint8_t>(background);
}

void ScreenModel::MoveCursor(int row, int column) { SetCursor(row, column, false); }

void ScreenModel::SetCursor(int row, int column, bool pastEnd) {
  row_ = row;
  column_ = column;
  pastEnd_ = pastEnd;
  ++generation_;
}

void ScreenModel::Write(std::string_view bytes) {
  const int rest = pastEnd_ ? 0 : COLUMNS - column_ + 1;
  const bool atRowStart = column_ == 1 && !pastEnd_;
  if (static_cast<int>(bytes.size()) > rest && !atRowStart) LineEnd();
  // Row span by row span rather than byte by byte: the same cells as PutChar for each,
  // written in one go (the progress row is written for every file of a pass).
  const ModelCell style{' ', foreground_, background_};
  while (!bytes.empty()) {
    if (pastEnd_) LineEnd();
    const std::size_t room = static_cast<std::size_t>(COLUMNS - column_ + 1);
    const std::size_t count = std::min(room, bytes.size());
    ModelCell* cell = &cells_[static_cast<std::size_t>((row_ - 1) * COLUMNS + (column_ - 1))];
    for (std::size_t at = 0; at < count; ++at) {
      cell[at] = style;
      cell[at].byte = static_cast<std::uint8_t>(bytes[at]);
    }
    column_ += static_cast<int>(count);
    if (column_ > COLUMNS) {
      column_ = COLUMNS;
      pastEnd_ = true;
    }
    bytes.remove_prefix(count);
    ++generation_;
  }
}

void ScreenModel::PutChar(std::uint8_t byte) {
  if (pastEnd_) LineEnd();
  cells_[static_cast<std::size_t>((row_ - 1) * COLUMNS + (column_ - 1))] =
      ModelCell{byte, foreground_, background_};
  if (column_ == COLUMNS) {
    pastEnd_ = true;
  } else {
    ++column_;
  }
  ++generation_;
}

void ScreenModel::SetCell(int row, int column, std::uint8_t byte) {
  cells_[static_cast<std::size_t>((row - 1) * COLUMNS + (column - 1))] =
      ModelCell{byte, foreground_, background_};
  ++generation_;
}

void ScreenModel::LineEnd() {
  pastEnd_ = false;
  column_ = 1;
  if (row_ < SCROLL_ROWS) {
    ++row_;
  } else {
    ScrollUp();
    row_ = SCROLL_ROWS;
  }
  ++generation_;
}

void ScreenModel::ScrollUp() {
  std::copy(cells_.begin() + COLUMNS, cells_.begin() + SCROLL_ROWS * COLUMNS, cells_.begin());
  std::fill(cells_.begin() + (SCROLL_ROWS - 1) * COLUMNS, cells_.begin() + SCROLL_ROWS * COLUMNS,
            Empty());
  ++scrolls_;
  ++generation_;
}

bool ScreenModel::RowBlank(int row) const {
  for (int column = 1; column <= COLUMNS; ++column) {
    if (!BlankByte(At(row, column).byte)) return false;
  }
  return true;
}

bool ScreenModel::Blank() const {
  for (int row = 1; row <= ROWS; ++row) {
    if (!RowBlank(row)) return false;
  }
  return true;
}
