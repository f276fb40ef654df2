// The drive table as the environment makes it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/drives.h"
#include "tests/files/files_fixture.h"
#include "tests/support/drive_reload.h"

namespace {
// Checks which host directory each drive letter stands for, and the reason given when it stands
// for none, by changing HOME and the DOS_DRIVE_* variables and reading the drive table again. The
// table keeps what it read last, so a change to the environment counts only after
// ReloadDriveTable(), which Home() calls itself. Environment and table belong to the whole
// process: SetUp saves HOME, and TearDown puts it back and reloads before the base fixture ends.
class DrivesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    const char* home = getenv("HOME");
    // Copied into a string at once, because the later setenv calls on HOME may invalidate the
    // pointer getenv gave. An unset HOME leaves savedHome_ empty, and TearDown then unsets it
    // again.
    if (home != nullptr) savedHome_ = home;
    // The base SetUp has just cleared all 26 letters and pointed D: at "drive"; the table still
    // holds that D: until a test reloads it.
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
    // An empty string is a value too: it sets HOME to nothing, which is a different case from
    // unsetting it.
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
  // The relative "home" does exist, since the work directory is current, so that row fails for
  // being relative and not for being missing.
  const Case cases[] = {
      {Path("home"), true},     {Path("home/"), true}, {std::nullopt, false},
      {std::string(""), false}, {"home", false},       {Path("file"), false},
      {Path("missing"), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.home.value_or("(unset)"));
    Home(test.home);
    // The root is HOME exactly as written: "home/" is expected back with its trailing slash.
    EXPECT_EQ(DriveRoot('C'), test.cExists ? test.home : std::nullopt);
    EXPECT_EQ(DriveRoot('c'), DriveRoot('C'));
    for (unsigned char other : {'A', 'D', 'Z', '/'}) EXPECT_EQ(DriveRoot(other), std::nullopt);
  }
}

TEST_F(DrivesTest, OnceAnyDriveIsSetOnlyThoseExist) {
  // This reload sees no drive variable, so C: would be the home directory here; the reload after E
  // and F are set has to take it away again.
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

// The root directory is never C: by default, however HOME names it; only a drive variable
// that asks for it makes it a drive.
TEST_F(DrivesTest, HomeThatIsTheRootIsNoDrive) {
  // Asserted, because a link that was not made would also give no drive, and the loop below would
  // pass for the wrong reason.
  ASSERT_EQ(symlink("/", Path("to-root").c_str()), 0);
  ASSERT_EQ(symlink("/tmp/..", Path("via-tmp").c_str()), 0);
  for (const std::string& home : {std::string("/"), std::string("//"), std::string("/."),
                                  std::string("/tmp/.."), Path("to-root"), Path("via-tmp")}) {
    SCOPED_TRACE(home);
    Home(home);
    EXPECT_EQ(DriveRoot('C'), std::nullopt);
  }
  // The counterpart: a link to an ordinary directory is accepted, and the root stays the path of
  // the link, not its target.
  ASSERT_EQ(symlink(Path("home").c_str(), Path("to-home").c_str()), 0);
  Home(Path("to-home"));
  EXPECT_EQ(DriveRoot('C'), Path("to-home"));
  // HOME still names a usable directory at this point, so the result shows that the variable wins
  // over it.
  setenv("DOS_DRIVE_C", "/", 1);
  ReloadDriveTable();
  EXPECT_EQ(DriveRoot('C'), std::string("/"));
  unsetenv("DOS_DRIVE_C");
}

// Why a letter names no drive, in words a user can act on.
TEST_F(DrivesTest, WhyADriveIsNotDefined) {
  const std::string how = "; set DOS_DRIVE_D to an absolute directory";
  const std::string howC = "; set DOS_DRIVE_C to an absolute directory";
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> driveD;  // DOS_DRIVE_D
    bool otherSet;                      // DOS_DRIVE_E set as well
    unsigned char letter;
    std::string reason;
  };
  // A lower-case letter is reported in upper case, '5' gets no advice because no variable could
  // define it, and the empty reason in the last row means that the drive exists. Control bytes in
  // a value are expected back unescaped.
  const Case cases[] = {
      {Path("home"), std::nullopt, true, 'D', "drive D: is not defined" + how},
      {Path("home"), std::nullopt, false, 'd', "drive D: is not defined" + how},
      {std::nullopt, std::nullopt, false, 'C',
       "drive C: is not defined: no DOS_DRIVE_* variable is set, and HOME is not set" + howC},
      {std::string("home"), std::nullopt, false, 'C',
       "drive C: is not defined: no DOS_DRIVE_* variable is set, and HOME=home is not an "
       "absolute directory" +
           howC},
      {std::string("/"), std::nullopt, false, 'C',
       "drive C: is not defined: no DOS_DRIVE_* variable is set, and HOME=/ is the root "
       "directory, which is swept only when DOS_DRIVE_C=/ asks for it" +
           howC},
      {Path("missing"), std::nullopt, false, 'C',
       "drive C: is not defined: no DOS_DRIVE_* variable is set, and HOME=" + Path("missing") +
           " is not a directory: No such file or directory" + howC},
      {Path("home"), std::string("opt"), false, 'D',
       "drive D: is not defined: DOS_DRIVE_D=opt is not an absolute directory" + how},
      {Path("home"), std::string("~/x"), false, 'D',
       "drive D: is not defined: DOS_DRIVE_D=~/x is not an absolute directory (~ is expanded "
       "by a shell only where it stands unquoted; write the path out, or use $HOME)" +
           how},
      {Path("home"), Path("missing"), false, 'D',
       "drive D: is not defined: DOS_DRIVE_D=" + Path("missing") +
           " is not a directory: No such file or directory" + how},
      {Path("home"), Path("file"), false, 'D',
       "drive D: is not defined: DOS_DRIVE_D=" + Path("file") + " is not a directory" + how},
      {Path("home"), std::string(""), false, 'D',
       "drive D: is not defined: DOS_DRIVE_D= is empty" + how},
      {Path("home"), std::string("a\x1b]0;t\x07"), false, 'D',
       "drive D: is not defined: DOS_DRIVE_D=a\x1b]0;t\x07 is not an absolute directory" + how},
      {Path("home"), std::nullopt, false, '5', "drive letters are A to Z"},
      {Path("home"), std::nullopt, false, 'C', ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.reason);
    // Each row sets or unsets both variables, so nothing carries over from the row before. The C:
    // rows depend on it: a DOS_DRIVE_E left from the first row would mean that some drive variable
    // is set, and HOME would no longer be considered.
    if (test.driveD) {
      setenv("DOS_DRIVE_D", test.driveD->c_str(), 1);
    } else {
      unsetenv("DOS_DRIVE_D");
    }
    if (test.otherSet) {
      setenv("DOS_DRIVE_E", Path("home").c_str(), 1);
    } else {
      unsetenv("DOS_DRIVE_E");
    }
    // Last of the settings, since its reload is what brings the two variables above into the table
    // as well.
    Home(test.home);
    EXPECT_EQ(UndefinedDriveReason(test.letter), test.reason);
  }
  unsetenv("DOS_DRIVE_D");
  unsetenv("DOS_DRIVE_E");
}
}  // namespace
