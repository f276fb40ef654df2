// What is kept for standard error until the end: which host reason is written, and the
// interpreter's messages in order, bounded.

#include "platform/report.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/drives.h"
#include "platform/failure.h"
#include "tests/support/drive_reload.h"

namespace {
// What WriteDeferredMessages writes to standard error.
std::string Written() {
  // Flushed before descriptor 2 is redirected, so that text already buffered does not land in the
  // capture.
  fflush(stderr);
  FILE* capture = tmpfile();
  // The duplicate keeps the real standard error open while descriptor 2 points at the temporary
  // file. It is put back before the capture is read, so whatever the test prints afterwards goes
  // to its usual place.
  const int saved = dup(2);
  dup2(fileno(capture), 2);
  WriteDeferredMessages();
  dup2(saved, 2);
  close(saved);
  std::string text;
  rewind(capture);
  // An int, not a char, so that a byte of FFh is not taken for EOF.
  for (int c; (c = fgetc(capture)) != EOF;) text += static_cast<char>(c);
  fclose(capture);
  return text;
}

// A failure that brings `reason` is handed to the trap, which either ends the run on it (and
// reports its reason, as the trap's shutdown does) or lets the run go on after it.
enum class Then { ENDS, GOES_ON };
// Trap receives nothing but the code, so Fails passes its choice through this flag and has to set
// it before Guarded runs.
bool endsOnIt = false;
void Trap(FailureCode code) {
  if (endsOnIt) ReportHostReason(code);
}
// Trap returns in both modes, so Fails returns too and one case can chain several failures. With
// no report handler installed, the cases keep to failures that the trap takes.
void Fails(const char* reason, Then then, FailureCode code = FILE_NOT_FOUND) {
  InstallTrap(Trap, nullptr);
  endsOnIt = then == Then::ENDS;
  Guarded([&] { throw PlatformFailure{code, reason}; });
}

TEST(ReportTest, OnlyAReasonTheRunEndsOnIsWritten) {
  struct Case {
    const char* name;
    void (*steps)();
    const char* written;
  };
  const Case cases[] = {
      {"a failure the run goes on after",
       [] { Fails("cannot open x: No such file", Then::GOES_ON); }, ""},
      {"the failure the run ends on", [] { Fails("cannot open x: No such file", Then::ENDS); },
       "tirloska: cannot open x: No such file\n"},
      {"of two failures, the one the run ends on",
       [] {
         Fails("first", Then::GOES_ON);
         Fails("second", Then::ENDS);
       },
       "tirloska: second\n"},
      {"nothing in hand once the run went on",
       [] {
         Fails("cannot delete /d/ro.bak: Read-only file", Then::GOES_ON, PATH_FILE_ACCESS_ERROR);
         // Called with 0, no failure, while the run has already gone on past the last one: that
         // earlier reason must not come out now.
         ReportHostReason(0);
       },
       ""},
      {"the first reported stays, what fails in the shutdown follows from it",
       [] {
         Fails("cannot run /nonexistent: No such file or directory", Then::ENDS);
         Fails("cannot delete tirloska.dat: No such file or directory", Then::ENDS);
       },
       "tirloska: cannot run /nonexistent: No such file or directory\n"},
      {"a reason that no failure carries", [] { ReportReason("drive Q: is not defined"); },
       "tirloska: drive Q: is not defined\n"},
      {"nothing in hand: the failure in its own words", [] { ReportHostReason(OUT_OF_MEMORY); },
       "tirloska: Out of memory (failure 7)\n"},
      {"a failure without a reason: in its own words", [] { Fails("", Then::ENDS, OUT_OF_MEMORY); },
       "tirloska: Out of memory (failure 7)\n"},
      {"a host name's line end and tab cannot break the line",
       [] { Fails("cannot delete /d/a\nb\tc.bak: it is gone", Then::ENDS); },
       "tirloska: cannot delete /d/a\\nb\\tc.bak: it is gone\n"},
      {"the interpreter's messages, the kept files, then the reason",
       [] {
         // Reported first but expected last. The output is grouped by kind, not by call: the
         // interpreter's messages, then the kept files in the order noted, then the reason. So
         // "File not found" precedes the note for a.bak, although it was deferred after it.
         Fails("why", Then::ENDS);
         NoteKeptFile("/d/ro/a.bak", "its directory is not writable");
         DeferMessage("File not found\n");
         NoteKeptFile("/d/i.bak", "it is immutable (chattr +i)");
       },
       "File not found\ntirloska: kept /d/ro/a.bak: its directory is not writable\n"
       "tirloska: kept /d/i.bak: it is immutable (chattr +i)\ntirloska: why\n"},
      {"messages first, then the reason",
       [] {
         Fails("why", Then::ENDS);
         DeferMessage("File not found\n");
         DeferMessage("Cannot read directory C:\\x\n");
       },
       "File not found\nCannot read directory C:\\x\ntirloska: why\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.steps();
    EXPECT_EQ(Written(), c.written);
    // The second call also shows that nothing is carried over into the next case, since the cases
    // share the same deferred state.
    EXPECT_EQ(Written(), "");  // written once, then forgotten
  }
}

TEST(ReportTest, UndefinedDriveSaysHowToDefineIt) {
  setenv("DOS_DRIVE_C", "/", 1);
  setenv("DOS_DRIVE_D", "relative/dir", 1);
  unsetenv("DOS_DRIVE_Q");
  // Needed after each change to the variables, so that the drive table matches the environment the
  // test has just set.
  ReloadDriveTable();
  ReportUndefinedDrive(Text("C"));  // exists: nothing to say
  EXPECT_EQ(Written(), "");
  // The two ways of being undefined: Q has no variable at all, and D has one whose value is not an
  // absolute path. The lower-case q goes to both the report and the expected reason as it is.
  for (const char* letter : {"q", "D"}) {
    SCOPED_TRACE(letter);
    ReportUndefinedDrive(Text(letter));
    EXPECT_EQ(Written(),
              "tirloska: " + UndefinedDriveReason(static_cast<unsigned char>(letter[0])) + "\n");
  }
  // The variable's value is escaped once, where the line is written.
  setenv("DOS_DRIVE_D", "a\x1b]0;t\x07\\", 1);
  ReloadDriveTable();
  ReportUndefinedDrive(Text("D"));
  EXPECT_EQ(Written(),
            "tirloska: drive D: is not defined: DOS_DRIVE_D=a\\033]0;t\\007\\ is not an absolute "
            "directory; set DOS_DRIVE_D to an absolute directory\n");
  // The table is reloaded once more after the variables are gone, so that later tests do not see
  // the drives defined here.
  unsetenv("DOS_DRIVE_C");
  unsetenv("DOS_DRIVE_D");
  ReloadDriveTable();
}

TEST(ReportTest, KeptFilesPastTheBoundAreCounted) {
  const std::string path = "/d/" + std::string(200, 'k') + ".bak";
  const std::string line = "tirloska: kept " + path + ": its directory is not writable\n";
  const std::size_t fit = (std::size_t{1} << 20) / line.size();
  for (std::size_t i = 0; i < fit + 10; ++i) NoteKeptFile(path, "its directory is not writable");
  std::string expected;
  for (std::size_t i = 0; i < fit; ++i) expected += line;
  EXPECT_EQ(Written(), expected +
                           "tirloska: 10 more files were kept for a reason the screen "
                           "does not give\n");
}

TEST(ReportTest, MessagesPastTheBoundAreCountedInOrder) {
  const std::string piece(1000, 'm');
  // 1100 pieces of 1000 bytes make 1100000, more than the bound of 1048576, so the last pieces
  // cannot all be kept.
  for (int i = 0; i < 1100; ++i) DeferMessage(piece);
  DeferMessage("short\n");  // after a dropped piece: dropped too, the order stays
  const std::string written = Written();
  // The pieces hold nothing but 'm', so the first prefix found begins the closing line, and its
  // position is the number of bytes kept.
  const std::size_t kept = written.find("tirloska: ");
  ASSERT_NE(kept, std::string::npos);
  EXPECT_EQ(written.substr(0, kept), std::string(kept, 'm'));
  EXPECT_LE(kept, std::size_t{1} << 20);
  // The 6 is the length of "short\n". Kept and dropped bytes must add up to 1100006: with 1048000
  // kept, for example, the line would give 52006.
  EXPECT_EQ(written.substr(kept), "tirloska: " + std::to_string(1100 * 1000 + 6 - kept) +
                                      " more bytes of the interpreter's messages were dropped\n");
}
}  // namespace
