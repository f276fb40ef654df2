// Frames sent to the terminal, and pages written out in page mode.

#include "platform/console/renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/page_writer.h"

namespace {

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(RendererTest, FirstFrameTakesTheTerminalAndDrawsEverything) {
  ScreenModel screen;
  Renderer renderer(ColorMode::PALETTE16);
  const std::string frame = renderer.Frame(screen, false);
  EXPECT_EQ(frame.rfind("\x1b[?25l\x1b[?7l", 0), 0U);  // cursor hidden, autowrap off
  EXPECT_EQ(Count(frame, " "), 2000U);
  EXPECT_EQ(Count(frame, "\x1b[37;40;25m"), 1U);  // grey on black, set once
}

TEST(RendererTest, OnlyChangedCellsAndNothingForNoChange) {
  ScreenModel screen;
  Renderer renderer(ColorMode::PALETTE16);
  renderer.Frame(screen, false);
  EXPECT_EQ(renderer.Frame(screen, false), "");
  screen.MoveCursor(15, 3);
  screen.Write("ab");
  EXPECT_EQ(renderer.Frame(screen, false), "\x1b[15;3Hab");
  screen.MoveCursor(15, 3);
  screen.Write("ac");  // only the second cell differs
  EXPECT_EQ(renderer.Frame(screen, false), "\x1b[15;4Hc");
  screen.MoveCursor(25, 80);
  screen.Write("z");
  EXPECT_EQ(renderer.Frame(screen, false), "\x1b[25;80Hz");
  screen.MoveCursor(1, 1);
  EXPECT_EQ(renderer.Frame(screen, false), "");  // a moved hidden cursor shows nothing
}

TEST(RendererTest, SixteenColoursInDosOrder) {
  struct Case {
    int foreground, background;
    const char* parameters;
  };
  const Case cases[] = {
      {0, 0, "30;40;25"},  {1, 0, "34;40;25"},  {4, 0, "31;40;25"},  {6, 0, "33;40;25"},
      {7, 0, "37;40;25"},  {8, 0, "90;40;25"},  {9, 0, "94;40;25"},  {14, 1, "93;44;25"},
      {15, 1, "97;44;25"}, {12, 6, "91;43;25"}, {17, 0, "34;40;5"},  {31, 9, "97;44;5"},
      {7, 15, "37;47;25"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ColorParameters(ColorMode::PALETTE16, test.foreground, test.background), test.parameters)
        << test.foreground << "," << test.background;
  }
  EXPECT_EQ(ColorParameters(ColorMode::TRUECOLOR, 6, 1), "38;2;170;85;0;48;2;0;0;170;25");
  EXPECT_EQ(ColorParameters(ColorMode::TRUECOLOR, 31, 15), "38;2;255;255;255;48;2;170;170;170;5");
}

TEST(RendererTest, ColourModesFromTheEnvironment) {
  EXPECT_EQ(ColorModeFor(nullptr, nullptr), ColorMode::PALETTE16);
  EXPECT_EQ(ColorModeFor("truecolor", nullptr), ColorMode::TRUECOLOR);
  EXPECT_EQ(ColorModeFor("24bit", nullptr), ColorMode::TRUECOLOR);
  EXPECT_EQ(ColorModeFor("yes", nullptr), ColorMode::PALETTE16);
  // Only a non-empty NO_COLOR turns the colours off.
  EXPECT_EQ(ColorModeFor("truecolor", ""), ColorMode::TRUECOLOR);
  EXPECT_EQ(ColorModeFor(nullptr, ""), ColorMode::PALETTE16);
  EXPECT_EQ(ColorModeFor("truecolor", "1"), ColorMode::NONE);
  EXPECT_EQ(ColorModeFor(nullptr, "0"), ColorMode::NONE);
}

TEST(RendererTest, NoColorSendsNoColours) {
  ScreenModel screen;
  screen.SetColors(14, 1);
  screen.Clear();
  screen.Write("x");
  Renderer renderer(ColorMode::NONE);
  const std::string frame = renderer.Frame(screen, true);
  // Only the reset that every start sends; no colour at all.
  EXPECT_EQ(Count(frame, "m"), 1U) << frame;
  EXPECT_EQ(Count(frame, "\x1b[0m"), 1U);
  EXPECT_NE(frame.find('x'), std::string::npos);
}

TEST(RendererTest, GlyphsAndCursor) {
  ScreenModel screen;
  Renderer renderer(ColorMode::PALETTE16);
  renderer.Frame(screen, false);
  screen.Write("\x01\x1b\xdb");
  const std::string frame = renderer.Frame(screen, true);
  EXPECT_EQ(frame, "\x1b[1;1H\u263A\u2190\u2588\x1b[?25h");
  // The escape byte goes out as its glyph, never as ESC.
  EXPECT_EQ(Count(frame, "\x1b"), 2U);
  // Shown cursor, then hidden again while drawing.
  screen.Write("a");
  EXPECT_EQ(renderer.Frame(screen, false), "\x1b[?25la");
}

TEST(RendererTest, ReleaseLeavesTheShellPromptBelow) {
  ScreenModel screen;
  Renderer renderer(ColorMode::PALETTE16);
  screen.MoveCursor(6, 1);
  EXPECT_EQ(renderer.Release(screen), "\x1b[0m\x1b[6;1H\x1b[?7h\x1b[?25h");
  screen.Write("*Break*");
  EXPECT_EQ(renderer.Release(screen), "\x1b[0m\x1b[6;8H\x1b[?7h\x1b[?25h\r\n");
}

TEST(PageWriterTest, RowsToTheLastNonBlankOneTrimmedAsUtf8) {
  ScreenModel screen;
  EXPECT_EQ(PageText(screen), "\f\n");
  screen.Write("Title   ");
  screen.MoveCursor(3, 5);
  screen.SetColors(14, 1);
  screen.Write("caf\x82 \xb0");
  screen.MoveCursor(25, 80);
  screen.Write(" ");  // blank in colour: still blank
  EXPECT_EQ(PageText(screen), "Title\n\n    caf\u00e9 \u2591\n\f\n");
  screen.MoveCursor(25, 80);
  screen.Write("!");
  const std::string page = PageText(screen);
  EXPECT_EQ(Count(page, "\n"), 26U);
  EXPECT_EQ(page.substr(page.size() - 83), std::string(79, ' ') + "!\n\f\n");
}

}  // namespace
