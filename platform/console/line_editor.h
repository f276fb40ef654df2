#pragma once
// The reply line: "? ", the typed line edited key by key on the screen model, and the value
// taken from it. Pure: keys in, screen changes and a value out; the console supplies the keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/key_decoder.h"
#include "platform/console/screen_model.h"

// One line being typed, laid out from where the cursor stood when it began.
class LineEditor {
 public:
  static constexpr std::size_t MAX_LENGTH = 255;
  static constexpr int TAB_WIDTH = 8;

  enum class Outcome { TYPING, ENTERED, BROKEN };

  explicit LineEditor(ScreenModel& screen);

  // One key. Control keys other than Ctrl+C (Pause, printer echo) are the console's and do
  // not reach here; if they do, they have no use.
  Outcome Feed(const Key& key);
  // The bell was rung since the last call.
  bool TakeBell();
  const std::string& Line() const { return line_; }
  std::size_t Position() const { return position_; }

 private:
  void Type(std::string_view bytes);
  void Erase(std::size_t from, std::size_t count);
  // Shows the line from character `from` on, blanks what the line no longer covers, and
  // puts the cursor on the character at position_.
  void Show(std::size_t from, std::size_t shownBefore);
  // Screen row and column of character `index`; rows are scrolled up as the line needs.
  void Place(std::size_t index, int& row, int& column);
  // The longest line the screen can hold from the origin (a line that starts on the row
  // that never scrolls ends with that row).
  std::size_t Capacity() const;
  void FollowScrolls();
  void Bell() { bell_ = true; }

  ScreenModel& screen_;
  int originRow_;
  int originColumn_;
  std::uint64_t scrolls_;
  std::string line_;
  std::size_t position_ = 0;
  bool inserting_ = false;
  bool bell_ = false;
};

// The value of a reply line; nothing when more than blanks follows the value ("Redo from
// start").
std::optional<std::string> ReplyValue(std::string_view line);

// ReadReply as a whole over keys: the "? " prompt, the editor, the value rules and "Redo
// from start".
class ReplyReader {
 public:
  // REDO: a line was entered and refused; "Redo from start" and a new prompt are shown.
  enum class Outcome { TYPING, REDO, DONE, BROKEN };

  explicit ReplyReader(ScreenModel& screen);
  Outcome Feed(const Key& key);
  bool TakeBell() { return editor_->TakeBell(); }
  // The reply once DONE.
  const std::string& Value() const { return value_; }
  // The line as typed, once entered (DONE or REDO).
  const std::string& Entered() const { return entered_; }

 private:
  void Prompt();

  ScreenModel& screen_;
  std::optional<LineEditor> editor_;
  std::string value_;
  std::string entered_;
};

inline constexpr std::string_view REPLY_PROMPT = "? ";
inline constexpr std::string_view REDO_MESSAGE = "Redo from start";
