/*
 * Edits a reply line and keeps it drawn on the screen model. Each key changes line_ and position_,
 * then Show redraws the cells from the change onwards, with Place turning an index into a row and
 * column and scrolling when the line outgrows the screen. The line's origin is a screen position,
 * so it has to follow each scroll. ReplyReader puts a prompt before the editor, checks the entered
 * line with ReplyValue, and starts over with a new prompt and editor when the line is refused.
 */
#include "platform/console/line_editor.h"

#include <algorithm>

namespace {
// ASCII letters and digits only; accented letters and '_' separate words for Ctrl+Left and
// Ctrl+Right.
bool WordByte(std::uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}
}  // namespace

LineEditor::LineEditor(ScreenModel& screen)
    : screen_(screen),
      originRow_(screen.Row()),
      originColumn_(screen.Column()),
      scrolls_(screen.Scrolls()) {
  // A cursor waiting past the end of its row starts the line on the next one.
  if (screen.PastEnd()) {
    screen_.LineEnd();
    // LineEnd may have scrolled. originRow_ is read afresh below, but scrolls_ must be brought up
    // to date here, or that scroll would be subtracted again later.
    FollowScrolls();
    originRow_ = screen_.Row();
    originColumn_ = 1;
  }
}

// Moves the origin up by the scrolls since the last call: row 24 becomes 23 after one. Needed
// after anything that may scroll, before originRow_ is used again.
void LineEditor::FollowScrolls() {
  originRow_ -= static_cast<int>(screen_.Scrolls() - scrolls_);
  scrolls_ = screen_.Scrolls();
}

// A line begun below the scrolling rows cannot wrap, so it ends with its row: from column 3 of 80
// it has room for 78 characters.
std::size_t LineEditor::Capacity() const {
  const std::size_t rowRest = static_cast<std::size_t>(ScreenModel::COLUMNS - originColumn_ + 1);
  if (originRow_ > ScreenModel::SCROLL_ROWS) return std::min(MAX_LENGTH, rowRest);
  return MAX_LENGTH;
}

// With the origin in column 3, index 80 gives linear 82, which is column 3 of the next row.
void LineEditor::Place(std::size_t index, int& row, int& column) {
  const std::size_t linear = static_cast<std::size_t>(originColumn_ - 1) + index;
  row = originRow_ + static_cast<int>(linear / ScreenModel::COLUMNS);
  column = static_cast<int>(linear % ScreenModel::COLUMNS) + 1;
  // The text moves up with the screen, so the origin and the row computed from it drop together. A
  // line begun below the scrolling rows never scrolls them.
  while (row > ScreenModel::SCROLL_ROWS && originRow_ <= ScreenModel::SCROLL_ROWS) {
    screen_.ScrollUp();
    FollowScrolls();
    --row;
  }
}

// `shownBefore` is the length before the change, so cells the line no longer fills are blanked:
// erasing the 'b' of "abcd" redraws 'c' and 'd' and blanks the fourth cell. With both arguments at
// line_.size() only the cursor is set.
void LineEditor::Show(std::size_t from, std::size_t shownBefore) {
  int row = 0;
  int column = 0;
  const std::size_t end = std::max(line_.size(), shownBefore);
  for (std::size_t index = from; index < end; ++index) {
    Place(index, row, column);
    screen_.SetCell(row, column,
                    index < line_.size() ? static_cast<std::uint8_t>(line_[index]) : ' ');
  }
  // The cursor: on the character at position_, or just after the last one (waiting past the
  // end of its row when that one is in column 80).
  if (position_ > 0 && position_ == line_.size()) {
    // Placing position_ itself could wrap, and even scroll, before a character is there to need
    // the new row.
    Place(position_ - 1, row, column);
    if (column == ScreenModel::COLUMNS) {
      screen_.SetCursor(row, column, true);
      return;
    }
    screen_.SetCursor(row, column + 1, false);
    return;
  }
  Place(position_, row, column);
  screen_.SetCursor(row, column, false);
}

// All or nothing: when the bytes do not fit, a tab's blanks included, the line stays as it was and
// the bell rings.
void LineEditor::Type(std::string_view bytes) {
  const std::size_t before = line_.size();
  std::size_t length = line_.size();
  if (inserting_) {
    length += bytes.size();
  } else {
    length = std::max(length, position_ + bytes.size());
  }
  if (length > Capacity()) {
    Bell();
    return;
  }
  if (inserting_) {
    line_.insert(position_, bytes);
  } else {
    // Overwriting stops at the line's end and the rest is appended: "xy" typed at index 3 of
    // "abcd" replaces one character and gives "abcxy".
    line_.replace(position_, std::min(bytes.size(), line_.size() - position_), bytes);
  }
  // Show draws from the old position but puts the cursor at the new one, so both are needed.
  const std::size_t from = position_;
  position_ += bytes.size();
  Show(from, before);
}

// `from` must not lie past the end of the line; a count of 0 changes no text.
void LineEditor::Erase(std::size_t from, std::size_t count) {
  const std::size_t before = line_.size();
  line_.erase(from, count);
  position_ = from;
  Show(from, before);
}

LineEditor::Outcome LineEditor::Feed(const Key& key) {
  switch (key.kind) {
    case KeyKind::CHARACTER: {
      const char byte = static_cast<char>(key.byte);
      Type(std::string_view(&byte, 1));
      break;
    }
    case KeyKind::TAB: {
      // Stops are counted from the start of the line, not of the screen row. On a stop this is a
      // full TAB_WIDTH, never 0.
      const std::size_t blanks = TAB_WIDTH - position_ % TAB_WIDTH;
      Type(std::string(blanks, ' '));
      break;
    }
    case KeyKind::ENTER:
      // The cursor goes behind the whole line, so that the LineEnd that follows in ReplyReader
      // does not start in the middle of a wrapped reply.
      position_ = line_.size();
      Show(line_.size(), line_.size());
      return Outcome::ENTERED;
    case KeyKind::BREAK:
      position_ = line_.size();
      Show(line_.size(), line_.size());
      return Outcome::BROKEN;
    case KeyKind::INSERT:
      inserting_ = !inserting_;
      break;
    case KeyKind::LEFT:
      if (position_ > 0) --position_;
      Show(line_.size(), line_.size());
      break;
    case KeyKind::RIGHT:
      if (position_ < line_.size()) ++position_;
      Show(line_.size(), line_.size());
      break;
    case KeyKind::HOME:
      position_ = 0;
      Show(line_.size(), line_.size());
      break;
    case KeyKind::END:
      position_ = line_.size();
      Show(line_.size(), line_.size());
      break;
    case KeyKind::CTRL_LEFT: {
      // Skips separators, then the word before them: in "AB, CD" the cursor goes from 6 to 4, then
      // to 0.
      std::size_t at = position_;
      while (at > 0 && !WordByte(static_cast<std::uint8_t>(line_[at - 1]))) --at;
      while (at > 0 && WordByte(static_cast<std::uint8_t>(line_[at - 1]))) --at;
      position_ = at;
      Show(line_.size(), line_.size());
      break;
    }
    case KeyKind::CTRL_RIGHT: {
      // The other way round, the rest of the word and then the separators, so it stops at the
      // start of the next word: from 0 to 4 in "AB, CD".
      std::size_t at = position_;
      while (at < line_.size() && WordByte(static_cast<std::uint8_t>(line_[at]))) ++at;
      while (at < line_.size() && !WordByte(static_cast<std::uint8_t>(line_[at]))) ++at;
      position_ = at;
      Show(line_.size(), line_.size());
      break;
    }
    case KeyKind::BACKSPACE:
      if (position_ > 0) Erase(position_ - 1, 1);
      break;
    case KeyKind::DEL:
      if (position_ < line_.size()) Erase(position_, 1);
      break;
    case KeyKind::CTRL_END:
      Erase(position_, line_.size() - position_);
      break;
    case KeyKind::ESCAPE:
      Erase(0, line_.size());
      break;
    case KeyKind::FUNCTION:
      // Ignored silently, while the kinds below ring the bell.
      break;
    case KeyKind::PAUSE:
    case KeyKind::PRINT_ECHO:
    case KeyKind::SUSPEND:
    case KeyKind::NO_GLYPH:
    case KeyKind::UNUSABLE:
      Bell();
      break;
  }
  return Outcome::TYPING;
}

// Reading clears the flag, so several refused keys between two calls ring once.
bool LineEditor::TakeBell() {
  const bool rang = bell_;
  bell_ = false;
  return rang;
}

// Takes the line as a single item and returns nullopt if more follows it. A blank line is a valid
// empty reply.
std::optional<std::string> ReplyValue(std::string_view line) {
  std::size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::string();
  std::string value;
  std::string_view rest;
  if (line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) {
      // Without a closing quote everything to the end belongs to the value, commas and trailing
      // blanks included.
      value = line.substr(at + 1);
    } else {
      value = line.substr(at + 1, close - at - 1);
      rest = line.substr(close + 1);
    }
  } else {
    const std::size_t comma = line.find(',', at);
    std::string_view item =
        line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    value = item;
    // The comma itself stays in `rest`, so even "5," with nothing behind it is refused.
    if (comma != std::string_view::npos) rest = line.substr(comma);
  }
  if (rest.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  return value;
}

ReplyReader::ReplyReader(ScreenModel& screen) : screen_(screen) {
  // Must come before the editor, which takes the cursor's place at its construction as the start
  // of the line.
  Prompt();
  editor_.emplace(screen_);
}

void ReplyReader::Prompt() { screen_.Write(REPLY_PROMPT); }

ReplyReader::Outcome ReplyReader::Feed(const Key& key) {
  switch (editor_->Feed(key)) {
    case LineEditor::Outcome::TYPING:
      return Outcome::TYPING;
    case LineEditor::Outcome::BROKEN:
      return Outcome::BROKEN;
    case LineEditor::Outcome::ENTERED:
      break;
  }
  screen_.LineEnd();
  // Set for a refused line too, whereas value_ changes only with DONE.
  entered_ = editor_->Line();
  if (std::optional<std::string> value = ReplyValue(entered_)) {
    value_ = std::move(*value);
    return Outcome::DONE;
  }
  screen_.LineEnd();
  screen_.Write(REDO_MESSAGE);
  screen_.LineEnd();
  Prompt();
  // Replaces the editor that holds the refused text, and only after the new prompt has moved the
  // cursor.
  editor_.emplace(screen_);
  return Outcome::REDO;
}
