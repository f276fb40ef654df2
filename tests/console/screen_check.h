#pragma once
// The screen a pseudo-terminal shows, judged against the console's model.

#include <string>
#include <vector>

#include "platform/console/screen_model.h"
#include "tests/support/pty_session.h"

// The screen steps of a driver script applied to a model, as the console applies them (in
// UTF-8, the driver's locale).
ScreenModel ModelOf(const std::vector<std::string>& script);

// Where a program told that its terminal is `rows` x `columns` differs from what it must
// show of the model: rows 1 to min(rows, 25) and columns 1 to min(columns, 80) cell for
// cell (glyph and colours), blank cells everywhere else up to the session's own size
// (`screenRows` x `screenColumns`, the same unless the terminal was resized since).
// "" when it shows exactly that.
std::string ScreenDifference(const PtySession& session, const ScreenModel& model, int rows,
                             int columns, int screenRows = 0, int screenColumns = 0);
