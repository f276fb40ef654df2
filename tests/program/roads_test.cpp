// Every road of a run, end to end on the real binary with piped input and output: the
// pages it shows, the log it leaves, and the files it deletes or keeps.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/program/program_run.h"

namespace {
std::vector<std::string> Pages(const std::string& output) {
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t at; (at = output.find("\f\n", start)) != std::string::npos; start = at + 2) {
    pages.push_back(output.substr(start, at - start));
  }
  if (start < output.size()) pages.push_back(output.substr(start) + "<unterminated>");
  return pages;
}

const std::string TITLE = ".Tirloska v1.2\n.BAK file cleaner\nCOMPILED 05-18-95\n";
const std::string PROMPT_ROWS =
    "\n\n"
    "      This program will search all directories on a specified drive for ALL\n"
    "  .BAK (backup) files and delete them.  It will NOT delete any system files\n"
    "  that may be needed for obvious reasons (i.e. IMAGE.BAK is not deleted.)\n"
    "   A log file will be created/updated named TIRLOSKA.LOG to show files that\n"
    "  are processed.\n"
    "\n";

// The closing notice as a page shows it: a blank row, its two lines centred in 80 columns
// (trailing blanks trimmed), and the blank last row trimmed away with the end of the page.
const std::string NOTICE_ROWS =
    "\n"
    "     Tirloska has finished. Every file it deleted is named in TIRLOSKA.LOG\n"
    "    in the current directory; files it could not delete are still in place.\n";

bool EndsWithNotice(const std::string& page) {
  return page.size() >= NOTICE_ROWS.size() &&
         page.compare(page.size() - NOTICE_ROWS.size(), NOTICE_ROWS.size(), NOTICE_ROWS) == 0;
}

class RoadsTest : public ::testing::Test {
 protected:
  void MakeThreeFiles() {
    fixture.MakeFile("A.BAK");
    fixture.MakeFile("sub/b.bak");
    fixture.MakeFile("sub/deep/c.Bak");
    fixture.MakeFile("keep.txt");
    fixture.MakeFile("sub/keep.bak.txt");
  }
  std::string ThreeFilesGroup() const {
    return PassHeader() + "C:\\A.BAK...............Deleted\r\n" +
           "C:\\sub\\b.bak...............Deleted\r\n" +
           "C:\\sub\\deep\\c.Bak...............Deleted\r\n" + PassTrailer();
  }
  void ExpectThreeFilesGone() {
    EXPECT_FALSE(fixture.DriveHas("A.BAK"));
    EXPECT_FALSE(fixture.DriveHas("sub/b.bak"));
    EXPECT_FALSE(fixture.DriveHas("sub/deep/c.Bak"));
    EXPECT_TRUE(fixture.DriveHas("keep.txt"));
    EXPECT_TRUE(fixture.DriveHas("sub/keep.bak.txt"));
    EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  }
  ProgramFixture fixture;
};

TEST_F(RoadsTest, DriveOnTheCommandLineProcessesAtOnce) {
  const std::vector<std::vector<std::string>> tails = {{"c"}, {"C:"}, {"  c"}, {"", "c"}};
  for (const auto& tail : tails) {
    SCOPED_TRACE(tail.back());
    MakeThreeFiles();
    const std::string before = fixture.Log();
    const ProgramResult result = fixture.Run(tail);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(fixture.Log(), before + ThreeFilesGroup());
    ExpectThreeFilesGone();
    const auto pages = Pages(result.output);
    ASSERT_EQ(pages.size(), 2U) << result.output;
    EXPECT_EQ(pages[0], TITLE);  // only the title above the progress row, blanked at the end
    EXPECT_EQ(pages[1].rfind(" 3 Files Processed, See TIRLOSKA.LOG for full information!\n", 0), 0U)
        << pages[1];
    EXPECT_TRUE(EndsWithNotice(pages[1]));
  }
}

TEST_F(RoadsTest, DirectoriesWithTheDosPathsTheLogShows) {
  // The log holds each path as the listing gives it: drive letter, backslashes, host names.
  fixture.MakeFilesInListingOrder({"Old Stuff/notes,v2.bak", "x/Y/z.BaK"});
  const ProgramResult result = fixture.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(), PassHeader() + "C:\\Old Stuff\\notes,v2.bak...............Deleted\r\n" +
                               "C:\\x\\Y\\z.BaK...............Deleted\r\n" + PassTrailer());
  EXPECT_FALSE(fixture.DriveHas("Old Stuff/notes,v2.bak"));
  EXPECT_FALSE(fixture.DriveHas("x/Y/z.BaK"));
}

struct PromptRoad {
  const char* name;
  const char* input;
  // What the log gains: "" nothing, "pass" the three files' group, else a refusal group.
  enum { NOTHING, PASS, INVALID, NO_FILES } log;
  const char* drive;          // the drive named by a refusal group
  const char* lastPageStart;  // how the last page begins
};

// Every road through the two prompts.
const PromptRoad PROMPT_ROADS[] = {
    {"empty reply", "\n", PromptRoad::NOTHING, "", "Program aborted, no drives were processed!\n"},
    {"end of input", "", PromptRoad::NOTHING, "", "Program aborted, no drives were processed!\n"},
    {"digit", "1\n", PromptRoad::INVALID, "1",
     "1: is not a valid DOS drive.\nNo Files Processed\n"},
    {"bracket", "[\n", PromptRoad::INVALID, "[",
     "[: is not a valid DOS drive.\nNo Files Processed\n"},
    {"five", "5\n", PromptRoad::INVALID, "5", "5: is not a valid DOS drive.\nNo Files Processed\n"},
    {"tilde confirmed", "~\ny\n", PromptRoad::NO_FILES, "~",
     "NO .BAK files were found on the drive ~:\nOr invalid Drive specified\n"},
    {"unknown drive q", "q\nY\n", PromptRoad::NO_FILES, "Q",
     "NO .BAK files were found on the drive Q:\nOr invalid Drive specified\n"},
    {"yes", "c\nyes\n", PromptRoad::PASS, "", " 3 Files Processed"},
    {"Yo", "c\nYo\n", PromptRoad::PASS, "", " 3 Files Processed"},
    {"blanks around", "   c  \n  y\n", PromptRoad::PASS, "", " 3 Files Processed"},
    {"n", "c\nn\n", PromptRoad::NOTHING, "", "Program aborted, no drives were processed!\n"},
    {"x", "c\nx\n", PromptRoad::NOTHING, "", "Program aborted, no drives were processed!\n"},
    {"empty confirmation", "c\n\n", PromptRoad::NOTHING, "",
     "Program aborted, no drives were processed!\n"},
    {"redo then c", "c,d\nc\ny\n", PromptRoad::PASS, "", " 3 Files Processed"},
};

TEST_F(RoadsTest, PromptRoads) {
  for (const PromptRoad& road : PROMPT_ROADS) {
    SCOPED_TRACE(road.name);
    MakeThreeFiles();
    const std::string before = fixture.Log();
    const ProgramResult result = fixture.Run({}, road.input);
    EXPECT_EQ(result.exitStatus, 0);
    std::string gained;
    if (road.log == PromptRoad::PASS) gained = ThreeFilesGroup();
    if (road.log == PromptRoad::INVALID) gained = InvalidDriveGroup(road.drive);
    if (road.log == PromptRoad::NO_FILES) gained = NoFilesGroup(road.drive[0]);
    EXPECT_EQ(fixture.Log(), before + gained);
    if (road.log == PromptRoad::PASS) {
      ExpectThreeFilesGone();
    } else {
      EXPECT_TRUE(fixture.DriveHas("A.BAK"));
      EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
    }
    const auto pages = Pages(result.output);
    ASSERT_GE(pages.size(), 2U) << result.output;
    EXPECT_EQ(pages.front().rfind(TITLE + PROMPT_ROWS, 0), 0U) << pages.front();
    EXPECT_EQ(pages.back().rfind(road.lastPageStart, 0), 0U) << pages.back();
    EXPECT_TRUE(EndsWithNotice(pages.back())) << pages.back();
  }
}

TEST_F(RoadsTest, PromptQuestionReadsAsOneRow) {
  const ProgramResult result = fixture.Run({}, "\n");
  const auto pages = Pages(result.output);
  ASSERT_EQ(pages.size(), 2U) << result.output;
  // "? " covers the full stop of "quit." and the brackets replace the blanks around ENTER.
  EXPECT_EQ(pages[0], TITLE + PROMPT_ROWS +
                          "     What drive would you like to process, or [ENTER] alone to quit?\n");
}

TEST_F(RoadsTest, ConfirmationAndRedoScreens) {
  MakeThreeFiles();
  const ProgramResult result = fixture.Run({}, "c,d\nc\nn\n");
  EXPECT_EQ(result.exitStatus, 0);
  const auto pages = Pages(result.output);
  ASSERT_EQ(pages.size(), 2U) << result.output;
  // Row 12 is blanked and holds the question; "Redo from start" stood two rows below the
  // first reply, and row 13's first columns were blanked with row 12.
  EXPECT_EQ(pages[0], TITLE + PROMPT_ROWS +
                          "                  You want to process drive C:   [Y/N] ? n\n"
                          "\n"
                          "Redo from start\n"
                          "? c\n");
}

// A read-only file stays and the run goes on; so does IMAGE.BAK, writable, in any letter
// case and anywhere on the drive, which the start screen promises not to delete: it is
// listed and kept as a read-only file is.
TEST_F(RoadsTest, ReadOnlyFileAndImageBakStayAndTheRunGoesOn) {
  fixture.MakeFile("1.bak");
  fixture.MakeFile("2.bak", "keep me", /*readOnly=*/true);
  fixture.MakeFile("3.bak");
  fixture.MakeFile("IMAGE.BAK", "image");
  fixture.MakeFile("old/image.bak", "image");
  // In the order doscmd lists them: the files' inode numbers, the directory's files first.
  const std::map<std::string, std::string> lines = {
      {"C:\\1.bak", "...............Deleted\r\n"},
      {"C:\\2.bak", "............... SYSTEM FILE, Not Deleted!\r\n"},
      {"C:\\3.bak", "...............Deleted\r\n"},
      {"C:\\IMAGE.BAK", "............... SYSTEM FILE, Not Deleted!\r\n"},
      {"C:\\old\\image.bak", "............... SYSTEM FILE, Not Deleted!\r\n"}};
  std::vector<std::string> paths;
  for (const auto& [path, status] : lines) paths.push_back(path);
  std::string body;
  for (const std::string& path : DrivePathsInListingOrder(fixture.drive(), paths)) {
    body += path + lines.at(path);
  }
  const ProgramResult result = fixture.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(), PassHeader() + body + PassTrailer());
  EXPECT_FALSE(fixture.DriveHas("1.bak"));
  EXPECT_TRUE(fixture.DriveHas("2.bak"));
  EXPECT_FALSE(fixture.DriveHas("3.bak"));
  EXPECT_TRUE(fixture.DriveHas("IMAGE.BAK"));
  EXPECT_TRUE(fixture.DriveHas("old/image.bak"));
  const auto pages = Pages(result.output);
  ASSERT_EQ(pages.size(), 2U);
  EXPECT_EQ(pages[1].rfind(" 5 Files Processed, See TIRLOSKA.LOG for full information!\n", 0), 0U);
}

TEST_F(RoadsTest, EmptyDriveAndTwoRunsAppendTwoGroups) {
  fixture.WriteWork("tirloska.log", "earlier line\r\n");
  fixture.Run({"c"});
  fixture.MakeFile("a.bak");
  fixture.Run({"c"});
  EXPECT_EQ(fixture.Log(), "earlier line\r\n" + NoFilesGroup('C') + PassHeader() +
                               "C:\\a.bak...............Deleted\r\n" + PassTrailer());
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
}

TEST_F(RoadsTest, LogEndingInCtrlZIsContinuedOverIt) {
  fixture.WriteWork("tirloska.log", "old\r\n\x1a\x1a\x1a");
  fixture.Run({"5"});
  EXPECT_EQ(fixture.Log(), "old\r\n" + InvalidDriveGroup("5"));
}

TEST_F(RoadsTest, CommandTailLetterRules) {
  // The tail skips the prompt rule: "/" is refused by the pass rule, a code of 128 to 172 is not.
  ProgramResult slash = fixture.Run({"/"});
  EXPECT_EQ(fixture.Log(), InvalidDriveGroup("/"));
  EXPECT_EQ(Pages(slash.output).back().rfind("/: is not a valid DOS drive.\n", 0), 0U);
  const std::string comspec = fixture.FakeInterpreter("");
  fixture.Run({"\xc3\xa9"}, "", {{"COMSPEC", comspec}});  // é, code 130 in code page 437
  EXPECT_EQ(fixture.ReadWork("comspec.args"), "/C\ndir \x82:\\*.bak /b /s >tirloska.dat\n");
}

TEST_F(RoadsTest, LetterReachesTheInterpreterAsTyped) {
  const std::string comspec = fixture.FakeInterpreter("");
  fixture.Run({}, "c\ny\n", {{"COMSPEC", comspec}});
  EXPECT_EQ(fixture.ReadWork("comspec.args"), "/C\ndir c:\\*.bak /b /s >tirloska.dat\n");
  EXPECT_EQ(fixture.Log(), NoFilesGroup('C'));
}

TEST_F(RoadsTest, LongPathGoesWholeToRow16) {
  const std::string name = std::string(60, 'n') + ".bak";
  fixture.MakeFile(name);
  const ProgramResult result = fixture.Run({"c"});
  const auto pages = Pages(result.output);
  ASSERT_EQ(pages.size(), 2U);
  EXPECT_EQ(pages[0], TITLE + std::string(11, '\n') + "\n" + "C:\\" + name + " Deleted\n");
}
}  // namespace
