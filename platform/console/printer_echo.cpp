#include "platform/console/printer_echo.h"

#include <string>

#include "platform/console/display.h"

namespace printer_echo {
namespace {
using Echoing = ConsoleState::Echo;

Echoing& State() { return TheConsole().echo; }
}  // namespace

void echo_detail::Echo(std::string_view bytes, bool lineEnd) {
  Echoing& echoing = State();
  display::Text().AppendCp437(bytes, echoing.line);
  if (!lineEnd) return;
  // A printer that has not taken what it was sent loses this line, with the bell.
  if (!echoing.printer.Send(echoing.line + "\n")) display::Bell();
  echoing.line.clear();
  if (!echoing.printer.IsOpen()) echoing.on = false;  // the printer has gone
}

void echo_detail::EchoGlyphs(std::span<const Glyph> glyphs) {
  display::Text().AppendGlyphs(glyphs, State().line);
}

bool Toggle() {
  Echoing& echoing = State();
  if (echoing.on) {
    Stop();
    return true;
  }
  echoing.on = echoing.printer.Open();
  return echoing.on;
}

void Stop() {
  Echoing& echoing = State();
  if (!echoing.on) return;
  if (!echoing.line.empty()) Echo("", true);
  echoing.printer.Close();
  echoing.on = false;
}

}  // namespace printer_echo
