// `tirloska > out.txt` typed at a terminal: the keyboard is the terminal, which echoes each
// line typed to itself, and standard output a file, which gets the screens as plain pages.
// The pages read as the screen did: each reply's line ends where Enter was pressed, the
// confirmation follows the drive question on a line of its own, no page is written twice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/pty_session.h"

namespace {

// The title and the introduction, down to the row of the drive question.
const std::string TITLE_PAGE =
    ".Tirloska v1.2\n.BAK file cleaner\nCOMPILED 05-18-95\n\n\n"
    "      This program will search all directories on a specified drive for ALL\n"
    "  .BAK (backup) files and delete them.  It will NOT delete any system files\n"
    "  that may be needed for obvious reasons (i.e. IMAGE.BAK is not deleted.)\n"
    "   A log file will be created/updated named TIRLOSKA.LOG to show files that\n"
    "  are processed.\n\n";
const std::string DRIVE_QUESTION =
    "     What drive would you like to process, or [ENTER] alone to quit? ";
const std::string CONFIRMATION = "                  You want to process drive D:   [Y/N] ? ";
const std::string ABORTED_PAGE =
    "Program aborted, no drives were processed!\n\n"
    "     Tirloska has finished. Every file it deleted is named in TIRLOSKA.LOG\n"
    "    in the current directory; files it could not delete are still in place.\n\f\n";

TEST(PlainPagesTest, ATerminalForInputAndAFileForOutput) {
  struct Case {
    const char* name;
    std::vector<TypedStep> steps;
    std::string pages;
  };
  const std::string asked = TITLE_PAGE + DRIVE_QUESTION;
  const std::string confirming = asked + "d\n" + CONFIRMATION;
  const Case cases[] = {
      {"ENTER alone", {{asked, "\r"}}, asked + "\n\f\n" + ABORTED_PAGE},
      {"two replies", {{asked, "d\r"}, {confirming, "n\r"}}, confirming + "n\n\f\n" + ABORTED_PAGE},
      // The text of a line not yet ended is the terminal's: Ctrl+C has the kernel drop it
      // before the program could read it. What the program was given stays on the page.
      {"Ctrl+C in the middle of the second reply",
       {{asked, "d\r"}, {confirming, "ab\x03"}},
       confirming + "*Break*\n\f\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ProgramFixture fixture;
    PtySession::Options options;
    options.argv = {"/bin/sh", "-c", "exec \"$0\" > out.txt", TIRLOSKA_BINARY};
    options.env = {"DOS_DRIVE_C=" + fixture.drive()};
    options.cwd = fixture.work();
    PtySession session(options);
    ASSERT_TRUE(TypeWhenShown(
        session, [&] { return fixture.ReadWork("out.txt"); }, test.steps))
        << fixture.ReadWork("out.txt");
    EXPECT_EQ(session.WaitExit(), 0);
    EXPECT_EQ(fixture.ReadWork("out.txt"), test.pages);
    EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
    EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
  }
}

}  // namespace
