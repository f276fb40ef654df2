// --help and --version, each alone as the whole tail, are answered before the program
// starts: no screen, no lock, no log (and --dry-run DRIVE too: dry_run_test.cpp). Any other
// tail that begins with "-" names the drive "-".

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/pty_session.h"

namespace {
class HelpTest : public ::testing::Test {
 protected:
  ProgramFixture fixture;
};

// Everything a user needs to start: the drive, the environment, the files, the dry run
// first and the run after it, the listing alone.
const char* const USAGE_NAMES[] = {
    "Usage: tirloska [DRIVE]\n",
    "--help",
    "--version",
    "DOS_DRIVE_A ... DOS_DRIVE_Z",
    "C: is your home directory (HOME)",
    "COMSPEC",
    "NO_COLOR",
    "COLORTERM",
    "TERM",
    "LANG, LC_ALL",
    "tirloska.log",
    "tirloska.dat",
    "standard error",
    "\n  DOS_DRIVE_D=$HOME/old-project doscmd /C \"dir D:\\*.bak /b /s\"\n",
    "       tirloska --dry-run DRIVE\n",
    "\n  DOS_DRIVE_D=$HOME/old-project tirloska --dry-run d\n"
    "  DOS_DRIVE_D=$HOME/old-project tirloska d\n",
    "TMPDIR",
    // What a run never touches, one list, its ways by hand in the manual page.
    "Never touched (tirloska(1) tells how to clean each by hand, with find):\n",
    "hidden files and everything below a hidden directory",
    "other mounts below the drive",
    "names the listing cannot hold",
    "what links lead to",
    "read-only files and\n  IMAGE.BAK",
};

TEST_F(HelpTest, AnsweredBeforeTheProgramStarts) {
  // Another run holds the directory: the answer does not wait for it, nor meet it.
  const int directory = ::open(fixture.work().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
  fixture.MakeFile("a.bak");

  const ProgramResult help = fixture.Run({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.output.rfind("Usage: tirloska [DRIVE]\n", 0), 0U) << help.output;
  for (const char* name : USAGE_NAMES) {
    EXPECT_NE(help.output.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(help.output.find('\f'), std::string::npos);  // no page: no screen was shown

  const ProgramResult version = fixture.Run({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "tirloska " TIRLOSKA_VERSION "\n");
  EXPECT_EQ(version.errors, "");

  EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  EXPECT_TRUE(fixture.DriveHas("a.bak"));
  ::close(directory);
}

TEST_F(HelpTest, AtATerminalTheTerminalIsNeverTaken) {
  for (const char* word : {"--help", "--version"}) {
    SCOPED_TRACE(word);
    PtySession::Options options;
    options.argv = {TIRLOSKA_BINARY, word};
    options.env = {"DOS_DRIVE_C=" + fixture.drive()};
    options.cwd = fixture.work();
    PtySession session(options);
    EXPECT_EQ(session.WaitExit(), 0);
    EXPECT_EQ(session.Output().find('\x1b'), std::string::npos);  // no sequence: no screen
    EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
    const std::string first =
        word[2] == 'h' ? "Usage: tirloska [DRIVE]\r\n" : "tirloska " TIRLOSKA_VERSION "\r\n";
    EXPECT_EQ(session.Output().rfind(first, 0), 0U) << session.Output();
  }
  EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
}

TEST_F(HelpTest, OtherTailsNameTheDriveDash) {
  // As the program always did: the first character of the tail is the drive letter.
  const std::vector<std::vector<std::string>> tails = {
      {"-h"},     {"--HELP"},  {"--help", "c"},    {"--version", "--help"},
      {"-V"},     {"--help "}, {"--DRY-RUN", "c"}, {"--dry-runs", "c"},
      {"-n", "c"}};
  std::string log;
  for (const auto& tail : tails) {
    SCOPED_TRACE(tail.front() + (tail.size() > 1 ? " " + tail.back() : ""));
    const ProgramResult result = fixture.Run(tail);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("-: is not a valid DOS drive.\nNo Files Processed\n"),
              std::string::npos)
        << result.output;
    log += InvalidDriveGroup("-");
    EXPECT_EQ(fixture.Log(), log);
  }
}
}  // namespace
