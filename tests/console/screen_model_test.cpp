// The writing rules of the screen model, case by case.

#include "platform/console/screen_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/name_glyphs.h"
#include "tests/console/cell_text.h"

namespace {

// A row as UTF-8 with each cell's character and marks, "_" in the right half of a wide
// character, trailing blanks trimmed.
std::string RowGlyphs(const ScreenModel& screen, int row) {
  std::string text;
  std::size_t kept = 0;
  for (int column = 1; column <= ScreenModel::COLUMNS; ++column) {
    const ModelCell& cell = screen.At(row, column);
    text += cell.width == 0 ? "_" : CellText(cell);
    if (!cell.Blank()) kept = text.size();
  }
  return text.substr(0, kept);
}

// Fills every cell with a mark, so that blanked cells show.
void Fill(ScreenModel& screen) {
  for (int row = 1; row <= ScreenModel::ROWS; ++row) {
    screen.MoveCursor(row, 1);
    for (int column = 1; column <= ScreenModel::COLUMNS; ++column) screen.PutChar('#');
  }
}

struct Step {
  enum Kind { MOVE, TEXT, LINE, LINE_END, COLORS, FILL, NAME } kind;
  int a;
  int b;
  std::string text;
  Step(Kind k, int first = 0, int second = 0, std::string t = {})
      : kind(k), a(first), b(second), text(std::move(t)) {}
};

struct Row {
  int row;
  std::string text;
};

struct WritingCase {
  const char* name;
  std::vector<Step> steps;
  int endRow;
  int endColumn;
  bool pastEnd;
  std::vector<Row> rows;
};

void Play(ScreenModel& screen, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::MOVE:
        screen.MoveCursor(step.a, step.b);
        break;
      case Step::TEXT:
        screen.Write(step.text);
        break;
      case Step::LINE:
        screen.Write(step.text);
        screen.LineEnd();
        break;
      case Step::LINE_END:
        screen.LineEnd();
        break;
      case Step::COLORS:
        screen.SetColors(step.a, step.b);
        break;
      case Step::FILL:
        Fill(screen);
        break;
      case Step::NAME: {
        NameGlyphs names(HostEncoding::OfCodeset("UTF-8"));
        screen.WriteGlyphs(names.Of(step.text));
        break;
      }
    }
  }
}

// Each case played on a fresh screen: the cursor and the rows it names as it says.
void ExpectWritten(std::span<const WritingCase> cases) {
  for (const WritingCase& test : cases) {
    SCOPED_TRACE(test.name);
    ScreenModel screen;
    Play(screen, test.steps);
    EXPECT_EQ(screen.Row(), test.endRow);
    EXPECT_EQ(screen.Column(), test.endColumn);
    EXPECT_EQ(screen.PastEnd(), test.pastEnd);
    for (const Row& row : test.rows)
      EXPECT_EQ(RowGlyphs(screen, row.row), row.text) << "row " << row.row;
  }
}

const std::string HASHES(80, '#');

TEST(ScreenModelTest, WritingCases) {
  const WritingCase cases[] = {
      {"83 blanks from row 12 blank row 12 and columns 1-3 of row 13",
       {{Step::FILL}, {Step::MOVE, 12, 1}, {Step::LINE, 0, 0, std::string(83, ' ')}},
       14,
       1,
       false,
       {{11, HASHES}, {12, ""}, {13, "   " + std::string(77, '#')}, {14, HASHES}}},
      {"text that does not fit the rest of its row starts the next row",
       {{Step::MOVE, 5, 70}, {Step::TEXT, 0, 0, "exactly twelve"}},
       6,
       15,
       false,
       {{5, ""}, {6, "exactly twelve"}}},
      {"text that just fits stays on its row and waits past the end",
       {{Step::MOVE, 5, 71}, {Step::TEXT, 0, 0, "0123456789"}},
       5,
       80,
       true,
       {{5, std::string(70, ' ') + "0123456789"}, {6, ""}}},
      {"text longer than a row from column 1 wraps without a line end first",
       {{Step::MOVE, 3, 1}, {Step::TEXT, 0, 0, std::string(85, 'x')}},
       4,
       6,
       false,
       {{3, std::string(80, 'x')}, {4, "xxxxx"}}},
      {"80 characters and a line end leave no empty row",
       {{Step::MOVE, 7, 1}, {Step::LINE, 0, 0, std::string(80, 'y')}, {Step::TEXT, 0, 0, "z"}},
       8,
       2,
       false,
       {{7, std::string(80, 'y')}, {8, "z"}}},
      {"empty text fits anywhere",
       {{Step::MOVE, 7, 80}, {Step::TEXT, 0, 0, ""}},
       7,
       80,
       false,
       {{7, ""}, {8, ""}}},
      {"text past the end of a row goes to the next row",
       {{Step::MOVE, 9, 75}, {Step::TEXT, 0, 0, "abcdef"}, {Step::TEXT, 0, 0, "g"}},
       10,
       2,
       false,
       {{9, std::string(74, ' ') + "abcdef"}, {10, "g"}}},
      {"a line end on row 24 scrolls rows 1-24 and row 25 stays",
       {{Step::FILL},
        {Step::MOVE, 1, 1},
        {Step::TEXT, 0, 0, "top"},
        {Step::MOVE, 24, 1},
        {Step::TEXT, 0, 0, "bottom"},
        {Step::LINE_END}},
       24,
       1,
       false,
       {{1, HASHES}, {23, "bottom" + std::string(74, '#')}, {24, ""}, {25, HASHES}}},
      {"a line end on row 25 scrolls rows 1-24 and goes to row 24",
       {{Step::FILL},
        {Step::MOVE, 2, 1},
        {Step::TEXT, 0, 0, "second"},
        {Step::MOVE, 25, 1},
        {Step::TEXT, 0, 0, "last"},
        {Step::LINE_END}},
       24,
       1,
       false,
       {{1, "second" + std::string(74, '#')}, {24, ""}, {25, "last" + std::string(76, '#')}}},
      {"writing past column 80 of row 24 scrolls",
       {{Step::MOVE, 24, 78}, {Step::TEXT, 0, 0, "abc"}, {Step::TEXT, 0, 0, "d"}},
       24,
       2,
       false,
       {{23, std::string(77, ' ') + "abc"}, {24, "d"}}},
      {"a line end on a row below 24 only moves",
       {{Step::MOVE, 3, 40}, {Step::LINE_END}},
       4,
       1,
       false,
       {}},
  };
  ExpectWritten(cases);
}

// A host name's glyphs by the same rules, counting cells: a wide character takes two, a
// combining mark none; one that would straddle column 80 goes whole to the next row. Text
// written over either half of a wide character blanks the other half.
TEST(ScreenModelTest, GlyphCases) {
  const std::string WIDE = "\xe6\x97\xa5";  // 日
  const std::string MARKED = "e\xcc\x81";   // e and a combining acute
  const WritingCase cases[] = {
      {"53 cells from column 28 fit, the wide one last",
       {{Step::MOVE, 15, 28}, {Step::NAME, 0, 0, std::string(51, 'a') + WIDE}},
       15,
       80,
       true,
       {{15, std::string(27, ' ') + std::string(51, 'a') + "\u65e5_"}, {16, ""}}},
      {"54 cells from column 28 go whole to the next row",
       {{Step::MOVE, 15, 28}, {Step::NAME, 0, 0, std::string(52, 'a') + WIDE}},
       16,
       55,
       false,
       {{15, ""}, {16, std::string(52, 'a') + "\u65e5_"}}},
      {"combining marks take no cell of their own",
       {{Step::MOVE, 15, 28}, {Step::NAME, 0, 0, std::string(52, 'a') + MARKED}},
       15,
       80,
       true,
       {{15, std::string(27, ' ') + std::string(52, 'a') + "e\u0301"}}},
      {"a wide character does not straddle column 80: the cell is left blank",
       {{Step::FILL}, {Step::MOVE, 3, 1}, {Step::NAME, 0, 0, std::string(79, 'a') + WIDE + "b"}},
       4,
       4,
       false,
       {{3, std::string(79, 'a')}, {4, "\u65e5_b" + std::string(77, '#')}}},
      {"text over the left half blanks the right half",
       {{Step::MOVE, 2, 1},
        {Step::NAME, 0, 0, WIDE + WIDE},
        {Step::MOVE, 2, 1},
        {Step::TEXT, 0, 0, "x"}},
       2,
       2,
       false,
       {{2, "x \u65e5_"}}},
      {"text over the right half blanks the left half",
       {{Step::MOVE, 2, 1},
        {Step::NAME, 0, 0, WIDE + WIDE},
        {Step::MOVE, 2, 2},
        {Step::TEXT, 0, 0, "xy"}},
       2,
       4,
       false,
       {{2, " xy"}}},
      {"a wide character over the halves of two others",
       {{Step::MOVE, 2, 1},
        {Step::NAME, 0, 0, WIDE + WIDE},
        {Step::MOVE, 2, 2},
        {Step::NAME, 0, 0, WIDE}},
       2,
       4,
       false,
       {{2, " \u65e5_"}}},
      {"blanking a span keeps no half at either end",
       {{Step::MOVE, 2, 1},
        {Step::NAME, 0, 0, "a" + WIDE + "bc" + WIDE},
        {Step::MOVE, 2, 3},
        {Step::TEXT, 0, 0, "    "}},
       2,
       7,
       false,
       {{2, "a"}}},
  };
  ExpectWritten(cases);
  // Every wide character in the model has its right half, and every right half its left.
  ScreenModel screen;
  NameGlyphs names(HostEncoding::OfCodeset("UTF-8"));
  for (int column = 1; column <= 80; column += 3) {
    screen.MoveCursor(5, column);
    screen.WriteGlyphs(names.Of(WIDE + "x" + WIDE));
    screen.MoveCursor(5, (column * 7) % 80 + 1);
    screen.Write("yz");
  }
  for (int column = 1; column <= 80; ++column) {
    const ModelCell& cell = screen.At(5, column);
    const bool paired = (cell.width != 2 || (column < 80 && screen.At(5, column + 1).width == 0)) &&
                        (cell.width != 0 || (column > 1 && screen.At(5, column - 1).width == 2));
    EXPECT_TRUE(paired) << "column " << column;
  }
}

TEST(ScreenModelTest, ColoursGovernWritingClearingAndScrolling) {
  ScreenModel screen;
  EXPECT_EQ(screen.At(1, 1), (ModelCell{' ', 7, 0}));
  screen.SetColors(14, 1);
  screen.Write("ab");
  EXPECT_EQ(screen.At(1, 1), (ModelCell{'a', 14, 1}));
  EXPECT_EQ(screen.At(1, 3), (ModelCell{' ', 7, 0}));  // not yet written
  screen.SetColors(31, 15);
  screen.MoveCursor(24, 1);
  screen.LineEnd();
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(screen.At(24, column), (ModelCell{' ', 31, 15}));
  }
  EXPECT_EQ(screen.At(25, 1), (ModelCell{' ', 7, 0}));
  screen.SetColors(15, 1);
  screen.Clear();
  EXPECT_EQ(screen.At(25, 80), (ModelCell{' ', 15, 1}));
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);
}

// Text waits to be laid into cells until they are looked at, and one that a later text covers
// whole is dropped. Texts written over each other on a few rows, over wide characters, in
// colours that change under them, more of them at a time than wait at once, and looked at
// only now and then, must give the cells that writing them character by character gives.
TEST(ScreenModelTest, TextWaitingToBeLaidGivesTheSameCells) {
  const std::string texts[] = {
      "processing.... ",    "C:\\A\\ONE.BAK", "C:\\A\\TWO.BAK",     " Deleted",
      std::string(74, ' '), "\x01\xb0\xdb",   std::string(80, '-'), "x"};
  const int colours[][2] = {{7, 0}, {15, 1}, {7, 1}, {15, 0}, {30, 4}};
  ScreenModel screen;
  ScreenModel byCharacter;
  for (int step = 0; step < 400; ++step) {
    const std::string& text = texts[(step * 3 + step / 7) % std::size(texts)];
    const int* colour = colours[(step / 5) % std::size(colours)];
    const int row = 1 + (step / 3) % 3;
    const int column = 1 + (step * 7) % 80;
    // Now and then a wide character under the first or the last cell of the text: its other
    // half is blanked too.
    const int end = column + static_cast<int>(text.size()) - 1;
    const int wideAt = step % 11 == 0 ? std::max(column - 1, 1) : step % 13 == 0 ? end : 0;
    if (wideAt > 0 && wideAt < ScreenModel::COLUMNS) {
      const Glyph wide{U'\u65e5', {}, 2};
      for (ScreenModel* model : {&screen, &byCharacter}) {
        model->MoveCursor(row, wideAt);
        model->WriteGlyphs(std::span(&wide, 1));
      }
    }
    for (ScreenModel* model : {&screen, &byCharacter}) {
      model->SetColors(colour[0], colour[1]);
      model->MoveCursor(row, column);
    }
    screen.Write(text);
    // Write's own rule first: a text that does not fit the rest of the row starts the next.
    if (static_cast<int>(text.size()) > 81 - column && column != 1) byCharacter.LineEnd();
    for (const char byte : text) byCharacter.PutChar(static_cast<std::uint8_t>(byte));
    ASSERT_EQ(screen.Row(), byCharacter.Row());
    ASSERT_EQ(screen.Column(), byCharacter.Column());
    if (step % 17 != 16 && step != 399) continue;
    for (int r = 1; r <= ScreenModel::ROWS; ++r) {
      for (int c = 1; c <= ScreenModel::COLUMNS; ++c) {
        ASSERT_EQ(screen.At(r, c), byCharacter.At(r, c))
            << "step " << step << ", row " << r << ", column " << c;
      }
    }
  }
}

TEST(ScreenModelTest, BlankAndGeneration) {
  ScreenModel screen;
  EXPECT_TRUE(screen.Blank());
  const auto before = screen.Generation();
  screen.SetColors(1, 2);
  EXPECT_EQ(screen.Generation(), before);  // colours alone change no cell
  screen.Write(std::string(1, '\0'));      // NUL shows as a blank
  EXPECT_TRUE(screen.Blank());
  EXPECT_GT(screen.Generation(), before);
  screen.Write("x");
  EXPECT_FALSE(screen.Blank());
  EXPECT_FALSE(screen.RowBlank(1));
  EXPECT_TRUE(screen.RowBlank(2));
}

}  // namespace
