// --help and --version, each alone as the whole tail, are answered before the program
// starts: no screen, no lock, no log (and --dry-run DRIVE too: dry_run_test.cpp). Any other
// tail that begins with "-" names the drive "-".

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tests/program/other_users.h"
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
  // Another run holds the directory (its interpreter waits for the word to go on): the
  // answer does not wait for it, nor meet it.
  fixture.MakeFile("a.bak");
  const std::string gate = fixture.root() + "/gate.sh";
  WriteFile(gate,
            "#!/bin/sh\n: > '" + fixture.root() + "/started'\nwhile [ ! -e '" + fixture.root() +
                "/go' ]; do sleep 0.01; done\nexit 0\n",
            0755);
  auto holder = std::async(std::launch::async, [&] {
    return fixture.Run({"c"}, "", {{"COMSPEC", gate}});
  });
  while (!Exists(fixture.root() + "/started")) {
    ASSERT_NE(holder.wait_for(std::chrono::milliseconds(10)), std::future_status::ready)
        << "the holding run ended before its interpreter started";
  }

  const ProgramResult help = fixture.Run({"--help"});
  const ProgramResult version = fixture.Run({"--version"});
  const bool heldThroughout = holder.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  WriteFile(fixture.root() + "/go", "");
  holder.get();
  EXPECT_TRUE(heldThroughout);

  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.output.rfind("Usage: tirloska [DRIVE]\n", 0), 0U) << help.output;
  for (const char* name : USAGE_NAMES) {
    EXPECT_NE(help.output.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(help.output.find('\f'), std::string::npos);  // no page: no screen was shown

  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "tirloska " TIRLOSKA_VERSION "\n");
  EXPECT_EQ(version.errors, "");

  // The listing was never made (the holder's interpreter wrote none) and nothing is deleted.
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  EXPECT_TRUE(fixture.DriveHas("a.bak"));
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
