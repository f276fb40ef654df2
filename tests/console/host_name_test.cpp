// Host names (listed paths) shown as the characters they name in the locale's encoding, and
// the program's own code page 437 glyphs written in it, under the C locale, an 8-bit one
// (Latin-1) and UTF-8: on the terminal, in plain pages and to the printer. The cells a name
// takes, after the progress text at the 53-cell edge and at the screen's edge, cell by cell;
// a wide character cut by the edge of a smaller terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host_text.h"
#include "tests/console/driver_run.h"
#include "tests/console/screen_check.h"
#include "tests/support/locales.h"

namespace {

// A driver step that shows `bytes` as a host name (the script's escapes kept out of it).
std::string NameStep(const std::string& bytes) {
  std::string step = "name:";
  for (const char c : bytes) {
    if (c == '\\') step += '\\';
    step += c;
  }
  return step;
}

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int at = 0; at < count; ++at) out += piece;
  return out;
}

// What a host name (or the program's own text) shows as in each locale, as UTF-8.
struct ShownCase {
  const char* what;
  std::string step;
  std::string shown[3];  // in the C locale, Latin-1 and UTF-8

  const std::string& In(TestLocale locale) const { return shown[static_cast<int>(locale)]; }
};

const std::string LONG_WIDE = Repeat("a", 50) + "\xe6\x97\xa5";  // 52 cells, the last wide

const ShownCase SHOWN[] = {
    {"café in UTF-8",
     NameStep("caf\xc3\xa9.bak"),
     {"caf??.bak", "caf\u00c3\u00a9.bak", "caf\u00e9.bak"}},
    {"bytes that CP437 would draw as box corners, around an OSC",
     NameStep("\xbc"
              "0;x\xbd.bak"),
     {"?0;x?.bak", "\u00bc0;x\u00bd.bak", "?0;x?.bak"}},
    {"café in Latin-1", NameStep("caf\xe9.bak"), {"caf?.bak", "caf\u00e9.bak", "caf?.bak"}},
    {"Cyrillic",
     NameStep("\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.bak"),
     {"??????????.bak", "\u00d0\u00be\u00d1?\u00d1?\u00d1?\u00d1?.bak",
      "\u043e\u0442\u0447\u0451\u0442.bak"}},
    {"East Asian wide",
     NameStep("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.bak"),
     {"?????????.bak", "\u00e6?\u00a5\u00e6?\u00ac\u00e8\u00aa?.bak", "\u65e5\u672c\u8a9e.bak"}},
    {"an emoji", NameStep("\xf0\x9f\x98\x80.bak"), {"????.bak", "\u00f0???.bak", "\U0001F600.bak"}},
    {"a combining mark", NameStep("e\xcc\x81.bak"), {"e??.bak", "e\u00cc?.bak", "e\u0301.bak"}},
    {"C1 controls, raw and in UTF-8",
     NameStep("\x9b"
              "2J\xc2\x9b"
              "2J.bak"),
     {"?2J??2J.bak", "?2J\u00c2?2J.bak", "?2J?2J.bak"}},
    {"52 cells ending in a wide character",
     NameStep(LONG_WIDE),
     {Repeat("a", 50) + "???", Repeat("a", 50) + "\u00e6?\u00a5", Repeat("a", 50) + "\u65e5"}},
    {"the program's own glyphs",
     "text:caf\\x82 \\xc9\\xcd\\xbb \\xb3\\x01\\xb0",
     {"caf? +-+ |??", "caf\u00e9 +-+ |??", "caf\u00e9 \u2554\u2550\u2557 \u2502\u263a\u2591"}},
};

// Each case in each locale, on the terminal and in the page.
TEST(HostNameTest, NamesAndGlyphsInEachLocale) {
  const Latin1Locale latin1;
  ForEachLocale(latin1, [&](TestLocale locale, const std::vector<std::string>& env) {
    for (const ShownCase& test : SHOWN) {
      SCOPED_TRACE(test.what);
      ScratchDir scratch;
      auto session = StartInTerminal(scratch, {"move:3,1", test.step}, env, 25, 80,
                                     locale == TestLocale::LATIN1);
      EXPECT_EQ(session->WaitExit(), 0);
      EXPECT_EQ(session->Row(3), test.In(locale));
      EXPECT_EQ(ForbiddenByte(locale, session->Output()), "");

      const PipedResult result = RunPiped({test.step}, "", env);
      const std::string& shown = test.In(locale);
      EXPECT_EQ(result.output,
                (locale == TestLocale::LATIN1 ? Latin1Bytes(shown) : shown) + "\n\f\n");
      EXPECT_EQ(ForbiddenByte(locale, result.output), "");
    }
  });
  if (!latin1.ok()) GTEST_SKIP() << "no Latin-1 locale: " << latin1.why();
}

// The cells of a row from column 1: ASCII one cell a character, a character with its marks
// in one cell, a wide character in two, its right half "" (what the terminal shows there);
// blanks after the last.
struct Piece {
  std::string text;
  int cells = 0;  // 0: ASCII, a cell for each character; else the cells of `text` as one
};
Piece Wide(const char* character) { return {character, 2}; }
std::vector<Piece> Marked(const std::string& lead, const std::string& cell, int count) {
  std::vector<Piece> pieces = {{lead}};
  for (int at = 0; at < count; ++at) pieces.push_back({cell, 1});
  return pieces;
}

std::vector<std::string> RowCells(const std::vector<Piece>& pieces) {
  std::vector<std::string> cells;
  for (const Piece& piece : pieces) {
    if (piece.cells == 0) {
      for (const char c : piece.text) cells.emplace_back(1, c);
      continue;
    }
    cells.push_back(piece.text);
    if (piece.cells == 2) cells.push_back("");
  }
  cells.resize(ScreenModel::COLUMNS, " ");
  return cells;
}

std::string CellsDifference(const PtySession& session, int row, const std::vector<Piece>& pieces) {
  const std::vector<std::string> cells = RowCells(pieces);
  for (int column = 1; column <= ScreenModel::COLUMNS; ++column) {
    const std::string shown = session.Cell(row, column).text;
    const std::string& want = cells[static_cast<std::size_t>(column - 1)];
    if (shown != want) {
      return "row " + std::to_string(row) + " column " + std::to_string(column) + ": \"" + shown +
             "\" for \"" + want + "\"";
    }
  }
  return "";
}

const std::string PROGRESS = "  processing.............. ";
const char* const NICHI = "\xe6\x97\xa5";  // 日, two cells

// After the progress text (column 27 on row 15), a name of up to 53 cells stays on row 15
// and the status goes to the next row when it does not fit after it; a longer name goes
// whole to row 16. A wide character that would straddle column 80 goes whole to the next
// row, leaving column 80 blank.
TEST(HostNameTest, TheProgressRowCountsCells) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<Piece> rows[3];  // rows 15, 16 and 17
  };
  const Case cases[] = {
      {"52 cells, the wide one in columns 78 and 79",
       Repeat("a", 50) + NICHI,
       {{{PROGRESS + Repeat("a", 50)}, Wide(NICHI)}, {{" Deleted"}}, {}}},
      {"53 cells, the wide one in columns 79 and 80",
       Repeat("a", 51) + NICHI,
       {{{PROGRESS + Repeat("a", 51)}, Wide(NICHI)}, {{" Deleted"}}, {}}},
      {"54 cells: whole to the next row",
       Repeat("a", 52) + NICHI,
       {{{PROGRESS}}, {{Repeat("a", 52)}, Wide(NICHI), {" Deleted"}}, {}}},
      {"53 cells of characters with combining marks",
       Repeat("e\xcc\x81", 53),
       {Marked(PROGRESS, "e\xcc\x81", 53), {{" Deleted"}}, {}}},
      {"a wide character at the screen's edge goes whole to the next row",
       Repeat("a", 79) + NICHI + "b",
       {{{PROGRESS}}, {{Repeat("a", 79)}}, {Wide(NICHI), {"b Deleted"}}}},
      {"a wide character that ends in column 80 stays",
       Repeat("a", 78) + NICHI + "b",
       {{{PROGRESS}}, {{Repeat("a", 78)}, Wide(NICHI)}, {{"b Deleted"}}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::vector<std::string> script = {"move:15,3", "text:processing.............. ",
                                             NameStep(test.name), "line: Deleted"};
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, script);
    EXPECT_EQ(session->WaitExit(), 0);
    for (int row = 15; row <= 17; ++row) {
      EXPECT_EQ(CellsDifference(*session, row, test.rows[row - 15]), "") << session->Screen();
    }
    // The page has the same rows.
    const PipedResult piped = RunPiped(script, "");
    EXPECT_NE(piped.output.find(session->Row(15) + "\n" + session->Row(16) + "\n"),
              std::string::npos)
        << piped.output;
  }
}

// A terminal narrower than the screen shows the cells that fit: a wide character cut by its
// edge shows as a blank there, and nothing after it moves. The reply's cursor stands where
// the model has it once the screen is drawn.
TEST(HostNameTest, AWideCharacterCutByTheEdgeMisplacesNothing) {
  const std::vector<std::string> script = {
      "move:15,3",
      "text:processing.............. ",
      NameStep(Repeat("a", 32) + NICHI + "b\xe6\x9c\xac" + Repeat("c", 14) + "\xe8\xaa\x9e"),
      "line:",
      NameStep("e\xcc\x81" + Repeat("x", 57) + "\xf0\x9f\x98\x80" + Repeat("y", 16) + NICHI),
      "move:20,1",
      "reply"};
  const ScreenModel model = ModelOf(script);
  // The wide characters of row 15 begin in columns 60, 63 and 79; of row 16 in 59 and 77.
  for (const int columns : {60, 59, 63, 79, 77, 80}) {
    SCOPED_TRACE(columns);
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, script, {}, 25, columns);
    ASSERT_TRUE(session->WaitFor([&] {
      return ScreenDifference(*session, model, 25, columns).empty() && session->CursorVisible();
    })) << ScreenDifference(*session, model, 25, columns)
        << "\n"
        << session->Screen();
    EXPECT_EQ(session->CursorRow(), 20);
    EXPECT_EQ(session->CursorColumn(), 3);
    session->Send("\r");
    EXPECT_EQ(session->WaitExit(), 0);
  }
}

// Printer echo prints what the screen shows, in the locale's encoding.
TEST(HostNameTest, PrinterEchoInTheLocalesEncoding) {
  const Latin1Locale latin1;
  ForEachLocale(latin1, [&](TestLocale locale, std::vector<std::string> env) {
    ScratchDir scratch;
    scratch.Write("lp", "#!/bin/sh\ncat >> \"$PRINTED\"\n", true);
    env.push_back("PATH=" + scratch.path() + ":/usr/bin:/bin");
    env.push_back("PRINTED=" + scratch.path() + "/printed");
    auto session =
        StartInTerminal(scratch,
                        {"line:ready", "until:go", NameStep("caf\xc3\xa9 \xe6\x97\xa5"), "text: ",
                         NameStep("\xbc"
                                  "0;x\xbd"),
                         "line:", "line:caf\\x82 \\xc9\\xcd\\xbb", "until:echo-off"},
                        env, 25, 80, locale == TestLocale::LATIN1);
    ASSERT_TRUE(session->WaitForText("ready")) << session->Screen();
    session->Send("\x10");
    ASSERT_TRUE(session->WaitForInputTaken());
    scratch.Write("go", "");
    ASSERT_TRUE(session->WaitFor([&] { return !session->Row(3).empty(); })) << session->Screen();
    session->Send("\x10");
    ASSERT_TRUE(session->WaitForInputTaken());
    scratch.Write("echo-off", "");
    EXPECT_EQ(session->WaitExit(), 0);
    const std::string printed[3] = {"caf?? ??? ?0;x?\ncaf? +-+\n",
                                    "caf\xc3\xa9 \xe6?\xa5 \xbc"
                                    "0;x\xbd\ncaf\xe9 +-+\n",
                                    "caf\u00e9 \u65e5 ?0;x?\ncaf\u00e9 \u2554\u2550\u2557\n"};
    EXPECT_EQ(scratch.Read("printed"), printed[static_cast<int>(locale)]);
  });
  if (!latin1.ok()) GTEST_SKIP() << "no Latin-1 locale: " << latin1.why();
}

}  // namespace
