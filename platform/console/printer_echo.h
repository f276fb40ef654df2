#pragma once
// Printer echo (Ctrl+PrtSc): while it is on, every line written to the screen also goes to
// the printer, in the locale's encoding as on the screen, with a line end. A line the printer
// cannot take in time is dropped with the bell: the printer never holds the run.

#include <span>
#include <string_view>

#include "platform/console/screen_model.h"

namespace printer_echo {

// Switches echo on or off; false when echo was to go on and no printer can be started.
bool Toggle();
// Text written to the screen (code page 437); `lineEnd` ends the printed line.
void Echo(std::string_view bytes, bool lineEnd);
// A host name's glyphs written to the screen.
void EchoGlyphs(std::span<const Glyph> glyphs);
// Echo off, the printer's job ended.
void Stop();

}  // namespace printer_echo
