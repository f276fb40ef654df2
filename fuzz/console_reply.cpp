// The reply line over arbitrary key sequences, from an arbitrary place on the screen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/console/key_decoder.h"
#include "platform/console/line_editor.h"
#include "platform/console/screen_model.h"

namespace {
// The order decides which input byte gives which key: 0xE0 is the first entry, 0xE5 is INSERT.
constexpr KeyKind KINDS[] = {
    KeyKind::CHARACTER, KeyKind::ENTER,  KeyKind::TAB,        KeyKind::BACKSPACE,
    KeyKind::DEL,       KeyKind::INSERT, KeyKind::LEFT,       KeyKind::RIGHT,
    KeyKind::HOME,      KeyKind::END,    KeyKind::CTRL_LEFT,  KeyKind::CTRL_RIGHT,
    KeyKind::CTRL_END,  KeyKind::ESCAPE, KeyKind::FUNCTION,   KeyKind::NO_GLYPH,
    KeyKind::UNUSABLE,  KeyKind::PAUSE,  KeyKind::PRINT_ECHO, KeyKind::SUSPEND};
constexpr std::size_t KIND_COUNT = sizeof KINDS / sizeof KINDS[0];

bool CursorValid(const ScreenModel& screen) {
  return screen.Row() >= 1 && screen.Row() <= ScreenModel::ROWS && screen.Column() >= 1 &&
         screen.Column() <= ScreenModel::COLUMNS;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes place the cursor, so a shorter input has no starting place.
  if (size < 2) return 0;
  ScreenModel screen;
  screen.MoveCursor(data[0] % ScreenModel::ROWS + 1, data[1] % ScreenModel::COLUMNS + 1);
  ReplyReader reader(screen);
  for (std::size_t at = 2; at < size; ++at) {
    // Most bytes type themselves; the ones above 0xE0 are the editing keys.
    Key key{KeyKind::CHARACTER, data[at]};
    // With 20 kinds for 32 byte values the table wraps: 0xF4 is CHARACTER again and 0xFF is
    // CTRL_RIGHT.
    if (data[at] >= 0xE0) key = Key{KINDS[(data[at] - 0xE0) % KIND_COUNT], 0};
    // 0xE0 and 0xF4 select CHARACTER, which needs a byte to type; the other kinds keep 0.
    if (key.kind == KeyKind::CHARACTER && data[at] >= 0xE0) key.byte = 'x';
    const ReplyReader::Outcome outcome = reader.Feed(key);
    reader.TakeBell();
    // Tested before the outcome, so the key that ends the reply is checked too.
    if (!CursorValid(screen)) std::abort();
    if (outcome == ReplyReader::Outcome::DONE) {
      if (reader.Value().size() > LineEditor::MAX_LENGTH) std::abort();
      return 0;
    }
  }
  // Keys may run out before the reply is done, which counts as a normal end.
  return 0;
}
