// Drive C: with no DOS_DRIVE_* set, as the real programs meet it: the home directory, and no
// drive at all without one or where it is the root of the file system.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/program/other_users.h"
#include "tests/program/program_run.h"

namespace {
const std::string DELETED = "...............Deleted\r\n";

class HomeDriveTest : public ::testing::Test {
 protected:
  ProgramFixture fixture;
};

// With no DOS_DRIVE_* set, C: is the home directory, or no drive at all without one.
TEST_F(HomeDriveTest, DefaultDriveIsTheHomeDirectory) {
  fixture.MakeFile("a.bak");
  fixture.MakeFile("sub/b.bak");
  ProgramResult result = fixture.Run({"c"}, "", {{"DOS_DRIVE_C", "\x01unset"}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(), NoFilesGroup('C'));
  EXPECT_TRUE(fixture.DriveHas("a.bak"));

  fixture.WriteWork("tirloska.log", "");
  result = fixture.Run({"c"}, "", {{"DOS_DRIVE_C", "\x01unset"}, {"HOME", fixture.drive()}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(),
            PassHeader() + "C:\\a.bak" + DELETED + "C:\\sub\\b.bak" + DELETED + PassTrailer());
  EXPECT_FALSE(fixture.DriveHas("a.bak"));
  EXPECT_FALSE(fixture.DriveHas("sub/b.bak"));
}

// A home directory that is the root of the file system is no drive, for doscmd and the run.
TEST_F(HomeDriveTest, HomeThatIsTheRootIsNoDrive) {
  const std::string unset = "\x01unset";
  // The preview: doscmd run by hand lists nothing and says why.
  const std::string doscmd = std::filesystem::path(TIRLOSKA_BINARY).parent_path() / "doscmd";
  const ProgramResult preview = RunProgram(
      {doscmd, {"/C", "dir C:\\*.bak /b /s"}, fixture.work(), {{"HOME", "/"}}, {}, {}, {}});
  EXPECT_EQ(preview.output, "");
  EXPECT_NE(preview.errors.find("Invalid drive specification"), std::string::npos)
      << preview.errors;
  // The run: the no-files ending, nothing listed.
  const ProgramResult result = fixture.Run({"c"}, "", {{"DOS_DRIVE_C", unset}, {"HOME", "/"}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(), NoFilesGroup('C'));
}
}  // namespace
