// The reply line key by key: editing, the 255-character limit and the bell, and the value
// rules with "Redo from start".

#include "platform/console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends keys one at a time to LineEditor and ReplyReader and checks both what they return and what
// they leave on a ScreenModel, with no terminal involved. LineEditor keeps the line, the editing
// position and the bell, and draws at the place where the cursor stood when it was constructed, so
// a test moves the cursor first. ReplyReader writes the "? " prompt when constructed; on Enter it
// either is DONE with a value or shows "Redo from start" and reads again. ReplyValue is tested
// alone for the rules that turn a typed line into a value.
Key Char(char c) { return Key{KeyKind::CHARACTER, static_cast<std::uint8_t>(c)}; }
Key K(KeyKind kind) { return Key{kind, 0}; }

std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Char(c));
  return keys;
}

// The character a cell shows, for the ASCII that these tests type.
char Shown(const ScreenModel& screen, int row, int column) {
  return static_cast<char>(screen.At(row, column).character);
}

// Drops the blanks at the end of the row, so blanks that a Tab leaves at the end of a line cannot
// be seen here; Line() is what checks those.
std::string RowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int column = 1; column <= ScreenModel::COLUMNS; ++column) {
    text += static_cast<char>(screen.At(row, column).character);  // ASCII alone here
  }
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
  // empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct EditCase {
  const char* name;
  std::vector<std::vector<Key>> keys;  // joined
  std::string line;
  // Characters before the cursor: 0 at the start, line.size() after the last one.
  std::size_t position;
  // How many of the keys rang, not whether the bell rang at all.
  int bells;
};

// Lets a case mix runs of typed text with single editing keys.
std::vector<Key> Join(const std::vector<std::vector<Key>>& parts) {
  std::vector<Key> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

TEST(LineEditorTest, EditingKeys) {
  // Positions count from 0. Tab after "abc" goes from 3 to 8 with five blanks, so the "d" ends at
  // 9. In overwrite mode a Tab from position 1 blanks b to h and leaves "ij" at 8. For Ctrl+Left,
  // digits belong to a word while commas and blanks separate: in "one, two3  four" the first press
  // goes to 11 and the second to 5.
  const EditCase cases[] = {
      {"typing appends", {Typed("abc")}, "abc", 3, 0},
      {"typing overwrites", {Typed("abc"), {K(KeyKind::HOME)}, Typed("X")}, "Xbc", 1, 0},
      {"Ins inserts",
       {Typed("abc"), {K(KeyKind::LEFT), K(KeyKind::INSERT)}, Typed("XY")},
       "abXYc",
       4,
       0},
      {"Ins twice overwrites again",
       {Typed("abc"), {K(KeyKind::HOME), K(KeyKind::INSERT), K(KeyKind::INSERT)}, Typed("Z")},
       "Zbc",
       1,
       0},
      {"Left and Right stop at the ends",
       {Typed("ab"), {K(KeyKind::LEFT), K(KeyKind::LEFT), K(KeyKind::LEFT), K(KeyKind::RIGHT)}},
       "ab",
       1,
       0},
      {"Right stops at the end", {Typed("ab"), {K(KeyKind::RIGHT)}}, "ab", 2, 0},
      {"End", {Typed("abc"), {K(KeyKind::HOME), K(KeyKind::END)}}, "abc", 3, 0},
      {"Backspace deletes before the cursor",
       {Typed("abcd"), {K(KeyKind::LEFT), K(KeyKind::BACKSPACE)}},
       "abd",
       2,
       0},
      {"Backspace at the start does nothing",
       {Typed("ab"), {K(KeyKind::HOME), K(KeyKind::BACKSPACE)}},
       "ab",
       0,
       0},
      {"Del deletes at the cursor",
       {Typed("abcd"), {K(KeyKind::HOME), K(KeyKind::DEL)}},
       "bcd",
       0,
       0},
      {"Del at the end does nothing", {Typed("ab"), {K(KeyKind::DEL)}}, "ab", 2, 0},
      {"Ctrl+End erases to the end",
       {Typed("abcdef"),
        {K(KeyKind::LEFT), K(KeyKind::LEFT), K(KeyKind::LEFT), K(KeyKind::CTRL_END)}},
       "abc",
       3,
       0},
      {"Esc erases all", {Typed("abc"), {K(KeyKind::LEFT), K(KeyKind::ESCAPE)}}, "", 0, 0},
      {"Ctrl+Left to the start of the word",
       {Typed("one two3  four"), {K(KeyKind::CTRL_LEFT)}},
       "one two3  four",
       10,
       0},
      {"Ctrl+Left twice over blanks and marks",
       {Typed("one, two3  four"), {K(KeyKind::CTRL_LEFT), K(KeyKind::CTRL_LEFT)}},
       "one, two3  four",
       5,
       0},
      {"Ctrl+Left from the start stays",
       {Typed("ab"), {K(KeyKind::HOME), K(KeyKind::CTRL_LEFT)}},
       "ab",
       0,
       0},
      {"Ctrl+Right to the next word",
       {Typed("one, two"), {K(KeyKind::HOME), K(KeyKind::CTRL_RIGHT)}},
       "one, two",
       5,
       0},
      {"Ctrl+Right past the last word goes to the end",
       {Typed("one two"), {K(KeyKind::HOME), K(KeyKind::CTRL_RIGHT), K(KeyKind::CTRL_RIGHT)}},
       "one two",
       7,
       0},
      {"Tab to the next multiple of 8",
       {Typed("abc"), {K(KeyKind::TAB)}, Typed("d")},
       "abc     d",
       9,
       0},
      {"Tab at a multiple of 8 adds 8",
       {Typed("abcdefgh"), {K(KeyKind::TAB)}},
       "abcdefgh        ",
       16,
       0},
      {"Tab overwrites in overwrite mode",
       {Typed("abcdefghij"), {K(KeyKind::HOME), K(KeyKind::RIGHT), K(KeyKind::TAB)}},
       "a       ij",
       8,
       0},
      {"function keys do nothing", {Typed("a"), {K(KeyKind::FUNCTION)}, Typed("b")}, "ab", 2, 0},
      {"a key without a use rings",
       {Typed("a"), {K(KeyKind::UNUSABLE), K(KeyKind::NO_GLYPH)}},
       "a",
       1,
       2},
  };
  for (const EditCase& test : cases) {
    SCOPED_TRACE(test.name);
    ScreenModel screen;
    LineEditor editor(screen);
    int bells = 0;
    for (const Key& key : Join(test.keys)) {
      // The table holds editing keys alone; Enter and Break, which end the line, have their own
      // test below.
      EXPECT_EQ(editor.Feed(key), LineEditor::Outcome::TYPING);
      // Asked after each key because the answer is only yes or no: asked once at the end, two
      // rings would count as one.
      bells += editor.TakeBell() ? 1 : 0;
    }
    EXPECT_EQ(editor.Line(), test.line);
    EXPECT_EQ(editor.Position(), test.position);
    EXPECT_EQ(bells, test.bells);
    // The screen shows the line where it began, and the cursor on the editing position.
    EXPECT_EQ(RowText(screen, 1), test.line.substr(0, test.line.find_last_not_of(' ') + 1));
    EXPECT_EQ(screen.Row(), 1);
    // True while the line stays on its first row, as these short lines do; a longer one would
    // wrap.
    EXPECT_EQ(screen.Column(), static_cast<int>(test.position) + 1);
  }
}

TEST(LineEditorTest, TwoHundredFiftyFiveCharacters) {
  ScreenModel screen;
  screen.MoveCursor(10, 3);
  LineEditor editor(screen);
  // Neighbouring letters differ, so a line shifted by one cell would show in the checks below.
  for (int i = 0; i < 255; ++i) editor.Feed(Char(static_cast<char>('a' + i % 26)));
  // The 255th character is still accepted; the limit is met by the next one.
  EXPECT_FALSE(editor.TakeBell());
  // The checks below index the line up to 254, so the test stops if it is shorter.
  ASSERT_EQ(editor.Line().size(), 255U);
  editor.Feed(Char('!'));
  EXPECT_TRUE(editor.TakeBell());
  EXPECT_EQ(editor.Line().size(), 255U);
  // Overwriting inside a full line is allowed; inserting and a Tab past the end are not.
  editor.Feed(K(KeyKind::HOME));
  editor.Feed(Char('Z'));
  EXPECT_FALSE(editor.TakeBell());
  EXPECT_EQ(editor.Line()[0], 'Z');
  editor.Feed(K(KeyKind::INSERT));
  editor.Feed(Char('Y'));
  EXPECT_TRUE(editor.TakeBell());
  editor.Feed(K(KeyKind::END));
  // From position 255 the next multiple of 8 is 256, one more than the line may hold.
  editor.Feed(K(KeyKind::TAB));
  EXPECT_TRUE(editor.TakeBell());
  EXPECT_EQ(editor.Line().size(), 255U);
  // The line runs from (10, 3) over rows 10 to 13; the cursor waits after its last character.
  EXPECT_EQ(Shown(screen, 10, 3), 'Z');
  // Row 10 takes 78 characters from column 3, rows 11 and 12 take 80 each, and the 17 left end at
  // column 17 of row 13.
  EXPECT_EQ(Shown(screen, 13, 17), editor.Line()[254]);
  EXPECT_EQ(screen.Row(), 13);
  EXPECT_EQ(screen.Column(), 18);
  // Deleting from the front moves the rest back and blanks the cell it left.
  editor.Feed(K(KeyKind::HOME));
  editor.Feed(K(KeyKind::DEL));
  EXPECT_EQ(Shown(screen, 13, 17), ' ');
  // The line now has 254 characters: index 253 is the 'u' that was at 254 before the deletion.
  EXPECT_EQ(Shown(screen, 13, 16), editor.Line()[253]);
}

TEST(LineEditorTest, ALineThatReachesTheBottomScrollsWithTheScreen) {
  ScreenModel screen;
  screen.MoveCursor(1, 1);
  screen.Write("top");
  // Six cells are left on row 24, for 012345. The 6 then needs a new row, the screen scrolls, and
  // the start of the line moves up to row 23.
  screen.MoveCursor(24, 75);
  LineEditor editor(screen);
  for (char c : std::string("0123456789")) editor.Feed(Char(c));
  EXPECT_EQ(RowText(screen, 23), std::string(74, ' ') + "012345");
  EXPECT_EQ(RowText(screen, 24), "6789");
  EXPECT_EQ(RowText(screen, 1), "");  // "top" scrolled away
  editor.Feed(K(KeyKind::HOME));
  // Home has to follow the scroll: the line began on row 24 but its first character is now on row
  // 23.
  EXPECT_EQ(screen.Row(), 23);
  EXPECT_EQ(screen.Column(), 75);
  editor.Feed(K(KeyKind::INSERT));
  editor.Feed(Char('X'));
  // Inserting pushes the 5 out of column 80 to the start of row 24, so both rows are redrawn.
  EXPECT_EQ(RowText(screen, 23), std::string(74, ' ') + "X01234");
  EXPECT_EQ(RowText(screen, 24), "56789");
}

TEST(LineEditorTest, ALineOnTheRowThatNeverScrollsEndsWithIt) {
  ScreenModel screen;
  // Columns 77 to 80 hold four characters. The fifth is refused with a bell, long before the 255
  // limit, because this row has nowhere to go on.
  screen.MoveCursor(25, 77);
  LineEditor editor(screen);
  for (char c : std::string("abcde")) editor.Feed(Char(c));
  EXPECT_EQ(editor.Line(), "abcd");
  EXPECT_TRUE(editor.TakeBell());
  EXPECT_TRUE(screen.PastEnd());
}

TEST(LineEditorTest, EnterAndBreakLeaveTheCursorAfterTheText) {
  for (const KeyKind end : {KeyKind::ENTER, KeyKind::BREAK}) {
    ScreenModel screen;
    LineEditor editor(screen);
    for (const Key& key : Typed("abc")) editor.Feed(key);
    // Takes the cursor away from the end first; otherwise column 4 would prove nothing about the
    // ending key.
    editor.Feed(K(KeyKind::HOME));
    EXPECT_EQ(editor.Feed(K(end)),
              end == KeyKind::ENTER ? LineEditor::Outcome::ENTERED : LineEditor::Outcome::BROKEN);
    EXPECT_EQ(screen.Column(), 4);
  }
}

// An empty result means "Redo from start". Without quotes, blanks at both ends go, inner ones stay
// and a comma means redo. A quote counts as an opening one only as the first character after any
// blanks: up to the closing quote everything is kept, commas too, and only blanks may follow it.
TEST(ReplyValueTest, Values) {
  struct Case {
    const char* line;
    bool redo;
    // Compared only when redo is false.
    const char* value;
  };
  const Case cases[] = {
      {"", false, ""},
      {"   ", false, ""},
      {"c", false, "c"},
      {"   c   ", false, "c"},
      {"Yes Sir", false, "Yes Sir"},
      {"c,d", true, ""},
      {"c,", true, ""},
      {"c ,  ", true, ""},
      {"\"c\"x", true, ""},
      {"\"c\"   ", false, "c"},
      {"  \"a,b\"", false, "a,b"},
      {"\" a b ", false, " a b "},  // open quote: to the end, as typed
      {"\"\"", false, ""},
      {"ab\"c", false, "ab\"c"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    const auto value = ReplyValue(test.line);
    EXPECT_EQ(!value.has_value(), test.redo);
    if (value) {
      EXPECT_EQ(*value, test.value);
    }
  }
}

// Types a whole dialogue into one reader, with '\n' as Enter. A redo simply goes on with the next
// characters, and the first DONE ends it. `done` tells an empty reply from a reply that never
// ended, since both return "".
std::string Reply(ScreenModel& screen, const std::string& typed, bool& done) {
  ReplyReader reader(screen);
  done = false;
  for (char c : typed) {
    const Key key = c == '\n' ? K(KeyKind::ENTER) : Char(c);
    if (reader.Feed(key) == ReplyReader::Outcome::DONE) {
      done = true;
      return reader.Value();
    }
  }
  return "";
}

TEST(ReplyReaderTest, RedoFromStartTwoRowsBelow) {
  for (const char* first : {"c,d", "\"c\"x"}) {
    SCOPED_TRACE(first);
    ScreenModel screen;
    screen.MoveCursor(12, 68);
    bool done = false;
    // Enter on row 12 leads to row 13, which stays empty; the message is on 14, the new prompt on
    // 15, and the second Enter ends on 16. All of these start at column 1, although the first
    // prompt stood at column 68.
    const std::string value = Reply(screen, std::string(first) + "\n  c  \n", done);
    EXPECT_TRUE(done);
    EXPECT_EQ(value, "c");
    EXPECT_EQ(RowText(screen, 12), std::string(67, ' ') + "? " + first);
    EXPECT_EQ(RowText(screen, 13), "");
    EXPECT_EQ(RowText(screen, 14), "Redo from start");
    // The blanks typed before the c stay on the screen after "? "; only the value loses them.
    EXPECT_EQ(RowText(screen, 15), "?   c");
    EXPECT_EQ(screen.Row(), 16);
    EXPECT_EQ(screen.Column(), 1);
  }
}

TEST(ReplyReaderTest, RedoAndDoneTellTheLineAsTyped) {
  ScreenModel screen;
  ReplyReader reader(screen);
  for (char c : std::string(" a, b")) reader.Feed(Char(c));
  EXPECT_EQ(reader.Feed(K(KeyKind::ENTER)), ReplyReader::Outcome::REDO);
  EXPECT_EQ(reader.Entered(), " a, b");
  // The refused line must be gone by now, or Entered() would still begin with " a, b".
  for (char c : std::string(" \"q\" ")) reader.Feed(Char(c));
  EXPECT_EQ(reader.Feed(K(KeyKind::ENTER)), ReplyReader::Outcome::DONE);
  EXPECT_EQ(reader.Entered(), " \"q\" ");
  EXPECT_EQ(reader.Value(), "q");
}

TEST(ReplyReaderTest, PromptValuesAndLineEnd) {
  struct Case {
    const char* typed;
    const char* value;
  };
  // Enter alone is a complete reply with an empty value, not a redo.
  const Case cases[] = {{"  c  \n", "c"}, {"\"a,b\"\n", "a,b"}, {"\n", ""}, {"Hello\n", "Hello"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.typed);
    ScreenModel screen;
    screen.MoveCursor(5, 10);
    bool done = false;
    EXPECT_EQ(Reply(screen, test.typed, done), test.value);
    EXPECT_TRUE(done);
    EXPECT_EQ(Shown(screen, 5, 10), '?');
    EXPECT_EQ(Shown(screen, 5, 11), ' ');
    EXPECT_EQ(screen.Row(), 6);
    EXPECT_EQ(screen.Column(), 1);
  }
}

TEST(ReplyReaderTest, PromptThatDoesNotFitGoesToTheNextRow) {
  ScreenModel screen;
  screen.MoveCursor(3, 80);
  // The prompt needs two cells and one is left on row 3, so it is not split but goes whole to row
  // 4.
  ReplyReader reader(screen);
  EXPECT_EQ(RowText(screen, 4), "?");
  EXPECT_EQ(screen.Row(), 4);
  EXPECT_EQ(screen.Column(), 3);
}

TEST(ReplyReaderTest, EightyCharactersAndEnterLeaveNoEmptyRow) {
  ScreenModel screen;
  ReplyReader reader(screen);
  // The two cells of the prompt and 78 characters fill row 1 exactly. The cursor then waits past
  // column 80 instead of moving to row 2.
  for (int i = 0; i < 78; ++i) reader.Feed(Char('x'));
  EXPECT_TRUE(screen.PastEnd());
  EXPECT_EQ(reader.Feed(K(KeyKind::ENTER)), ReplyReader::Outcome::DONE);
  // Enter takes the place of the wrap still due; if both counted, the cursor would be on row 3
  // with an empty row above it.
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Column(), 1);
}

}  // namespace
