// The run acts only on its own, whole listing, and no wait for the interpreter outlasts a
// break: the real binary against planted listings (as two real users), listings cut short
// or never written, listings left over by an earlier run and whatever else stands at the
// listing's name, and an interpreter that ignores SIGTERM, in a pseudo-terminal and by
// signal.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/program/other_users.h"
#include "tests/program/program_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {
const std::string SHUTDOWN = "unknown error, shutting down";
const std::string NO_FILES = "NO .BAK files were found";
const std::string REFUSED = "Permission denied in line 0 of module TIRLOSKA";

// A process that has gone (and been reaped: a zombie still answers kill).
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

using Result = ProgramResult;

std::string BuiltDirectory() { return fs::path(TIRLOSKA_BINARY).parent_path().string(); }

// A COMSPEC script that writes `listing` as tirloska.dat and exits with `status`.
std::string ListingScript(const std::string& where, const std::string& listing, int status) {
  const std::string bytes = where + ".listing";
  WriteFile(bytes, listing);
  WriteFile(where,
            "#!/bin/sh\ncat '" + bytes + "' > tirloska.dat\nexit " + std::to_string(status) + "\n",
            0755);
  return where;
}

// ---- a planted listing, as two real users ------------------------------------------------

// The victim runs in a shared directory where another user has left a listing naming the
// victim's documents, before the run or while its interpreter runs. Whatever the road,
// nothing of the drive is deleted: another user's file at the listing's name is neither
// removed before the interpreter nor read, and a directory another user owns is refused at
// once.
TEST(ListingTrustTest, ListingPlantedByAnotherUserIsNeverActedOn) {
  const std::optional<Account> victim = TestAccount("tirlvictim");
  const std::optional<Account> other = TestAccount("tirlother");
  if (!victim || !other) GTEST_SKIP() << "needs root to create two local users (useradd)";

  ScratchDir scratch("tirloska-trust");
  // The build directory may be private: the programs are copied where the victim can run
  // them (doscmd beside tirloska, where the run looks for it).
  const std::string bin = scratch.path() + "/bin";
  fs::create_directory(bin);
  for (const char* program : {"tirloska", "doscmd"}) {
    fs::copy_file(BuiltDirectory() + "/" + program, bin + "/" + program);
    ::chmod((bin + "/" + program).c_str(), 0755);
  }
  // The victim's drive: documents and nothing else.
  const std::string drive = scratch.path() + "/victim";
  fs::create_directories(drive + "/docs");
  WriteFile(drive + "/docs/thesis.tex", "years of work");
  WriteFile(drive + "/docs/notes.txt", "notes");
  for (const std::string& path :
       {drive, drive + "/docs", drive + "/docs/thesis.tex", drive + "/docs/notes.txt"}) {
    ASSERT_EQ(::chown(path.c_str(), victim->uid, victim->gid), 0);
  }
  const std::string planted = "D:\\docs\\*.*\r\nD:\\docs\\thesis.tex\r\n";
  const std::string owner = "is owned by another user (uid " + std::to_string(other->uid) + ")";

  struct Case {
    const char* label;
    bool sticky;  // a 1777 directory of root's; else one the other user owns (0755)
    const char* name;
    // Planted once the interpreter runs (an interpreter of the victim's that writes
    // nothing waits for it), after the left-over listing was looked for; else before.
    bool whileListing;
  };
  const Case cases[] = {
      {"sticky, tirloska.dat", true, "tirloska.dat", false},
      {"sticky, TIRLOSKA.DAT", true, "TIRLOSKA.DAT", false},
      {"sticky, tirloska.dat, while listing", true, "tirloska.dat", true},
      {"sticky, TIRLOSKA.DAT, while listing", true, "TIRLOSKA.DAT", true},
      {"other's directory, tirloska.dat", false, "tirloska.dat", false},
      {"other's directory, TIRLOSKA.DAT", false, "TIRLOSKA.DAT", false},
  };
  int number = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const std::string shared = scratch.path() + "/shared" + std::to_string(++number);
    fs::create_directory(shared);
    if (test.sticky) {
      ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    } else {
      ASSERT_EQ(::chown(shared.c_str(), other->uid, other->gid), 0);
      ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    }
    const std::string plantedPath = shared + "/" + test.name;
    // Made whole under another name, then renamed in: a run never meets it half planted,
    // still root's.
    const auto plant = [&] {
      const std::string making = shared + "/.planting";
      WriteFile(making, planted, 0644);
      return ::chown(making.c_str(), other->uid, other->gid) == 0 &&
             ::rename(making.c_str(), plantedPath.c_str()) == 0;
    };
    Launch launch{bin + "/tirloska", {"d"}, shared, {{"DOS_DRIVE_D", drive}}, victim, {}, {}};
    if (test.whileListing) {
      const std::string waiting = shared + "/waiting.sh";
      WriteFile(waiting,
                std::string("#!/bin/sh\n: > started\nwhile [ ! -e ") + test.name +
                    " ]; do sleep 0.01; done\nexit 0\n",
                0755);
      launch.env["COMSPEC"] = waiting;
      launch.during = [&](pid_t) { return fs::exists(shared + "/started") && plant(); };
    } else {
      ASSERT_TRUE(plant());
    }
    const Result result = RunProgram(launch);
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    EXPECT_TRUE(Exists(drive + "/docs/thesis.tex"));
    EXPECT_TRUE(Exists(drive + "/docs/notes.txt"));
    EXPECT_EQ(ReadFile(plantedPath), planted);
    EXPECT_EQ(result.output.find("Deleted"), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(shared + "/tirloska.log").find("docs"), std::string::npos);
    EXPECT_EQ(result.output.find(NO_FILES), std::string::npos) << result.output;
    if (test.whileListing) {
      // The owner rule of the listing that is read, in its own words after the run.
      EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
      EXPECT_NE(
          result.errors.find(std::string(test.name) + " in " + shared + " " + owner + "; not read"),
          std::string::npos)
          << result.errors;
      continue;
    }
    // Refused right before the interpreter (the pass shuts down), or at start-up in a
    // directory of another user's (the failure report), touching nothing: no log is made.
    EXPECT_NE(result.output.find(test.sticky ? SHUTDOWN : "Permission denied in line 0"),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(Exists(shared + "/tirloska.log"));
    const std::string reason =
        test.sticky ? std::string(test.name) + " in " + shared + " " + owner + "; not removed"
                    : "will not run in " + shared + ": it " + owner;
    EXPECT_NE(result.errors.find("tirloska: " + reason), std::string::npos) << result.errors;
  }
}

// ---- a listing cut short or never written ---------------------------------------------

// An interpreter that could not write its listing whole (exit 3, or killed) leaves part of
// a listing, or none: the run ends through the shutdown, never acting on the part and never
// calling it "no files", and the shutdown removes what it left.
TEST(ListingTrustTest, ListingCutShortOrNotWrittenEndsThroughTheShutdown) {
  ProgramFixture fixture;
  fixture.MakeFile("a/notes.txt", "my notes");
  fixture.MakeFile("a/notes.txt.bak", "old notes");
  struct Case {
    const char* label;
    std::string listing;
    int status;
  };
  const Case cases[] = {
      {"cut in the middle of a line", "C:\\a\\notes.txt", 3},
      {"cut after a whole line", "C:\\a\\notes.txt.bak\r\n", 3},
      {"nothing written", "", 3},
      {"nothing written, a higher status", "", 9},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const std::string comspec =
        ListingScript(fixture.root() + "/cut.sh", test.listing, test.status);
    const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", comspec}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(NO_FILES), std::string::npos) << result.output;
    EXPECT_TRUE(fixture.DriveHas("a/notes.txt"));
    EXPECT_TRUE(fixture.DriveHas("a/notes.txt.bak"));
    EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
    EXPECT_NE(result.errors.find("tirloska: the listing command failed: " + comspec +
                                 " exited with status " + std::to_string(test.status)),
              std::string::npos)
        << result.errors;
  }
  // Killed while listing.
  const std::string killed = fixture.root() + "/killed.sh";
  WriteFile(killed, "#!/bin/sh\nprintf 'C:\\\\a\\\\notes.txt' > tirloska.dat\nkill -9 $$\n", 0755);
  const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", killed}});
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
  EXPECT_TRUE(fixture.DriveHas("a/notes.txt"));
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  EXPECT_NE(result.errors.find(killed + " was ended by signal 9"), std::string::npos)
      << result.errors;
  // The same listing written whole, with the statuses of an ordinary end: acted on.
  for (int status : {0, 1, 2}) {
    SCOPED_TRACE(status);
    fixture.MakeFile("a/notes.txt.bak", "old notes");
    const std::string whole =
        ListingScript(fixture.root() + "/whole.sh", "C:\\a\\notes.txt.bak\r\n", status);
    const ProgramResult acted = fixture.Run({"c"}, "", {{"COMSPEC", whole}});
    EXPECT_NE(acted.output.find("1 Files Processed"), std::string::npos) << acted.output;
    EXPECT_FALSE(fixture.DriveHas("a/notes.txt.bak"));
    EXPECT_TRUE(fixture.DriveHas("a/notes.txt"));
  }
}

// ---- a listing left over --------------------------------------------------------------

// After a break the old listing stays; a later run whose interpreter writes nothing must
// not delete what it names. It is removed right before the interpreter starts (every
// letter case of it), and the run then finds no listing at all.
TEST(StaleListingRuleTest, OnlyThisRunsListingIsRead) {
  ProgramFixture fixture;
  // Appended, not "f" + ...: GCC 12 warns falsely of an overlap there at -O3.
  const auto name = [](int i) { return std::string("f").append(std::to_string(i)).append(".txt"); };
  std::string stale;
  for (int i = 0; i < 200; ++i) {
    fixture.MakeFile(name(i));
    stale.append("C:\\").append(name(i)).append("\r\n");
  }
  fixture.WriteWork("tirloska.dat", stale);
  fixture.WriteWork("TIRLOSKA.DAT", stale);
  const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", "/bin/true"}});
  EXPECT_EQ(result.exitStatus, 0);
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(fixture.DriveHas(name(i))) << name(i);
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  EXPECT_FALSE(fixture.WorkHas("TIRLOSKA.DAT"));
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
  EXPECT_EQ(fixture.Log().find("f0.txt"), std::string::npos);
}

// What stands at the listing's name and is not the user's own regular file is no listing of
// an earlier run: the prompt is reached as ever, and the pass shuts down right before the
// interpreter would start (70), leaving it as it is.
TEST(StaleListingRuleTest, AnythingElseThereEndsThePassUntouched) {
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
    const char* why;
    bool needsRoot;
  };
  const Case cases[] = {
      {"a link", [](const std::string& at) { fs::create_symlink("elsewhere", at); },
       "is a symbolic link", false},
      {"a directory", [](const std::string& at) { fs::create_directory(at); },
       "is not a regular file", false},
      {"a FIFO", [](const std::string& at) { ::mkfifo(at.c_str(), 0644); }, "is not a regular file",
       false},
      {"another user's file",
       [](const std::string& at) {
         WriteFile(at, "C:\\a.bak\r\n");
         ASSERT_EQ(::chown(at.c_str(), 12345, 12345), 0) << std::strerror(errno);
       },
       "is owned by another user (uid 12345)", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    if (test.needsRoot && ::geteuid() != 0) continue;  // only root can give a file away
    ProgramFixture fixture;
    fixture.MakeFile("a.bak");
    const std::string at = fixture.work() + "/tirloska.dat";
    test.make(at);
    struct stat before {};
    ASSERT_EQ(::lstat(at.c_str(), &before), 0);
    const ProgramResult result = fixture.Run({}, "c\ny\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("You want to process drive C:"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("in line 0 of module"), std::string::npos) << result.output;
    struct stat after {};
    ASSERT_EQ(::lstat(at.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(fixture.DriveHas("a.bak"));
    EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
    EXPECT_NE(result.errors.find("tirloska: tirloska.dat in " + fixture.work() + " " + test.why +
                                 "; not removed\n"),
              std::string::npos)
        << result.errors;
  }
}
// The endings that start no pass (aborted, an invalid drive) leave an earlier run's listing
// where it stands, as a break does: only the pass removes it, right before its interpreter.
TEST(StaleListingRuleTest, EndingsWithoutAPassLeaveIt) {
  for (const char* input : {"\n", "c\nn\n", "5\n"}) {
    SCOPED_TRACE(input);
    ProgramFixture fixture;
    fixture.MakeFile("a.bak");
    fixture.WriteWork("tirloska.dat", "C:\\a.bak\r\n");
    const ProgramResult result = fixture.Run({}, input);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(fixture.ReadWork("tirloska.dat"), "C:\\a.bak\r\n");
    EXPECT_TRUE(fixture.DriveHas("a.bak"));
  }
}

// ---- a break while the interpreter runs -----------------------------------------------

// An interpreter that ignores SIGTERM: a break ends it all the same (SIGTERM, then SIGKILL),
// and the run ends within seconds; the interpreter has gone when the run has.
class BreakDuringListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pidFile_ = fixture_.root() + "/interpreter.pid";
    comspec_ = fixture_.root() + "/stubborn.sh";
    WriteFile(comspec_, "#!/bin/sh\necho $$ > '" + pidFile_ + "'\ntrap '' TERM\nexec sleep 1000\n",
              0755);
    fixture_.MakeFile("a.bak");
  }
  std::unique_ptr<PtySession> Start() {
    PtySession::Options options;
    options.argv = {TIRLOSKA_BINARY, "c"};
    options.env = {"DOS_DRIVE_C=" + fixture_.drive(), "COMSPEC=" + comspec_};
    options.cwd = fixture_.work();
    return std::make_unique<PtySession>(options);
  }
  // The interpreter's pid, once it has started.
  pid_t InterpreterPid(PtySession& session) {
    pid_t pid = 0;
    session.WaitFor([&] {
      const std::string text = ReadFile(pidFile_);
      if (text.empty() || text.back() != '\n') return false;
      pid = static_cast<pid_t>(std::stol(text));
      return true;
    });
    return pid;
  }
  void TearDown() override {
    // Whatever happened, nothing of the test is left running.
    const std::string text = ReadFile(pidFile_);
    if (!text.empty()) ::kill(static_cast<pid_t>(std::stol(text)), SIGKILL);
  }

  ProgramFixture fixture_;
  std::string pidFile_;
  std::string comspec_;
};

TEST_F(BreakDuringListingTest, CtrlCEndsTheRunAndTheInterpreter) {
  auto session = Start();
  const pid_t interpreter = InterpreterPid(*session);
  ASSERT_GT(interpreter, 0);
  session->Send("\x03");
  ASSERT_TRUE(session->WaitForText("*Break*")) << session->Screen();
  session->Send("x");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_TRUE(Gone(interpreter));
  EXPECT_TRUE(fixture_.DriveHas("a.bak"));
}

TEST_F(BreakDuringListingTest, SigtermAndSighupEndTheRunAndTheInterpreter) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove(pidFile_);
    auto session = Start();
    const pid_t interpreter = InterpreterPid(*session);
    ASSERT_GT(interpreter, 0);
    session->Signal(signal);
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_TRUE(Gone(interpreter));
    EXPECT_TRUE(fixture_.DriveHas("a.bak"));
  }
}

// Ctrl+C where the terminal makes it a signal reaches the whole job, the interpreter too:
// the run ends as a break, not as an interpreter that failed.
TEST_F(BreakDuringListingTest, SigintToTheWholeJobIsABreak) {
  const std::string dies = fixture_.root() + "/dies.sh";
  WriteFile(dies, "#!/bin/sh\necho $$ > '" + pidFile_ + "'\nexec sleep 1000\n", 0755);
  Launch launch{TIRLOSKA_BINARY,
                {"c"},
                fixture_.work(),
                {{"DOS_DRIVE_C", fixture_.drive()}, {"COMSPEC", dies}},
                std::nullopt,
                std::nullopt,
                {}};
  launch.during = [&](pid_t job) {
    const std::string text = ReadFile(pidFile_);
    if (text.empty() || text.back() != '\n') return false;
    ::kill(-job, SIGINT);
    return true;
  };
  const Result result = RunProgram(launch);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("*Break*"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(SHUTDOWN), std::string::npos) << result.output;
  EXPECT_TRUE(fixture_.DriveHas("a.bak"));
}

}  // namespace
