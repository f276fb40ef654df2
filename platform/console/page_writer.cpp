/*
 * Turns the screen model into plain text rows and works out which part of a page is still to be
 * written. PageText and PageSoFar both build rows through AppendRow, so blanks are trimmed alike
 * and their results can be compared. PageRest works on the strings alone, walking both row by row
 * until they differ or the written one ends.
 */
#include "platform/console/page_writer.h"

namespace {
// Columns 1 to `last` of a row, trailing blanks trimmed, as `text` writes them.
void AppendRow(std::string& page, const ScreenModel& screen, const TerminalText& text, int row,
               int last) {
  while (last > 0 && screen.At(row, last).Blank()) --last;
  for (int column = 1; column <= last; ++column) text.AppendCell(screen.At(row, column), page);
}
}  // namespace

std::string PageText(const ScreenModel& screen, const TerminalText& text) {
  // Ends at 0 on a blank screen, which leaves the form feed line alone.
  int last = ScreenModel::ROWS;
  while (last > 0 && screen.RowBlank(last)) --last;
  std::string page;
  for (int row = 1; row <= last; ++row) {
    AppendRow(page, screen, text, row, ScreenModel::COLUMNS);
    page += '\n';
  }
  page += "\f\n";
  return page;
}

std::string PageSoFar(const ScreenModel& screen, const TerminalText& text) {
  std::string page;
  for (int row = 1; row < screen.Row(); ++row) {
    AppendRow(page, screen, text, row, ScreenModel::COLUMNS);
    page += '\n';
  }
  // Past the end, Column() is still 80 though that cell is already written, so subtracting 1 would
  // lose it.
  AppendRow(page, screen, text, screen.Row(),
            screen.PastEnd() ? ScreenModel::COLUMNS : screen.Column() - 1);
  return page;
}

namespace {
std::string_view WithoutTrailingBlanks(std::string_view row) {
  while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
  return row;
}
}  // namespace

std::string PageRest(std::string_view written, std::string_view page) {
  std::size_t writtenAt = 0;
  std::size_t pageAt = 0;
  while (writtenAt < written.size()) {
    const std::size_t writtenEnd = written.find('\n', writtenAt);
    const std::size_t pageEnd = page.find('\n', pageAt);
    const std::string_view writtenRow = written.substr(writtenAt, writtenEnd - writtenAt);
    const std::string_view pageRow = page.substr(pageAt, pageEnd - pageAt);
    const std::string_view shown = WithoutTrailingBlanks(writtenRow);
    if (writtenEnd == std::string_view::npos) {
      // The last row went out unfinished: the page goes on from it while that row still
      // begins with what went out.
      if (pageRow.substr(0, shown.size()) != shown) {
        std::string anew(1, '\n');
        anew.append(page.substr(pageAt));
        return anew;
      }
      // With "? " written and "? 5" in the page, shown is "?", the rest starts as " 5", and the
      // one blank already out is dropped, leaving "5".
      std::string_view rest = page.substr(pageAt + shown.size());
      for (std::size_t blanks = writtenRow.size() - shown.size();
           blanks > 0 && !rest.empty() && rest.front() == ' '; --blanks) {
        rest.remove_prefix(1);
      }
      return std::string(rest);
    }
    // A row whose line end went out can't be extended, so it must match whole, not just as a
    // prefix.
    if (pageEnd == std::string_view::npos || WithoutTrailingBlanks(pageRow) != shown) break;
    writtenAt = writtenEnd + 1;
    pageAt = pageEnd + 1;
  }
  // An empty `written` gives the whole page.
  return std::string(page.substr(pageAt));
}
