// Frames sent to the terminal, judged by what a terminal (libvterm) shows after them, and
// pages written out in page mode.

#include "platform/console/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <string>

#include "platform/console/name_glyphs.h"
#include "platform/console/page_writer.h"
#include "tests/console/cell_text.h"

namespace {

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// A terminal emulator in memory, of any size.
class Terminal {
 public:
  Terminal(int rows, int columns)
      : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<Terminal*>(user)->cursorVisible_ = value->boolean != 0;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vterm_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }
  bool CursorVisible() const { return cursorVisible_; }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return pos;
  }

  // "" when the terminal shows the model's rows 1..shownRows and columns 1..shownColumns
  // cell for cell (glyph; colours and blink when `colours`), blank cells elsewhere; else
  // the first cell that differs.
  std::string Difference(const ScreenModel& model, int shownRows, int shownColumns,
                         bool colours) const {
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        const std::string glyph = Text(row, column);
        const std::string where = std::to_string(row) + "," + std::to_string(column);
        const bool inside = row <= shownRows && column <= shownColumns;
        const ModelCell expected = inside ? model.At(row, column) : ModelCell{};
        const std::string want = inside ? CellText(expected, column == shownColumns) : " ";
        if (glyph != want) return where + ": \"" + glyph + "\" for \"" + want + "\"";
        // libvterm keeps no colours in the right half of a wide character: the left half's
        // are judged.
        if (!inside || !colours || expected.width == 0) continue;
        if (!VTERM_COLOR_IS_INDEXED(&cell.fg) ||
            cell.fg.indexed.idx != AnsiIndex(expected.foreground & 15) ||
            !VTERM_COLOR_IS_INDEXED(&cell.bg) ||
            cell.bg.indexed.idx != AnsiIndex(expected.background & 7) ||
            (cell.attrs.blink != 0) != (expected.foreground >= 16)) {
          return where + ": colours";
        }
      }
    }
    return "";
  }

  // What the cell at (row, column), counted from 1, shows; "" in the right half of a wide
  // character (libvterm marks it with (uint32_t)-1).
  std::string Text(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    std::string glyph = cell.chars[0] == 0 ? " " : "";
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0 &&
                    cell.chars[i] != static_cast<uint32_t>(-1);
         ++i)
      AppendUtf8(glyph, cell.chars[i]);
    return glyph;
  }

  bool AllDefaultColours() const {
    for (int row = 0; row < rows_; ++row) {
      for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ||
            cell.attrs.blink != 0) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  // DOS numbers colours blue-green-red from bit 0, ANSI red-green-blue.
  static int AnsiIndex(int dos) {
    return (dos & 8) | (dos & 2) | ((dos & 1) << 2) | ((dos & 4) >> 2);
  }
  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
};

// A model that uses every colour pair, blinking, every glyph and the bottom-right cell.
ScreenModel Colourful() {
  ScreenModel screen;
  for (int foreground = 0; foreground < 32; ++foreground) {
    for (int background = 0; background < 16; background += 3) {
      screen.SetColors(foreground, background);
      screen.Write("x");
    }
  }
  screen.SetColors(7, 0);
  screen.MoveCursor(10, 1);
  for (int byte = 0; byte < 256; ++byte) screen.Write(std::string(1, static_cast<char>(byte)));
  screen.MoveCursor(25, 80);
  screen.Write("z");
  return screen;
}

TEST(RendererTest, FramesBringAnyTerminalUpToTheModel) {
  ScreenModel screen = Colourful();
  Renderer renderer(ColorMode::PALETTE16, TerminalText::Utf8());
  Terminal terminal(25, 80);
  terminal.Feed("\x1b[31mleft over from before\r\nand more");
  terminal.Feed(renderer.Frame(screen, false));
  EXPECT_EQ(terminal.Difference(screen, 25, 80, true), "");
  EXPECT_FALSE(terminal.CursorVisible());
  EXPECT_EQ(renderer.Frame(screen, false), "");  // nothing changed, nothing sent
  // Changes after changes, each frame judged by the screen.
  const struct {
    int row, column;
    const char* text;
  } changes[] = {{15, 3, "processing.............. C:\\A.BAK"},
                 {15, 3, "pro"},
                 {1, 78, "abc"},
                 {24, 1, "\x1b[2J"}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.text);
    screen.SetColors(change.row % 16, change.column % 8);
    screen.MoveCursor(change.row, change.column);
    screen.Write(change.text);
    terminal.Feed(renderer.Frame(screen, false));
    EXPECT_EQ(terminal.Difference(screen, 25, 80, true), "");
  }
}

// Wide characters and combining marks, written over and written over again by text and by
// other wide characters: each frame leaves the terminal as the model cell for cell, in a
// terminal of the screen's size and in smaller ones whose edge cuts a wide character.
TEST(RendererTest, WideCharactersAndMarksFrameByFrame) {
  struct Change {
    int row, column;
    std::string text;
    bool name;  // a host name's glyphs, else code page 437 text
  };
  const Change changes[] = {
      {12, 55,
       "\xe6\x97\xa5"
       "e\xcc\x81\xf0\x9f\x98\x80\xe6\x9c\xacx",
       true},
      {12, 56, "ab", false},                       // over a right half: its left half blank
      {12, 57, "\xe8\xaa\x9e", true},              // over a left half: its right half blank
      {13, 59, "\xe6\x97\xa5\xe6\x9c\xac", true},  // across column 60
      {13, 78, "\xe6\x97\xa5", true},              // the last two columns
      {13, 59, "\xe6\x97\xa5\xe6\x9c\xac", true},  // the same again, in other colours
      {12, 50, std::string(30, ' '), false},
      {1, 1, "e\xcc\x81\xcc\x82\xe6\x97\xa5", true},
  };
  const struct { int rows, columns; } sizes[] = {{25, 80}, {25, 60}, {20, 59}, {25, 79}, {13, 61}};
  NameGlyphs names(HostEncoding::OfCodeset("UTF-8"));
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    ScreenModel screen;
    Renderer renderer(ColorMode::PALETTE16, TerminalText::Utf8());
    Terminal terminal(size.rows, size.columns);
    renderer.SetTerminalSize(size.rows, size.columns);
    int step = 0;
    for (const Change& change : changes) {
      SCOPED_TRACE(++step);
      screen.SetColors(step % 16, step % 8);
      screen.MoveCursor(change.row, change.column);
      if (change.name) {
        screen.WriteGlyphs(names.Of(change.text));
      } else {
        screen.Write(change.text);
      }
      terminal.Feed(renderer.Frame(screen, false));
      EXPECT_EQ(
          terminal.Difference(screen, std::min(size.rows, 25), std::min(size.columns, 80), true),
          "");
    }
  }
}

// Where a terminal's own table gives a character other cells than ours (libvterm gives
// U+1FA70, an emoji of Unicode 12, one cell; glibc two), the cells after it are still placed
// where the model has them.
TEST(RendererTest, ACharacterOfOtherWidthOnTheTerminalMisplacesNothingAfterIt) {
  NameGlyphs names(HostEncoding::OfCodeset("UTF-8"));
  ScreenModel screen;
  screen.MoveCursor(5, 10);
  const std::vector<Glyph>& glyphs = names.Of("\xf0\x9f\xa9\xb0xy");
  ASSERT_EQ(glyphs.size(), 3U);
  if (glyphs[0].width != 2) GTEST_SKIP() << "this C library gives U+1FA70 one cell too";
  screen.WriteGlyphs(glyphs);
  Renderer renderer(ColorMode::PALETTE16, TerminalText::Utf8());
  Terminal terminal(25, 80);
  terminal.Feed(renderer.Frame(screen, false));
  EXPECT_EQ(terminal.Text(5, 12), "x");
  EXPECT_EQ(terminal.Text(5, 13), "y");
  EXPECT_EQ(terminal.Text(5, 10), "\U0001FA70");
}

TEST(RendererTest, TheCursorShowsOnlyWhenAsked) {
  ScreenModel screen;
  Renderer renderer(ColorMode::PALETTE16, TerminalText::Utf8());
  Terminal terminal(25, 80);
  screen.MoveCursor(20, 30);
  screen.Write("? ");
  terminal.Feed(renderer.Frame(screen, true));
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_EQ(terminal.Cursor().row, 19);
  EXPECT_EQ(terminal.Cursor().col, 31);
  screen.Write("a");
  terminal.Feed(renderer.Frame(screen, false));
  EXPECT_FALSE(terminal.CursorVisible());
  EXPECT_EQ(terminal.Difference(screen, 25, 80, true), "");
}

TEST(RendererTest, NoColorKeepsTheTerminalsColours) {
  ScreenModel screen = Colourful();
  Renderer renderer(ColorMode::NONE, TerminalText::Utf8());
  Terminal terminal(25, 80);
  const std::string frame = renderer.Frame(screen, false);
  terminal.Feed(frame);
  EXPECT_EQ(terminal.Difference(screen, 25, 80, false), "");
  EXPECT_TRUE(terminal.AllDefaultColours());
}

TEST(RendererTest, ASmallerTerminalGetsExactlyThePartThatFits) {
  const struct { int rows, columns; } sizes[] = {{20, 60}, {24, 79}, {1, 1}, {40, 120}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    ScreenModel screen = Colourful();
    screen.MoveCursor(19, 55);
    Renderer renderer(ColorMode::PALETTE16, TerminalText::Utf8());
    Terminal terminal(size.rows, size.columns);
    renderer.SetTerminalSize(size.rows, size.columns);
    terminal.Feed(renderer.Frame(screen, true));
    EXPECT_EQ(
        terminal.Difference(screen, std::min(size.rows, 25), std::min(size.columns, 80), true), "");
    const bool shows = size.rows >= 19 && size.columns >= 55;
    EXPECT_EQ(terminal.CursorVisible(), shows);
    if (shows) {
      EXPECT_EQ(terminal.Cursor().row, 18);
      EXPECT_EQ(terminal.Cursor().col, 54);
    }
  }
}

TEST(RendererTest, SixteenColoursInDosOrder) {
  struct Case {
    int foreground, background;
    const char* parameters;
  };
  const Case cases[] = {
      {0, 0, "30;40;25"},  {1, 0, "34;40;25"},  {4, 0, "31;40;25"}, {6, 0, "33;40;25"},
      {7, 0, "37;40;25"},  {8, 0, "90;40;25"},  {9, 0, "94;40;25"}, {14, 1, "93;44;25"},
      {15, 1, "97;44;25"}, {12, 6, "91;43;25"}, {17, 0, "34;40;5"}, {31, 9, "97;44;5"},
      {7, 15, "37;47;25"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ColorParameters(ColorMode::PALETTE16, test.foreground, test.background),
              test.parameters)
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

TEST(RendererTest, ReleaseLeavesTheShellPromptBelow) {
  struct Case {
    const char* text;  // written from (6, 1)
    int row, column;   // where the terminal's cursor is left, from 1
  };
  const Case cases[] = {{"", 6, 1}, {"*Break*", 7, 1}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    ScreenModel screen;
    Renderer renderer(ColorMode::PALETTE16, TerminalText::Utf8());
    Terminal terminal(25, 80);
    screen.MoveCursor(6, 1);
    screen.Write(test.text);
    terminal.Feed(renderer.Frame(screen, false));
    terminal.Feed(renderer.Release(screen));
    EXPECT_TRUE(terminal.CursorVisible());
    EXPECT_EQ(terminal.Cursor().row + 1, test.row);
    EXPECT_EQ(terminal.Cursor().col + 1, test.column);
    EXPECT_EQ(terminal.Difference(screen, 25, 80, true), "");
    // What a dying signal sends is the same, built without allocating.
    char buffer[Renderer::RELEASE_SIZE];
    EXPECT_EQ(std::string(buffer, renderer.ReleaseInto(screen, buffer, sizeof buffer)),
              renderer.Release(screen));
  }
}

TEST(PageWriterTest, RowsToTheLastNonBlankOneTrimmedAsUtf8) {
  ScreenModel screen;
  EXPECT_EQ(PageText(screen, TerminalText::Utf8()), "\f\n");
  screen.Write("Title   ");
  screen.MoveCursor(3, 5);
  screen.SetColors(14, 1);
  screen.Write("caf\x82 \xb0");
  screen.MoveCursor(25, 80);
  screen.Write(" ");  // blank in colour: still blank
  EXPECT_EQ(PageText(screen, TerminalText::Utf8()), "Title\n\n    caf\u00e9 \u2591\n\f\n");
  screen.MoveCursor(25, 80);
  screen.Write("!");
  const std::string page = PageText(screen, TerminalText::Utf8());
  EXPECT_EQ(Count(page, "\n"), 26U);
  EXPECT_EQ(page.substr(page.size() - 83), std::string(79, ' ') + "!\n\f\n");
}

}  // namespace
