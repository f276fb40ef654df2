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
  AppendRow(page, screen, text, screen.Row(),
            screen.PastEnd() ? ScreenModel::COLUMNS : screen.Column() - 1);
  return page;
}
