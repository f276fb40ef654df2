/*
 * Replays a driver script into a ScreenModel and compares a pseudo-terminal's cells with such a
 * model. The comparison goes row by row and returns the first mismatch as text a test can print.
 * Neither function keeps state between calls, so a test can repeat the comparison while it waits
 * for drawing to finish.
 */
#include "tests/console/screen_check.h"

#include <algorithm>

#include "platform/console/name_glyphs.h"
#include "tests/console/cell_text.h"
#include "tests/console/console_script.h"

ScreenModel ModelOf(const std::vector<std::string>& script) {
  ScreenModel screen;
  NameGlyphs names(HostEncoding::OfCodeset("UTF-8"));  // the driver's terminals are UTF-8
  for (const ScriptStep& step : ParseScript(script)) {
    // A step with any other name, such as "until", leaves the model unchanged.
    if (step.name == "clear") screen.Clear();
    if (step.name == "colors") screen.SetColors(step.numbers[0], step.numbers[1]);
    if (step.name == "move") screen.MoveCursor(step.numbers[0], step.numbers[1]);
    if (step.name == "text") screen.Write(step.text);
    if (step.name == "name") screen.WriteGlyphs(names.Of(step.text));
    if (step.name == "line") {
      screen.Write(step.text);
      screen.LineEnd();
    }
    // Only the prompt is written: after "move:19,30" the cursor stands at column 32, and typed
    // keys are the caller's to add.
    if (step.name == "reply") screen.Write("? ");
  }
  return screen;
}

std::string ScreenDifference(const PtySession& session, const ScreenModel& model, int rows,
                             int columns, int screenRows, int screenColumns) {
  if (screenRows == 0) screenRows = rows;
  if (screenColumns == 0) screenColumns = columns;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const ScreenCell shown = session.Cell(row, column);
      const std::string where = "row " + std::to_string(row) + " column " + std::to_string(column);
      // Tested before model.At, so that a larger terminal's column 81 is never looked up in the
      // model.
      if (row > ScreenModel::ROWS || column > ScreenModel::COLUMNS || row > rows ||
          column > columns) {
        if (shown.text != " " || !shown.defaultColors)
          return where + ": \"" + shown.text + "\" outside";
        continue;
      }
      const ModelCell& expected = model.At(row, column);
      const std::string want =
          CellText(expected, column == std::min(columns, ScreenModel::COLUMNS));
      if (shown.text != want) return where + ": \"" + shown.text + "\" for \"" + want + "\"";
      // libvterm keeps no colours in the right half of a wide character: the left half's are
      // judged.
      if (expected.width == 0) continue;
      // Foreground 31 must show as colour 15 blinking, and background 15 as 7.
      if (shown.foreground != (expected.foreground & 15) ||
          shown.background != (expected.background & 7) ||
          shown.blink != (expected.foreground >= 16)) {
        return where + ": colours " + std::to_string(shown.foreground) + "," +
               std::to_string(shown.background);
      }
    }
  }
  return "";
}
