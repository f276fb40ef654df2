// The console in a real pseudo-terminal: the drawn screen against the model, the keys, the
// control keys between steps, and the terminal as it is given back after every kind of end.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/screen_model.h"
#include "tests/console/console_script.h"
#include "tests/console/driver_run.h"

namespace {

// The reply is being typed: the cursor shows at (row, column).
bool AtReply(const PtySession& session, int row, int column) {
  return session.CursorVisible() && session.CursorRow() == row && session.CursorColumn() == column;
}

// The screen steps of a script applied to a model, as the console applies them.
ScreenModel ModelOf(const std::vector<std::string>& script) {
  ScreenModel screen;
  for (const ScriptStep& step : ParseScript(script)) {
    if (step.name == "clear") screen.Clear();
    if (step.name == "colors") screen.SetColors(step.numbers[0], step.numbers[1]);
    if (step.name == "move") screen.MoveCursor(step.numbers[0], step.numbers[1]);
    if (step.name == "text") screen.Write(step.text);
    if (step.name == "line") {
      screen.Write(step.text);
      screen.LineEnd();
    }
    if (step.name == "reply") screen.Write("? ");
  }
  return screen;
}

void ExpectScreenIsModel(const PtySession& session, const ScreenModel& model) {
  for (int row = 1; row <= ScreenModel::ROWS; ++row) {
    for (int column = 1; column <= ScreenModel::COLUMNS; ++column) {
      const ModelCell& expected = model.At(row, column);
      const auto shown = session.Cell(row, column);
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      ASSERT_EQ(shown.text, Cp437Utf8(expected.byte));
      ASSERT_EQ(shown.foreground, expected.foreground & 15);
      ASSERT_EQ(shown.background, expected.background & 7);
      ASSERT_EQ(shown.blink, expected.foreground >= 16);
    }
  }
}

void ExpectGivenBack(PtySession& session, std::optional<int> status = 0) {
  EXPECT_EQ(session.WaitExit(), status);
  EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
  EXPECT_TRUE(session.CursorVisible());
  // Default colours and autowrap back on, after the last drawing.
  const std::string& output = session.Output();
  EXPECT_NE(output.rfind("\x1b[0m"), std::string::npos);
  EXPECT_GT(output.rfind("\x1b[?7h"), output.rfind("\x1b[?7l"));
}

const std::vector<std::string> COLOURFUL = {
    "clear", "colors:15,1", "line:.Title line", "colors:14,0", "move:12,47", "text:[",
    "colors:31,4", "move:5,1", "text:blinking white on red", "colors:7,15", "move:6,1",
    "text:grey on bright white shows on grey", "colors:2,3", "move:7,1",
    "text:\\x01\\x02\\x03\\x1b\\x7f\\xb0\\xb1\\xb2\\xc9\\xcd\\xbb\\xe0\\xff\\x00end", "colors:6,0",
    "move:24,1", "text:" + std::string(80, '='), "move:25,75", "text:corner", "colors:10,5",
    "move:20,30", "reply"};

TEST(TerminalTest, DrawnScreenIsTheModelCellForCell) {
  for (const char* colorterm : {"COLORTERM=", "COLORTERM=truecolor"}) {
    SCOPED_TRACE(colorterm);
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, COLOURFUL, {colorterm});
    ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 20, 32); })) << session->Screen();
    ExpectScreenIsModel(*session, ModelOf(COLOURFUL));
    EXPECT_EQ(session->CursorColumn(), 32);
    session->Send("\r");
    ExpectGivenBack(*session);
  }
}

TEST(TerminalTest, NoColorKeepsPositions) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, COLOURFUL, {"NO_COLOR=1"});
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 20, 32); }));
  EXPECT_EQ(session->Row(5), "blinking white on red");
  EXPECT_EQ(session->Row(25), std::string(74, ' ') + "corner");
  EXPECT_TRUE(session->Cell(5, 1).defaultColors);
  EXPECT_TRUE(session->Cell(1, 1).defaultColors);
  // The only SGR sequence is the reset.
  const std::string& output = session->Output();
  for (std::size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
    const std::size_t final = output.find_first_not_of("0123456789;?", at + 2);
    ASSERT_NE(final, std::string::npos);
    if (output[final] == 'm') {
      EXPECT_EQ(output.substr(at, final - at + 1), "\x1b[0m");
    }
  }
  session->Send("\r");
  ExpectGivenBack(*session);
}

TEST(TerminalTest, ALargerTerminalShowsTheScreenTopLeft) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, COLOURFUL, {}, 30, 100);
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 20, 32); }));
  ExpectScreenIsModel(*session, ModelOf(COLOURFUL));
  for (int row = 1; row <= 30; ++row) {
    EXPECT_EQ(session->Cell(row, 81).text, " ");
    EXPECT_TRUE(session->Cell(row, 100).defaultColors);
  }
  EXPECT_EQ(session->Row(26), "");
  session->Send("\r");
  ExpectGivenBack(*session);
}

TEST(TerminalTest, EditingKeysAndTheReply) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // sent one after another
    const char* reply;
    const char* row;
  };
  const Case cases[] = {
      {"overwrite, insert, delete", {"abc", "\x1b[D\x1b[D", "\x1b[2~", "X", "\x1b[F", "\x7f", "\x1b[H", "\x1b[3~", "\r"},
       "Xb", "Name? Xb"},
      {"Esc alone erases, after its wait", {"zz", "\x1b", "q\r"}, "q", "Name? q"},
      {"words", {"one two", "\x1b[1;5D", "\x1b[1;5F", "\x1b[1;5D", "\x1bOd", "X", "\r"}, "Xne", "Name? Xne"},
      {"value rules", {"  \"a,b\"  \r"}, "a,b", "Name?   \"a,b\""},
      {"function keys do nothing", {"a", "\x1bOP", "\x1b[15~", "b\r"}, "ab", "Name? ab"},
      {"locale text", {"caf\xc3\xa9\r"}, "caf\x82", "Name? caf\u00e9"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, {"move:5,1", "text:Name", "reply", "line:done"});
    ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 7); }));
    for (const std::string& keys : test.keys) {
      session->Send(keys);
      session->Pump(120);  // beyond the wait that tells Esc from a sequence
    }
    ExpectGivenBack(*session);
    EXPECT_EQ(scratch.Read("records"), std::string("reply [") + test.reply + "]\n");
    EXPECT_EQ(session->Row(5), test.row);
    EXPECT_EQ(session->Row(6), "done");
  }
}

TEST(TerminalTest, BellForKeysWithoutUseAndCharactersWithoutGlyph) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"reply"});
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 1, 3); }));
  session->Send("\x1b[A");
  session->Pump(100);
  session->Send("\xe2\x82\xac");
  session->Pump(100);
  session->Send("\x1b[15~\r");
  ExpectGivenBack(*session);
  std::size_t bells = 0;
  for (char c : session->Output()) bells += c == '\a' ? 1 : 0;
  EXPECT_EQ(bells, 2U);
  EXPECT_EQ(scratch.Read("records"), "reply []\n");
}

TEST(TerminalTest, CtrlCAtAReplyBreaksWithTheKeyPrompt) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"move:5,1", "text:Name", "reply", "mark"});
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 7); }));
  session->Send("ab\x1b[D\x03");
  ASSERT_TRUE(session->WaitForText("Hit any key to return to system")) << session->Screen();
  EXPECT_EQ(session->Row(5), "Name? ab*Break*");
  EXPECT_EQ(session->Row(6), "Hit any key to return to system");
  session->Pump(200);
  EXPECT_FALSE(session->Exited());  // the prompt waits for a key
  session->Send("\x1b[A");          // a key of several bytes: none is left for the shell
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("records"), "");
  EXPECT_EQ(session->CursorRow(), 7);
  EXPECT_EQ(session->CursorColumn(), 1);
}

struct Ending {
  const char* name;
  int signal;         // 0: the key below
  const char* key;    // sent when signal is 0
  bool keyPrompt;     // "Hit any key" shown and answered
  bool brokenMark;    // "*Break*" shown
  bool killed;        // ended by a fatal signal
};

TEST(TerminalTest, TheTerminalIsGivenBackAfterEveryKindOfEnd) {
  const Ending endings[] = {
      {"normal end", 0, nullptr, false, false, false},
      {"Ctrl+C between steps", 0, "\x03", true, true, false},
      {"SIGINT", SIGINT, nullptr, true, true, false},
      {"SIGTERM", SIGTERM, nullptr, false, true, false},
      {"SIGHUP", SIGHUP, nullptr, false, true, false},
      {"crash", SIGSEGV, nullptr, false, false, true},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ScratchDir scratch;
    const bool waits = ending.signal != 0 || ending.key != nullptr;
    auto session = StartInTerminal(
        scratch, {"colors:14,1", "move:10,5", "text:working", waits ? "spin:20000" : "mark", "mark"});
    ASSERT_TRUE(session->WaitForText("working")) << session->Screen();
    if (ending.key != nullptr) session->Send(ending.key);
    if (ending.signal != 0) session->Signal(ending.signal);
    if (ending.keyPrompt) {
      ASSERT_TRUE(session->WaitForText("Hit any key to return to system")) << session->Screen();
      session->Send(" ");
    }
    ExpectGivenBack(*session, ending.killed ? std::nullopt : std::optional<int>(0));
    EXPECT_EQ(session->Row(10).find("    working*Break*") == 0, ending.brokenMark) << session->Row(10);
    if (!ending.keyPrompt) {
      EXPECT_EQ(session->Screen().find("Hit any key"), std::string::npos);
    }
    // Where output stopped, then a fresh line for the shell.
    if (!ending.killed) {
      EXPECT_EQ(session->CursorColumn(), 1);
      EXPECT_EQ(session->CursorRow(), ending.keyPrompt ? 12 : 11);
    }
  }
}

TEST(TerminalTest, AbortGivesTheTerminalBack) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:about to fail", "spin:100", "crash"});
  ExpectGivenBack(*session, std::nullopt);
  EXPECT_EQ(session->Row(1), "about to fail");
  EXPECT_EQ(session->CursorRow(), 2);
  EXPECT_EQ(session->CursorColumn(), 1);
}

TEST(TerminalTest, PauseHoldsTheRunUntilAnotherKey) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"counter:3000", "mark"});
  ASSERT_TRUE(session->WaitFor([&] { return session->Row(1).size() >= 2; }));
  session->Send("\x13");
  session->Pump(150);
  const std::string held = session->Row(1);
  session->Pump(400);
  EXPECT_EQ(session->Row(1), held);
  session->Send("x");  // releases; the key itself is not kept
  ASSERT_TRUE(session->WaitFor([&] { return session->Row(1) != held; }));
  session->Send("\x03");
  ASSERT_TRUE(session->WaitForText("Hit any key"));
  session->Send(" ");
  ExpectGivenBack(*session);
}

TEST(TerminalTest, KeysTypedDuringTheWorkWaitForTheNextReply) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:ready", "spin:600", "reply"});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("hello\r");
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("records"), "reply [hello]\n");
  EXPECT_EQ(session->Row(2), "? hello");
}

TEST(TerminalTest, TheKeyPromptDropsTypeAhead) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:ready", "spin:500", "hitanykey", "mark"});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("abc");
  ASSERT_TRUE(session->WaitForText("Hit any key to return to system"));
  session->Pump(300);
  EXPECT_FALSE(session->Exited());
  EXPECT_EQ(scratch.Read("records"), "");
  session->Send("k");
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("records"), "mark\n");
}

TEST(TerminalTest, PrinterEchoFeedsLp) {
  ScratchDir scratch;
  scratch.Write("lp", "#!/bin/sh\ncat >> \"$PRINTED\"\n", true);
  auto session = StartInTerminal(
      scratch, {"line:ready", "spin:400", "line:first", "line:caf\\x82", "text:part ",
                "line:one", "reply", "spin:3000", "line:not printed"},
      {"PATH=" + scratch.path() + ":/usr/bin:/bin", "PRINTED=" + scratch.path() + "/printed"});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("\x10");
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 3); })) << session->Screen();
  session->Send(" x,y\r \"z\"\r");
  ASSERT_TRUE(session->WaitFor([&] { return session->Row(8) == "?  \"z\""; })) << session->Screen();
  session->Send("\x10");
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("printed"),
            "first\ncaf\u00e9\npart one\n?  x,y\n\nRedo from start\n?  \"z\"\n");
  EXPECT_EQ(session->Output().find('\a'), std::string::npos);
}

TEST(TerminalTest, PrinterEchoWithoutLpRingsTheBell) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:ready", "spin:400", "line:first"},
                                 {"PATH=" + scratch.path()});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("\x10");
  ExpectGivenBack(*session);
  EXPECT_NE(session->Output().find('\a'), std::string::npos);
  EXPECT_EQ(session->Row(2), "first");
}

TEST(TerminalTest, OutputIsDrawnAtAFewFramesASecond) {
  ScratchDir scratch;
  // About two seconds of updates, one a millisecond.
  auto session = StartInTerminal(scratch, {"counter:2000"});
  ASSERT_TRUE(session->WaitExit(30000).has_value());
  std::size_t frames = 0;
  const std::string& output = session->Output();
  for (std::size_t at = output.find("\x1b[1;1H"); at != std::string::npos;
       at = output.find("\x1b[1;1H", at + 1)) {
    ++frames;
  }
  EXPECT_GT(frames, 5U);
  EXPECT_LT(frames, 250U);  // two thousand updates, far fewer frames
  EXPECT_EQ(session->Row(1), "1999");
}

TEST(TerminalTest, DumbTerminalGetsPagesAndTypedKeys) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:hello", "reply", "clear", "line:bye"}, {"TERM=dumb"});
  session->Pump(300);
  session->Send("x\r");
  ASSERT_TRUE(session->WaitExit().has_value());
  EXPECT_EQ(session->Output().find('\x1b'), std::string::npos);
  EXPECT_NE(session->Output().find("hello\r\n? x\r\n\f\r\nbye\r\n\f\r\n"), std::string::npos)
      << session->Output();
  EXPECT_EQ(scratch.Read("records"), "reply [x]\n");
  EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
}

}  // namespace

namespace {

TEST(TerminalTest, SigtermAtAReplyEndsWithoutTheKeyPrompt) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"move:3,1", "reply", "mark"});
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 3, 3); }));
  session->Send("ab");
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 3, 5); }));
  session->Signal(SIGTERM);
  ExpectGivenBack(*session);
  EXPECT_EQ(session->Row(3), "? ab*Break*");
  EXPECT_EQ(session->Screen().find("Hit any key"), std::string::npos);
  EXPECT_EQ(scratch.Read("records"), "");
}

TEST(TerminalTest, EscTypedDuringTheWorkActsAtTheReply) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:ready", "spin:500", "reply"});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("ab\x1b");
  // The keys typed ahead reach the reply, and the Esc erases them. (Whether "ab" is ever
  // drawn depends on when the next frame falls, so only the end of it is looked at.)
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 2, 3); })) << session->Screen();
  EXPECT_EQ(session->Row(2), "?");
  session->Send("c\r");
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("records"), "reply [c]\n");
}

TEST(TerminalTest, TypeAheadKeepsFifteenKeys) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:ready", "spin:800", "reply"});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("abcdefghijklmnopqrst");  // twenty keys, five too many
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 2, 18); }));
  session->Send("\r");
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("records"), "reply [abcdefghijklmno]\n");
  std::size_t bells = 0;
  for (char c : session->Output()) bells += c == '\a' ? 1 : 0;
  EXPECT_EQ(bells, 5U);
}

TEST(TerminalTest, TheFailureReportIsWrittenAtTheCursor) {
  ScratchDir scratch;
  auto session = StartInTerminal(
      scratch, {"move:4,1", "text:unknown error, shutting down",
                "report:\\nFile not found in line 0 of module TIRLOSKA at address 0000:0001\\n",
                "hitanykey"});
  ASSERT_TRUE(session->WaitForText("Hit any key to return to system"));
  EXPECT_EQ(session->Row(4), "unknown error, shutting down");
  EXPECT_EQ(session->Row(5), "File not found in line 0 of module TIRLOSKA at address 0000:0001");
  EXPECT_EQ(session->Row(6), "");
  EXPECT_EQ(session->Row(7), "Hit any key to return to system");
  session->Send("q");
  ExpectGivenBack(*session);
  EXPECT_EQ(session->CursorRow(), 8);
}

}  // namespace
