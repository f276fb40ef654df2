// The roads through the error trap, caused for real: what the screen, the log and the
// listing show afterwards.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program/program_run.h"
#include "tests/support/mounts.h"

namespace {
const std::string SHUTDOWN = "unknown error, shutting down";

std::string ReportOf(const std::string& message) {
  return "\n" + message + " in line 0 of module TIRLOSKA at address ";
}

class TrapRoadsTest : public ::testing::Test {
 protected:
  ProgramFixture fixture;
};

// A listed file that is gone: tree_change_test.cpp, with the other paths that change.

TEST_F(TrapRoadsTest, HiddenOrEmptyListedPathsAreNotFiles) {
  for (const char* listing : {"C:\\.hidden.bak\r\n", "\r\n", "not a path\r\n"}) {
    SCOPED_TRACE(listing);
    fixture.MakeFile(".hidden.bak");
    const std::string comspec = fixture.FakeInterpreter(listing);
    const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", comspec}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos);
    EXPECT_TRUE(fixture.DriveHas(".hidden.bak"));
    EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  }
}

TEST_F(TrapRoadsTest, ReadOnlyLogOnTheInvalidDriveEndingGivesTheFailureReport) {
  fixture.WriteWork("tirloska.log", "kept\r\n");
  ::chmod((fixture.work() + "/tirloska.log").c_str(), 0444);
  const ProgramResult result = fixture.Run({}, "5\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(), "kept\r\n");
  EXPECT_NE(result.output.find(ReportOf("File not found")), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos);
  EXPECT_EQ(result.output.find("is not a valid DOS drive"), std::string::npos);
}

TEST_F(TrapRoadsTest, ReadOnlyLogOnThePassShutsDownAndRemovesTheListing) {
  fixture.MakeFile("a.bak");
  fixture.WriteWork("tirloska.log", "kept\r\n");
  ::chmod((fixture.work() + "/tirloska.log").c_str(), 0444);
  const ProgramResult result = fixture.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(), "kept\r\n");
  EXPECT_TRUE(fixture.DriveHas("a.bak"));
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos);
  EXPECT_EQ(result.output.find("in line 0 of module"), std::string::npos);
}

TEST_F(TrapRoadsTest, InterpreterThatCannotStart) {
  // No listing left over: its removal fails inside the shutdown, so the report follows.
  ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", fixture.root() + "/no-such-shell"}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos);
  EXPECT_NE(result.output.find(ReportOf("File not found")), std::string::npos) << result.output;
  EXPECT_EQ(fixture.Log(), "");
  // A listing left over from an earlier run is removed right before the interpreter is
  // tried: the road is the same, and the old listing is gone.
  fixture.WriteWork("tirloska.dat", "C:\\old.bak\r\n");
  result = fixture.Run({"c"}, "", {{"COMSPEC", fixture.root() + "/no-such-shell"}});
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos);
  EXPECT_NE(result.output.find(ReportOf("File not found")), std::string::npos) << result.output;
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
}

// COMSPEC as a drive path that is a link to a program outside the drive: the outside
// program never runs; the interpreter cannot be started.
TEST_F(TrapRoadsTest, InterpreterOnTheDriveThatIsALink) {
  const std::string outside = fixture.root() + "/outside.sh";
  std::ofstream(outside) << "#!/bin/sh\ntouch '" << fixture.root() << "/ran'\n";
  ::chmod(outside.c_str(), 0755);
  ASSERT_EQ(::symlink(outside.c_str(), (fixture.drive() + "/cmd.exe").c_str()), 0);
  fixture.MakeFile("a.bak");
  const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", "C:\\cmd.exe"}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_FALSE(std::filesystem::exists(fixture.root() + "/ran"));
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
  EXPECT_EQ(fixture.Log(), "");
  EXPECT_TRUE(fixture.DriveHas("a.bak"));
  EXPECT_TRUE(fixture.DriveHas("cmd.exe"));
}

TEST_F(TrapRoadsTest, FullDiskWhileTheLogIsWrittenOut) {
  // The working directory on a small tmpfs with one page left, which the listing takes.
  Mounts mounts;
  if (!mounts.Tmpfs(fixture.work(), "64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  {
    std::ofstream filler(fixture.work() + "/filler", std::ios::binary);
    filler << std::string(60 * 1024, 'f');
  }
  for (int i = 0; i < 40; ++i) fixture.MakeFile("file" + std::to_string(i) + ".bak");
  const ProgramResult result = fixture.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("in line 0 of module"), std::string::npos) << result.output;
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  // The log's first write-out, before the first deletion, finds no room: nothing reached
  // the log, so nothing may be gone.
  EXPECT_EQ(fixture.Log(), "");
  EXPECT_NE(result.errors.find("tirloska: cannot write tirloska.log in " + fixture.work() +
                               ": No space left on device\n"),
            std::string::npos)
      << result.errors;
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(fixture.DriveHas("file" + std::to_string(i) + ".bak")) << i;
  }
}
}  // namespace
