// Page mode and line input: the driver with piped standard input and output.

#include <gtest/gtest.h>

#include <string>

#include "tests/console/driver_run.h"

namespace {

// Each test gives the driver a list of steps and the bytes of its standard input, then compares
// what comes back: the exit status, the records of replies and traps, or the pages. Steps run in
// order against one screen. A page is the screen's rows down to the last non-blank one, closed by
// a form feed line, so even a blank last screen leaves "\f\n".
TEST(PagesTest, EachClearedScreenAndTheLastOneArePages) {
  const PipedResult result =
      RunPiped({"line:first", "clear", "clear", "colors:14,1", "line:caf\\x82   ", "move:3,5",
                "text:x", "move:25,78", "text:\\x01\\xdb\\x7f"},
               "");
  EXPECT_EQ(result.exitStatus, 0);
  // A blank screen cleared gives no page; colours do not show; CP437 becomes UTF-8.
  EXPECT_EQ(result.output, "first\n\f\ncaf\u00e9\n\n    x\n" + std::string(21, '\n') +
                               std::string(77, ' ') + "\u263a\u2588\u2302\n\f\n");
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
}

TEST(PagesTest, ABlankLastScreenIsStillAPage) {
  EXPECT_EQ(RunPiped({}, "").output, "\f\n");
  EXPECT_EQ(RunPiped({"line:a", "clear"}, "").output, "a\n\f\n\f\n");
}

TEST(PagesTest, TheFailureReportFollowsThePageItEnds) {
  const PipedResult result = RunPiped(
      {"line:on screen", "text:unknown error", "report:\\nFile not found in line 0\\n"}, "");
  // The report comes after the form feed, outside the page, and its own leading newline makes the
  // empty line.
  EXPECT_EQ(result.output, "on screen\nunknown error\n\f\n\nFile not found in line 0\n");
}

TEST(PagesTest, NoKeyPromptWhenNotInteractive) {
  const PipedResult result = RunPiped({"line:x", "hitanykey", "line:y", "break"}, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "x\ny\n*Break*\n\f\n");
}

struct LineCase {
  const char* name;
  std::string input;
  std::string records;
  std::string page;
};

// Both replies read from the same input, so a line refused inside the first one uses up a line the
// second would have had: after "ab,cd" is refused, "ok" answers the first reply and the second
// meets the end of input.
TEST(PagesTest, LineInputIsTypedLineByLine) {
  const std::string long300(300, 'w');
  // In the 255 case the prompt takes two columns, so the rows hold 78 + 80 + 80 + 17 characters.
  // Tab stops count from the start of the reply, not of the row: "a" and seven blanks make 8.
  const LineCase cases[] = {
      {"LF and CR LF", "  c  \r\nok\n", "reply [c]\nreply [ok]\n", "?   c\n? ok\n"},
      {"redo from start", "ab,cd\nok\n", "reply [ok]\nreply []\n",
       "? ab,cd\n\nRedo from start\n? ok\n?\n"},
      {"quoted", "\"a,b\"\n\"x\" \n", "reply [a,b]\nreply [x]\n", "? \"a,b\"\n? \"x\"\n"},
      {"end of input", "", "reply []\nreply []\n", "?\n?\n"},
      {"last line without a line end", "xyz", "reply [xyz]\nreply []\n", "? xyz\n?\n"},
      {"tab to a multiple of 8", "a\tb\n\n", "reply [a       b]\nreply []\n", "? a       b\n?\n"},
      {"editing keys in the line", "abc\x1b[D\x7fX\nq\x1b\n", "reply [aX]\nreply []\n",
       "? aX\n?\n"},
      {"the locale's text", "caf\xc3\xa9\n\xe2\x82\xac\n", "reply [caf\x82]\nreply []\n",
       "? caf\u00e9\n?\n"},
      {"255 characters kept", long300 + "\n\n", "reply [" + std::string(255, 'w') + "]\nreply []\n",
       "? " + std::string(78, 'w') + "\n" + std::string(80, 'w') + "\n" + std::string(80, 'w') +
           "\n" + std::string(17, 'w') + "\n?\n"},
  };
  for (const LineCase& test : cases) {
    SCOPED_TRACE(test.name);
    const PipedResult result = RunPiped({"reply", "reply"}, test.input);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.records, test.records);
    EXPECT_EQ(result.output, test.page + "\f\n");
  }
}

TEST(PagesTest, NoStandardInputIsTheEndOfInput) {
  const PipedResult result = RunPiped({"reply", "line:x", "reply"}, "", {}, /*closedInput=*/true);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.records, "reply []\nreply []\n");
  EXPECT_EQ(result.output, "?\nx\n?\n\f\n");
}

// The break drops the partial line: no reply is recorded, "cd" is never echoed and the mark step
// does not run.
TEST(PagesTest, CtrlCInALineBreaksTheRun) {
  const PipedResult result = RunPiped({"reply", "mark"},
                                      "ab\x03"
                                      "cd\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.records, "");
  EXPECT_EQ(result.output, "? ab*Break*\n\f\n");
}

// Each value is one past its limit (colour 31, row 25, column 80). The refused moves leave the
// cursor at the top left, where "ok" appears.
TEST(PagesTest, ArgumentsOutOfRangeReachTheTrap) {
  const PipedResult result = RunPiped({"colors:32,0", "move:26,1", "move:1,81", "line:ok"}, "");
  EXPECT_EQ(result.records, "trap 5\ntrap 5\ntrap 5\n");
  EXPECT_EQ(result.output, "ok\n\f\n");
}

}  // namespace
