#pragma once
// Printer echo (Ctrl+PrtSc): while it is on, every line written to the screen also goes to
// the printer, as UTF-8 with a line end. A line the printer cannot take in time is dropped
// with the bell: the printer never holds the run.

#include <string_view>

namespace printer_echo {

// Switches echo on or off; false when echo was to go on and no printer can be started.
bool Toggle();
// Text written to the screen; `lineEnd` ends the printed line.
void Echo(std::string_view bytes, bool lineEnd);
// Echo off, the printer's job ended.
void Stop();

}  // namespace printer_echo
