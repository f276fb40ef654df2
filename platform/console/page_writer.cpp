#include "platform/console/page_writer.h"

#include "platform/console/cp437.h"

namespace {
// Columns 1 to `last` of a row, trailing blanks trimmed, as UTF-8.
void AppendRow(std::string& page, const ScreenModel& screen, int row, int last) {
  while (last > 0 && BlankByte(screen.At(row, last).byte)) --last;
  for (int column = 1; column <= last; ++column) page += Cp437Utf8(screen.At(row, column).byte);
}
}  // namespace

std::string PageText(const ScreenModel& screen) {
  int last = ScreenModel::ROWS;
  while (last > 0 && screen.RowBlank(last)) --last;
  std::string page;
  for (int row = 1; row <= last; ++row) {
    AppendRow(page, screen, row, ScreenModel::COLUMNS);
    page += '\n';
  }
  page += "\f\n";
  return page;
}

std::string PageSoFar(const ScreenModel& screen) {
  std::string page;
  for (int row = 1; row < screen.Row(); ++row) {
    AppendRow(page, screen, row, ScreenModel::COLUMNS);
    page += '\n';
  }
  AppendRow(page, screen, screen.Row(),
            screen.PastEnd() ? ScreenModel::COLUMNS : screen.Column() - 1);
  return page;
}
