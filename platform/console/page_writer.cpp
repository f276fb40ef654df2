#include "platform/console/page_writer.h"

#include "platform/console/cp437.h"

std::string PageText(const ScreenModel& screen) {
  int last = ScreenModel::ROWS;
  while (last > 0 && screen.RowBlank(last)) --last;
  std::string page;
  for (int row = 1; row <= last; ++row) {
    int end = ScreenModel::COLUMNS;
    while (end > 0 && BlankByte(screen.At(row, end).byte)) --end;
    for (int column = 1; column <= end; ++column) page += Cp437Utf8(screen.At(row, column).byte);
    page += '\n';
  }
  page += "\f\n";
  return page;
}
