#pragma once
// Page mode: the screen written out as plain text when standard output is no terminal.

#include <string>

#include "platform/console/screen_model.h"
#include "platform/console/terminal_text.h"

// Rows 1 down to the last non-blank one, each with its trailing blanks trimmed and in the
// locale's encoding as `text` writes it, each ended by "\n"; then a line holding only a form
// feed.
std::string PageText(const ScreenModel& screen, const TerminalText& text);

// The page as far as the cursor: the rows above the cursor's as in PageText, then the
// cursor's row up to the cursor, trailing blanks trimmed, with no line end. It is the start
// of what PageText gives once that row has been written further.
std::string PageSoFar(const ScreenModel& screen, const TerminalText& text);
