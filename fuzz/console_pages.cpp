// Random console operations on the screen model, then the page it gives and the frames a
// terminal would be sent.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console/page_writer.h"
#include "platform/console/renderer.h"
#include "platform/console/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScreenModel screen;
  Renderer renderer(size > 0 && (data[0] & 1) ? ColorMode::TRUECOLOR : ColorMode::PALETTE16);
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    switch (next() % 7) {
      case 0:
        screen.Clear();
        break;
      case 1:
        screen.SetColors(next() % 32, next() % 16);
        break;
      case 2:
        screen.MoveCursor(next() % ScreenModel::ROWS + 1, next() % ScreenModel::COLUMNS + 1);
        break;
      case 3: {
        const std::size_t length = next() % 200;
        std::string text;
        for (std::size_t i = 0; i < length && at < size; ++i) text += static_cast<char>(next());
        screen.Write(text);
        break;
      }
      case 4:
        screen.LineEnd();
        break;
      case 5:
        renderer.Frame(screen, (next() & 1) != 0);
        break;
      default:
        screen.PutChar(next());
        break;
    }
    if (screen.Row() < 1 || screen.Row() > ScreenModel::ROWS || screen.Column() < 1 ||
        screen.Column() > ScreenModel::COLUMNS) {
      std::abort();
    }
  }
  const std::string page = PageText(screen);
  if (page.size() < 2 || page.compare(page.size() - 2, 2, "\f\n") != 0) std::abort();
  std::size_t lines = 0;
  for (char c : page) lines += c == '\n' ? 1 : 0;
  if (lines > ScreenModel::ROWS + 1) std::abort();
  if (screen.Blank() != (page == "\f\n")) std::abort();
  // A frame after a frame with nothing changed sends nothing.
  renderer.Frame(screen, false);
  if (!renderer.Frame(screen, false).empty()) std::abort();
  return 0;
}
