#include "platform/console/printer_echo.h"

#include <string>

#include "platform/console/display.h"
#include "platform/console/lp_printer.h"

namespace printer_echo {
bool echo_detail::on = false;

namespace {
struct Echoing {
  LpPrinter printer;
  std::string line;  // the printed line so far, as written
};

Echoing& State() {
  static Echoing echoing;
  return echoing;
}
}  // namespace

void echo_detail::Echo(std::string_view bytes, bool lineEnd) {
  Echoing& echoing = State();
  display::Text().AppendCp437(bytes, echoing.line);
  if (!lineEnd) return;
  // A printer that has not taken what it was sent loses this line, with the bell.
  if (!echoing.printer.Send(echoing.line + "\n")) display::Bell();
  echoing.line.clear();
  if (!echoing.printer.IsOpen()) echo_detail::on = false;  // the printer has gone
}

void echo_detail::EchoGlyphs(std::span<const Glyph> glyphs) {
  display::Text().AppendGlyphs(glyphs, State().line);
}

bool Toggle() {
  if (echo_detail::on) {
    Stop();
    return true;
  }
  echo_detail::on = State().printer.Open();
  return echo_detail::on;
}

void Stop() {
  if (!echo_detail::on) return;
  Echoing& echoing = State();
  if (!echoing.line.empty()) Echo("", true);
  echoing.printer.Close();
  echo_detail::on = false;
}

}  // namespace printer_echo
