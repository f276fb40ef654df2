// The console in a real pseudo-terminal: the drawn screen against the model, the keys, the
// control keys between steps, and the terminal as it is given back after every kind of end.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console/screen_model.h"
#include "tests/console/cell_text.h"
#include "tests/console/console_script.h"
#include "tests/console/driver_run.h"
#include "tests/console/screen_check.h"

namespace {

// The reply is being typed: the cursor shows at (row, column).
bool AtReply(const PtySession& session, int row, int column) {
  return session.CursorVisible() && session.CursorRow() == row && session.CursorColumn() == column;
}

void ExpectScreenIsModel(const PtySession& session, const ScreenModel& model) {
  for (int row = 1; row <= ScreenModel::ROWS; ++row) {
    for (int column = 1; column <= ScreenModel::COLUMNS; ++column) {
      const ModelCell& expected = model.At(row, column);
      const auto shown = session.Cell(row, column);
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      ASSERT_EQ(shown.text, CellText(expected));
      ASSERT_EQ(shown.foreground, expected.foreground & 15);
      ASSERT_EQ(shown.background, expected.background & 7);
      ASSERT_EQ(shown.blink, expected.foreground >= 16);
    }
  }
}

// Tells the work of a script ("until:go") to end, once the keys sent so far have been read:
// the keys are taken during the work however slowly either side runs.
void EndTheWork(PtySession& session, const ScratchDir& scratch, const std::string& name = "go") {
  ASSERT_TRUE(session.WaitForInputTaken()) << session.Screen();
  scratch.Write(name, "");
}

// A check that something does not happen needs time to have passed in which it could have:
// another driver, started now, is seen to count to its end meanwhile. A state, not a time,
// so it holds however busy the machine is.
void LetAnotherRunFinish() {
  ScratchDir other;
  auto run = StartInTerminal(other, {"counter:50"});
  ASSERT_EQ(run->WaitExit(), 0);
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
    "clear",
    "colors:15,1",
    "line:.Title line",
    "colors:14,0",
    "move:12,47",
    "text:[",
    "colors:31,4",
    "move:5,1",
    "text:blinking white on red",
    "colors:7,15",
    "move:6,1",
    "text:grey on bright white shows on grey",
    "colors:2,3",
    "move:7,1",
    "text:\\x01\\x02\\x03\\x1b\\x7f\\xb0\\xb1\\xb2\\xc9\\xcd\\xbb\\xe0\\xff\\x00end",
    "colors:6,0",
    "move:24,1",
    "text:" + std::string(80, '='),
    "move:25,75",
    "text:corner",
    "colors:10,5",
    "move:20,30",
    "reply"};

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

TEST(TerminalTest, AResumedFailureLeavesTheScreenAsItWas) {
  // A cursor position and colours out of range reach the trap; the writing goes on where
  // it stood and in the colours it had.
  const std::vector<std::string> valid = {"clear",  "colors:14,1", "line:before", "move:3,4",
                                          "text:x", "move:20,30",  "reply"};
  ScratchDir scratch;
  auto session =
      StartInTerminal(scratch, {"clear", "colors:14,1", "line:before", "move:3,4", "move:30,1",
                                "colors:32,0", "text:x", "move:20,30", "reply"});
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 20, 32); })) << session->Screen();
  ExpectScreenIsModel(*session, ModelOf(valid));
  EXPECT_EQ(session->Row(3), "   x");
  session->Send("\r");
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("records"), "trap 5\ntrap 5\nreply []\n");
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
  for (std::size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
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
  struct Keys {
    std::string bytes;
    const char* shown = nullptr;  // row 5 once they have acted, awaited before the next keys
  };
  struct Case {
    const char* name;
    std::vector<Keys> keys;  // sent one after another, each read before the next is sent
    const char* reply;
    const char* row;
  };
  const Case cases[] = {
      {"overwrite, insert, delete",
       {{"abc"},
        {"\x1b[D\x1b[D"},
        {"\x1b[2~"},
        {"X"},
        {"\x1b[F"},
        {"\x7f"},
        {"\x1b[H"},
        {"\x1b[3~"},
        {"\r"}},
       "Xb",
       "Name? Xb"},
      // The next key only after the erased line is shown: an Esc followed at once by a key
      // is a sequence, not Esc.
      {"Esc alone erases, after its wait",
       {{"zz", "Name? zz"}, {"\x1b", "Name?"}, {"q\r"}},
       "q",
       "Name? q"},
      {"words",
       {{"one two"}, {"\x1b[1;5D"}, {"\x1b[1;5F"}, {"\x1b[1;5D"}, {"\x1bOd"}, {"X"}, {"\r"}},
       "Xne",
       "Name? Xne"},
      {"value rules", {{"  \"a,b\"  \r"}}, "a,b", "Name?   \"a,b\""},
      {"function keys do nothing", {{"a"}, {"\x1bOP"}, {"\x1b[15~"}, {"b\r"}}, "ab", "Name? ab"},
      {"locale text", {{"caf\xc3\xa9\r"}}, "caf\x82", "Name? caf\u00e9"},
      // Pause holds the reply too; neither it nor the key that ends the hold is typed.
      {"Pause in a reply", {{"a"}, {"\x13"}, {"x"}, {"b\r"}}, "ab", "Name? ab"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, {"move:5,1", "text:Name", "reply", "line:done"});
    ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 7); }));
    for (const Keys& keys : test.keys) {
      session->Send(keys.bytes);
      ASSERT_TRUE(session->WaitForInputTaken());
      if (keys.shown != nullptr) {
        ASSERT_TRUE(session->WaitFor([&] { return session->Row(5) == keys.shown; }))
            << session->Screen();
      }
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
  for (const char* keys : {"\x1b[A", "\xe2\x82\xac"}) {
    session->Send(keys);
    ASSERT_TRUE(session->WaitForInputTaken());
  }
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
  LetAnotherRunFinish();
  EXPECT_TRUE(session->StillRunning());  // the prompt waits for a key
  session->Send("\x1b[A");               // a key of several bytes: none is left for the shell
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("records"), "");
  EXPECT_EQ(session->CursorRow(), 7);
  EXPECT_EQ(session->CursorColumn(), 1);
}

struct Ending {
  const char* name;
  int signal;       // 0: the key below
  const char* key;  // sent when signal is 0
  bool keyPrompt;   // "Hit any key" shown and answered
  bool brokenMark;  // "*Break*" shown
  bool killed;      // ended by a fatal signal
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
    auto session = StartInTerminal(scratch, {"colors:14,1", "move:10,5", "text:working",
                                             waits ? "until:never" : "mark", "mark"});
    ASSERT_TRUE(session->WaitForText("working")) << session->Screen();
    if (ending.key != nullptr) session->Send(ending.key);
    if (ending.signal != 0) session->Signal(ending.signal);
    if (ending.keyPrompt) {
      ASSERT_TRUE(session->WaitForText("Hit any key to return to system")) << session->Screen();
      session->Send(" ");
    }
    ExpectGivenBack(*session, ending.killed ? std::nullopt : std::optional<int>(0));
    EXPECT_EQ(session->Row(10).find("    working*Break*") == 0, ending.brokenMark)
        << session->Row(10);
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
  // Every tick is recorded, so the records show whether the run went on.
  auto session = StartInTerminal(scratch, {"ticks:stop", "reply"});
  ASSERT_TRUE(session->WaitFor([&] { return session->Row(1).size() >= 2; }));
  session->Send("\x13");
  // Once the key is read the run holds at once, before another tick.
  ASSERT_TRUE(session->WaitForInputTaken());
  const auto ticks = [&] {
    const std::string records = scratch.Read("records");
    return std::count(records.begin(), records.end(), '\n');
  };
  const auto held = ticks();
  LetAnotherRunFinish();
  EXPECT_EQ(ticks(), held);
  EXPECT_TRUE(session->StillRunning());
  session->Send("x");  // releases; the key itself is not kept
  ASSERT_TRUE(session->WaitFor([&] { return ticks() > held; }));
  scratch.Write("stop", "");
  session->Send("\r");  // the reply after the count gets this key alone
  ExpectGivenBack(*session);
  const std::string records = scratch.Read("records");
  EXPECT_EQ(records.substr(records.rfind("\nreply")), "\nreply []\n");
}

TEST(TerminalTest, KeysTypedDuringTheWorkWaitForTheNextReply) {
  struct Case {
    const char* name;
    const char* typed;  // during the work
    int replyColumn;    // 0: the typed keys end the reply; else where the reply then stands
    const char* shown;  // row 2 at that point
    const char* rest;   // typed at the reply
    const char* reply;  // as recorded
    const char* row;    // row 2 at the end
    std::size_t bells;
  };
  const Case cases[] = {
      {"a whole reply", "hello\r", 0, nullptr, nullptr, "hello", "? hello", 0},
      // Whether "ab" is ever drawn depends on when the next frame falls, so only the line
      // the Esc leaves is looked at.
      {"Esc erases the keys before it", "ab\x1b", 3, "?", "c\r", "c", "? c", 0},
      {"fifteen keys kept, the bell for the rest", "abcdefghijklmnopqrst", 18, "? abcdefghijklmno",
       "\r", "abcdefghijklmno", "? abcdefghijklmno", 5},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, {"line:ready", "until:go", "reply"});
    ASSERT_TRUE(session->WaitForText("ready"));
    session->Send(test.typed);
    EndTheWork(*session, scratch);
    if (test.replyColumn != 0) {
      ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 2, test.replyColumn); }))
          << session->Screen();
      EXPECT_EQ(session->Row(2), test.shown);
      session->Send(test.rest);
    }
    ExpectGivenBack(*session);
    EXPECT_EQ(scratch.Read("records"), std::string("reply [") + test.reply + "]\n");
    EXPECT_EQ(session->Row(2), test.row);
    std::size_t bells = 0;
    for (char c : session->Output()) bells += c == '\a' ? 1 : 0;
    EXPECT_EQ(bells, test.bells);
  }
}

TEST(TerminalTest, TheKeyPromptDropsTypeAhead) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:ready", "until:go", "hitanykey", "mark"});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("abc");
  EndTheWork(*session, scratch);
  ASSERT_TRUE(session->WaitForText("Hit any key to return to system"));
  LetAnotherRunFinish();
  EXPECT_TRUE(session->StillRunning());
  EXPECT_EQ(scratch.Read("records"), "");
  session->Send("k");
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("records"), "mark\n");
}

TEST(TerminalTest, PrinterEchoFeedsLp) {
  ScratchDir scratch;
  scratch.Write("lp", "#!/bin/sh\ncat >> \"$PRINTED\"\n", true);
  auto session = StartInTerminal(
      scratch,
      {"line:ready", "until:go", "line:first", "line:caf\\x82", "text:part ", "line:one", "reply",
       "until:echo-off", "line:not printed"},
      {"PATH=" + scratch.path() + ":/usr/bin:/bin", "PRINTED=" + scratch.path() + "/printed"});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("\x10");
  EndTheWork(*session, scratch);
  ASSERT_TRUE(session->WaitFor([&] { return AtReply(*session, 5, 3); })) << session->Screen();
  session->Send(" x,y\r \"z\"\r");
  ASSERT_TRUE(session->WaitFor([&] { return session->Row(8) == "?  \"z\""; })) << session->Screen();
  session->Send("\x10");
  EndTheWork(*session, scratch, "echo-off");
  ExpectGivenBack(*session);
  EXPECT_EQ(scratch.Read("printed"),
            "first\ncaf\u00e9\npart one\n?  x,y\n\nRedo from start\n?  \"z\"\n");
  EXPECT_EQ(session->Output().find('\a'), std::string::npos);
}

TEST(TerminalTest, PrinterEchoWithoutLpRingsTheBell) {
  ScratchDir scratch;
  auto session = StartInTerminal(scratch, {"line:ready", "until:go", "line:first"},
                                 {"PATH=" + scratch.path()});
  ASSERT_TRUE(session->WaitForText("ready"));
  session->Send("\x10");
  EndTheWork(*session, scratch);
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
  auto session =
      StartInTerminal(scratch, {"line:hello", "reply", "clear", "line:bye"}, {"TERM=dumb"});
  // Keys only once the program has the terminal in raw mode, so that none is echoed.
  ASSERT_TRUE(session->WaitFor([&] { return (session->CurrentModes().c_lflag & ICANON) == 0; }));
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

namespace {

// Every wait for a key (Pause, a reply, "Hit any key") ends on Ctrl+Break and on each signal
// that ends the run as it does: the run breaks (Ctrl+C and SIGINT with the key prompt), or
// the key prompt, already the end, is over.
TEST(TerminalTest, EveryWaitForAKeyEndsOnABreak) {
  struct Wait {
    const char* name;
    std::vector<std::string> script;
    const char* key;  // sent once the work has begun, to start the wait
    const char* shown;
    bool atTheEnd;  // the wait is the key prompt itself: the script goes on past it
  };
  const Wait waits[] = {
      {"Pause", {"line:ready", "until:never", "mark"}, "\x13", "ready", false},
      {"a reply", {"line:ready", "reply", "mark"}, "", "ready", false},
      {"Hit any key",
       {"line:ready", "hitanykey", "mark"},
       "",
       "Hit any key to return to system",
       true},
  };
  struct Breaker {
    const char* name;
    int signal;  // 0: Ctrl+C typed
    bool keyPrompt;
  };
  const Breaker breakers[] = {{"Ctrl+C", 0, true},
                              {"SIGINT", SIGINT, true},
                              {"SIGTERM", SIGTERM, false},
                              {"SIGHUP", SIGHUP, false}};
  for (const Wait& wait : waits) {
    for (const Breaker& breaker : breakers) {
      SCOPED_TRACE(std::string(wait.name) + ", " + breaker.name);
      ScratchDir scratch;
      auto session = StartInTerminal(scratch, wait.script);
      ASSERT_TRUE(session->WaitForText(wait.shown)) << session->Screen();
      session->Send(wait.key);
      ASSERT_TRUE(session->WaitForInputTaken());
      if (breaker.signal == 0) {
        session->Send("\x03");
      } else {
        session->Signal(breaker.signal);
      }
      if (!wait.atTheEnd) {
        if (breaker.keyPrompt) {
          ASSERT_TRUE(session->WaitForText("Hit any key to return to system")) << session->Screen();
          session->Send(" ");
        }
        ExpectGivenBack(*session);
        EXPECT_NE(session->Screen().find("*Break*"), std::string::npos) << session->Screen();
      } else {
        ExpectGivenBack(*session);
      }
      EXPECT_EQ(scratch.Read("records"), wait.atTheEnd ? "mark\n" : "");
    }
  }
}

}  // namespace
