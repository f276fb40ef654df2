#pragma once
// Printer echo (Ctrl+PrtSc): while it is on, every line written to the screen also goes to
// the printer, in the locale's encoding as on the screen, with a line end. A line the printer
// cannot take in time is dropped with the bell: the printer never holds the run.

#include <span>
#include <string_view>

#include "platform/console/console_state.h"
#include "platform/console/screen_model.h"

namespace printer_echo {

// Whether echo is on, tested inline before anything is handed over: a run without echo, the
// usual one, does no echo work for what it writes.
namespace echo_detail {
inline bool On() { return TheConsole().echo.on; }
void Echo(std::string_view bytes, bool lineEnd);
void EchoGlyphs(std::span<const Glyph> glyphs);
}  // namespace echo_detail

// Switches echo on or off; false when echo was to go on and no printer can be started.
bool Toggle();
// Text written to the screen (code page 437); `lineEnd` ends the printed line.
inline void Echo(std::string_view bytes, bool lineEnd) {
  if (echo_detail::On()) echo_detail::Echo(bytes, lineEnd);
}
// A host name's glyphs written to the screen.
inline void EchoGlyphs(std::span<const Glyph> glyphs) {
  if (echo_detail::On()) echo_detail::EchoGlyphs(glyphs);
}
// Echo off, the printer's job ended.
void Stop();

}  // namespace printer_echo
