// The drive table as the environment makes it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/drives.h"
#include "tests/files/files_fixture.h"

namespace {
class DrivesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    const char* home = getenv("HOME");
    if (home != nullptr) savedHome_ = home;
    unsetenv("DOS_DRIVE_D");  // no drive variable at all
    MakeDirectory("home");
    MakeFile("file");
  }
  void TearDown() override {
    if (savedHome_) {
      setenv("HOME", savedHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    ReloadDriveTable();
    FilesTest::TearDown();
  }
  // Sets HOME (nothing: unset) and reads the table again.
  void Home(const std::optional<std::string>& value) {
    if (value) {
      setenv("HOME", value->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    ReloadDriveTable();
  }

 private:
  std::optional<std::string> savedHome_;
};

// With no DOS_DRIVE_* set, C: is the home directory when that is an absolute path to a
// directory, and no drive exists otherwise; never the whole file system.
TEST_F(DrivesTest, WithoutDriveVariablesCIsTheHomeDirectory) {
  struct Case {
    std::optional<std::string> home;
    bool cExists;
  };
  const Case cases[] = {
      {Path("home"), true},       {Path("home/"), true},   {std::nullopt, false},
      {std::string(""), false},   {"home", false},         {Path("file"), false},
      {Path("missing"), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.home.value_or("(unset)"));
    Home(test.home);
    EXPECT_EQ(DriveRoot('C'), test.cExists ? test.home : std::nullopt);
    EXPECT_EQ(DriveRoot('c'), DriveRoot('C'));
    for (unsigned char other : {'A', 'D', 'Z', '/'}) EXPECT_EQ(DriveRoot(other), std::nullopt);
  }
}

TEST_F(DrivesTest, OnceAnyDriveIsSetOnlyThoseExist) {
  Home(Path("home"));
  setenv("DOS_DRIVE_E", Path("drive").c_str(), 1);
  setenv("DOS_DRIVE_F", "relative", 1);
  ReloadDriveTable();
  EXPECT_EQ(DriveRoot('C'), std::nullopt);
  EXPECT_EQ(DriveRoot('e'), Path("drive"));
  EXPECT_EQ(DriveRoot('F'), std::nullopt);  // set, but not an absolute path
  unsetenv("DOS_DRIVE_E");
  unsetenv("DOS_DRIVE_F");
}
}  // namespace
