// A file-size limit (`ulimit -f`) is a full disk: the write of the log that passes it fails,
// and the run ends through the trap's shutdown with the reason on standard error, never by
// SIGXFSZ in the middle of a line. The real binary in a pseudo-terminal.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/pty_session.h"

namespace {

constexpr int FILES = 250;
// In bash's 1024-byte blocks: room for the listing (13 bytes a file) but not for the log
// (about 33 bytes a file).
constexpr int LIMIT_BLOCKS = 4;

std::string Name(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d.bak", index);
  return name;
}

TEST(FileSizeLimitTest, TheLogPastTheLimitEndsTheRunThroughTheShutdown) {
  ProgramFixture fixture;
  std::vector<std::string> names;
  for (int index = 0; index < FILES; ++index) {
    fixture.MakeFile(Name(index));
    names.push_back(Name(index));
  }
  names = InListingOrder(fixture.drive(), names);  // the order the run meets them in
  PtySession::Options options;
  options.argv = {"/bin/bash", "-c",
                  "ulimit -f " + std::to_string(LIMIT_BLOCKS) + " && exec \"$0\" c",
                  TIRLOSKA_BINARY};
  options.env = {"DOS_DRIVE_C=" + fixture.drive()};
  options.cwd = fixture.work();
  PtySession session(options);
  EXPECT_EQ(session.WaitExit(), 0) << session.Screen();  // no SIGXFSZ: an exit, and 0
  EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_NE(session.Screen().find("unknown error, shutting down"), std::string::npos)
      << session.Screen();
  // The reason, after the terminal was given back (the last sequence shows the cursor).
  const std::string reason =
      "tirloska: cannot write tirloska.log in " + fixture.work() + ": File too large";
  const std::string& output = session.Output();
  const std::size_t said = output.find(reason);
  ASSERT_NE(said, std::string::npos) << output;
  EXPECT_GT(said, output.rfind("\x1b[?25h"));
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));

  // The log holds what fitted. Each file's line is written out before the file is touched:
  // every file deleted is named there, none that was kept is, and each but the last has its
  // status (the last one's may be what the limit cut off).
  const std::string log = fixture.Log();
  EXPECT_EQ(log.size(), LIMIT_BLOCKS * 1024U);
  ASSERT_EQ(log.rfind(PassHeader(), 0), 0U) << log;
  int deleted = 0;
  for (std::size_t index = 0; index < names.size(); ++index) {
    SCOPED_TRACE(names[index]);
    const std::string line = "C:\\" + names[index] + "...............";
    const bool gone = !fixture.DriveHas(names[index]);
    EXPECT_EQ(log.find(line) != std::string::npos, gone) << log;
    // The files go in the listing's order: those before the last one gone are logged whole.
    if (gone && index > 0) {
      EXPECT_NE(log.find("C:\\" + names[index - 1] + "...............Deleted\r\n"),
                std::string::npos);
    }
    if (gone) ++deleted;
  }
  EXPECT_GT(deleted, 1);
  EXPECT_LT(deleted, FILES);
}

}  // namespace
