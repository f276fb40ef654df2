#pragma once
// Page mode: the screen written out as plain text when standard output is no terminal.

#include <string>
#include <string_view>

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

// With a keyboard at a terminal, a page goes out in parts: the page so far before each
// reply, its line as the reply ends, the rest when the screen is cleared. This is what to
// write after `written` (the part of the page that went out, its last row unfinished where
// it does not end with a line end) so that the output reads on as `page` does. Text that
// went out is never taken back: where `page` goes on from `written`, only the rest (blanks
// that went out at the end of the last row, a question's "? ", are as good as the trimmed
// row); where a row that went out has changed since (the next question written over the
// last one), `page` from that row on, on a line of its own, so that each row is written
// once for each text it held and no page is written twice.
std::string PageRest(std::string_view written, std::string_view page);
