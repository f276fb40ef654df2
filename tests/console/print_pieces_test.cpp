// A name printed after its lead (the progress row) is one operation: laid out as two separate
// prints would lay it out, with one test of the control keys before it and none between them.

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/console/display.h"
#include "platform/console/screen_model.h"
#include "platform/failure.h"

namespace {
int stepsTaken = 0;
void CountStep() { ++stepsTaken; }

TEST(PrintPiecesTest, PiecesAreOneStepLaidOutAsSeparatePrints) {
  struct Case {
    const char* name;
    int column;          // where the cursor starts on row 15
    std::string first;   // the progress text
    std::string second;  // the path
  };
  const Case cases[] = {
      {"both fit", 3, "processing.............. ", "C:\\A.BAK"},
      {"the path goes whole to the next row", 3, "processing.............. ",
       "C:\\" + std::string(60, 'x') + ".BAK"},
      {"a path longer than a row", 3, "processing.............. ", std::string(100, 'y')},
      {"the first piece fills the row", 1, std::string(80, '-'), "next"},
      {"an empty piece", 70, "", "0123456789ab"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScreenModel expected;
    expected.MoveCursor(15, test.column);
    expected.Write(test.first);
    expected.Write(test.second);

    ClearScreen();
    MoveCursor(15, test.column);
    SetStepHook(CountStep);
    stepsTaken = 0;
    const std::uint32_t before = OperationCount();
    PrintName(Text(std::string_view(test.first)), Text(std::string_view(test.second)));
    EXPECT_EQ(OperationCount() - before, 1U);
    EXPECT_EQ(stepsTaken, 1);
    SetStepHook(nullptr);

    const ScreenModel& shown = display::Screen();
    for (int row = 1; row <= ScreenModel::ROWS; ++row) {
      for (int column = 1; column <= ScreenModel::COLUMNS; ++column) {
        ASSERT_EQ(shown.At(row, column), expected.At(row, column))
            << "row " << row << " column " << column;
      }
    }
    EXPECT_EQ(shown.Row(), expected.Row());
    EXPECT_EQ(shown.Column(), expected.Column());
    EXPECT_EQ(shown.PastEnd(), expected.PastEnd());
  }
}
}  // namespace
