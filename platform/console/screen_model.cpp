#include "platform/console/screen_model.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/console/cp437.h"

// The renderer compares rows of cells with memcmp.
static_assert(std::has_unique_object_representations_v<ModelCell>);

namespace {
// Each code page 437 byte as the character it shows, looked up once.
struct Cp437Characters {
  std::array<char32_t, 256> of{};
  Cp437Characters() {
    for (int code = 0; code < 256; ++code) {
      of[static_cast<std::size_t>(code)] = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    }
  }
};

const std::array<char32_t, 256>& Characters() {
  static const Cp437Characters table;
  return table.of;
}
}  // namespace

ScreenModel::ScreenModel() { cells_.fill(Empty()); }

ModelCell ScreenModel::Empty() const {
  ModelCell cell;
  cell.foreground = foreground_;
  cell.background = background_;
  return cell;
}

void ScreenModel::Clear() {
  pendingCount_ = 0;  // every cell is written over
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

void ScreenModel::Unpair(std::size_t index) const {
  const std::uint8_t width = cells_[index].width;
  if (width == 1) return;
  ModelCell& other = cells_[width == 2 ? index + 1 : index - 1];
  other.character = U' ';
  other.width = 1;
  other.marks = {};
}

void ScreenModel::Advance(int cells) {
  column_ += cells;
  if (column_ > COLUMNS) {
    column_ = COLUMNS;
    pastEnd_ = true;
  }
}

void ScreenModel::Defer(std::size_t first, std::string_view bytes) {
  // A span covered whole is marked dropped where it stands, and the dropped ones at the end
  // go: a pass covers the spans it wrote last. Those dropped before others are passed over
  // until the places run out.
  const std::size_t end = first + bytes.size();
  for (std::size_t at = 0; at < pendingCount_; ++at) {
    PendingSpan& span = pending_[at];
    if (span.first >= first && span.first + span.length <= end) span.length = 0;
  }
  while (pendingCount_ > 0 && pending_[pendingCount_ - 1].length == 0) --pendingCount_;
  if (pendingCount_ == MOST_PENDING) LayPending();
  PendingSpan& span = pending_[pendingCount_];
  span.first = first;
  span.length = bytes.size();
  span.foreground = foreground_;
  span.background = background_;
  std::memcpy(span.bytes.data(), bytes.data(), bytes.size());
  ++pendingCount_;  // counted when whole
}

void ScreenModel::LaySpan(const PendingSpan& span) const {
  if (span.length == 0) return;  // dropped
  // Only a wide character across either end of the span loses a half it keeps.
  Unpair(span.first);
  Unpair(span.first + span.length - 1);
  const std::array<char32_t, 256>& characters = Characters();
  ModelCell style;
  style.foreground = span.foreground;
  style.background = span.background;
  ModelCell* cells = &cells_[span.first];
  for (std::size_t at = 0; at < span.length; ++at) {
    cells[at] = style;
    cells[at].character = characters[static_cast<std::uint8_t>(span.bytes[at])];
  }
}

void ScreenModel::LayPending() const {
  for (std::size_t at = 0; at < pendingCount_; ++at) LaySpan(pending_[at]);
  pendingCount_ = 0;
}

void ScreenModel::Write(std::string_view bytes) {
  const int rest = pastEnd_ ? 0 : COLUMNS - column_ + 1;
  const bool atRowStart = column_ == 1 && !pastEnd_;
  if (static_cast<int>(bytes.size()) > rest && !atRowStart) LineEnd();
  // Row span by row span rather than byte by byte: the same cells as PutChar for each.
  while (!bytes.empty()) {
    if (pastEnd_) LineEnd();
    const std::size_t room = static_cast<std::size_t>(COLUMNS - column_ + 1);
    const std::size_t count = std::min(room, bytes.size());
    Defer(CursorIndex(), bytes.substr(0, count));
    Advance(static_cast<int>(count));
    bytes.remove_prefix(count);
    ++generation_;
  }
}

void ScreenModel::WriteGlyphs(std::span<const Glyph> glyphs) {
  int cells = 0;
  for (const Glyph& glyph : glyphs) cells += glyph.width;
  const int rest = pastEnd_ ? 0 : COLUMNS - column_ + 1;
  const bool atRowStart = column_ == 1 && !pastEnd_;
  if (cells > rest && !atRowStart) LineEnd();
  LayPending();
  ModelCell cell = Empty();
  for (const Glyph& glyph : glyphs) {
    if (pastEnd_) LineEnd();
    if (glyph.width == 2 && column_ == COLUMNS) {
      // Half a character never shows: the last cell is left blank, the character goes to
      // the next row whole.
      Unpair(CursorIndex());
      cells_[CursorIndex()] = Empty();
      LineEnd();
    }
    const std::size_t index = CursorIndex();
    Unpair(index);
    cell.character = glyph.character;
    cell.marks = glyph.marks;
    cell.width = glyph.width;
    cells_[index] = cell;
    if (glyph.width == 2) {
      Unpair(index + 1);
      ModelCell& right = cells_[index + 1];
      right = Empty();
      right.character = 0;
      right.width = 0;
    }
    Advance(glyph.width);
  }
  ++generation_;
}

void ScreenModel::PutChar(std::uint8_t byte) {
  if (pastEnd_) LineEnd();
  SetCell(row_, column_, byte);
  Advance(1);
}

void ScreenModel::SetCell(int row, int column, std::uint8_t byte) {
  const std::size_t index = static_cast<std::size_t>((row - 1) * COLUMNS + (column - 1));
  LayPending();
  Unpair(index);
  cells_[index] = Empty();
  cells_[index].character = Characters()[byte];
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
  LayPending();
  std::copy(cells_.begin() + COLUMNS, cells_.begin() + SCROLL_ROWS * COLUMNS, cells_.begin());
  std::fill(cells_.begin() + (SCROLL_ROWS - 1) * COLUMNS, cells_.begin() + SCROLL_ROWS * COLUMNS,
            Empty());
  ++scrolls_;
  ++generation_;
}

bool ScreenModel::RowBlank(int row) const {
  for (int column = 1; column <= COLUMNS; ++column) {
    if (!At(row, column).Blank()) return false;
  }
  return true;
}

bool ScreenModel::Blank() const {
  for (int row = 1; row <= ROWS; ++row) {
    if (!RowBlank(row)) return false;
  }
  return true;
}
