// Random console operations on the screen model (host names among them), then the page it
// gives and the frames a terminal would be sent, in UTF-8, Latin-1 and ASCII.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console/name_glyphs.h"
#include "platform/console/page_writer.h"
#include "platform/console/renderer.h"
#include "platform/console/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScreenModel screen;
  // The first byte chooses the colours and the locale's encoding of what is written out.
  const std::uint8_t control = size > 0 ? data[0] : 0;
  // Made once: each reads the locale's tables.
  static const HostEncoding encodings[] = {HostEncoding::OfCodeset("UTF-8"),
                                           HostEncoding::OfCodeset("ISO-8859-1"),
                                           HostEncoding::OfLocale("C")};
  static const TerminalText texts[] = {TerminalText(encodings[0]), TerminalText(encodings[1]),
                                       TerminalText(encodings[2])};
  const HostEncoding& encoding = encodings[(control >> 1) % 3];
  const TerminalText& text = texts[(control >> 1) % 3];
  NameGlyphs names(encodings[0]);
  Renderer renderer((control & 1) ? ColorMode::TRUECOLOR : ColorMode::PALETTE16, text);
  std::string frames;
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    switch (next() % 8) {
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
        frames += renderer.Frame(screen, (next() & 1) != 0);
        break;
      case 6: {
        const std::size_t length = next() % 100;
        std::string name;
        for (std::size_t i = 0; i < length && at < size; ++i) name += static_cast<char>(next());
        screen.WriteGlyphs(names.Of(name));
        break;
      }
      default:
        screen.PutChar(next());
        break;
    }
    if (screen.Row() < 1 || screen.Row() > ScreenModel::ROWS || screen.Column() < 1 ||
        screen.Column() > ScreenModel::COLUMNS) {
      std::abort();
    }
  }
  // A wide character always has both halves, in one row.
  for (int row = 1; row <= ScreenModel::ROWS; ++row) {
    for (int column = 1; column <= ScreenModel::COLUMNS; ++column) {
      const int width = screen.At(row, column).width;
      if (width == 2 && (column == ScreenModel::COLUMNS || screen.At(row, column + 1).width != 0))
        std::abort();
      if (width == 0 && (column == 1 || screen.At(row, column - 1).width != 2)) std::abort();
    }
  }
  const std::string page = PageText(screen, text);
  // Nothing from 80h to 9Fh to an 8-bit terminal, nothing from 80h on in the C locale.
  for (const std::string* out : {&page, static_cast<const std::string*>(&frames)}) {
    for (const char c : *out) {
      const auto byte = static_cast<unsigned char>(c);
      if (!encoding.Utf8() && byte >= 0x80 && byte <= 0x9F) std::abort();
      if ((control >> 1) % 3 == 2 && byte >= 0x80) std::abort();
    }
  }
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
