// Standard output whose reader has gone: the run ends as on SIGHUP (at the next step, exit
// 0), never by SIGPIPE; and page mode with a person at the keyboard shows the question
// before the reply is read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/console/driver_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_dir.h"

namespace {

// Reads standard output until it holds `text`.
bool ReadUntil(const PipedChild& child, std::string& seen, const std::string& text) {
  char buffer[4096];
  while (seen.find(text) == std::string::npos) {
    const ssize_t length = read(child.output, buffer, sizeof buffer);
    if (length <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(length));
  }
  return true;
}

// The exit status, or -(signal) when a signal ended it.
int Wait(const PipedChild& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(OutputGoneTest, AReaderGoneBeforeTheStartEndsTheRunAtTheFirstStep) {
  ScratchDir scratch;
  signal(SIGPIPE, SIG_IGN);
  PipedChild child = StartPiped({CONSOLE_DRIVER, "line:one", "reply", "clear", "line:two"},
                                DriverEnvironment(scratch), scratch.path(), true);
  close(child.input);  // a reply that were read would be "" and recorded
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(scratch.Read("records"), "");  // no reply was read
}

TEST(OutputGoneTest, AReaderGoneDuringTheRunEndsItAtTheStepAfterTheWrite) {
  ScratchDir scratch;
  signal(SIGPIPE, SIG_IGN);
  PipedChild child = StartPiped(
      {CONSOLE_DRIVER, "line:one", "clear", "reply", "line:two", "clear", "line:three", "reply"},
      DriverEnvironment(scratch), scratch.path());
  std::string seen;
  ASSERT_TRUE(ReadUntil(child, seen, "one\n\f\n")) << seen;
  close(child.output);  // the reader goes while the driver waits for a reply
  EXPECT_EQ(write(child.input, "x\ny\n", 4), 4);
  close(child.input);
  EXPECT_EQ(Wait(child), 0);
  // The page of "two" met the closed pipe: the step after it ended the run.
  EXPECT_EQ(scratch.Read("records"), "reply [x]\n");
}

// A drive of two backup files and a working directory, for the real program.
void MakeDriveAndWork(const ScratchDir& scratch) {
  std::filesystem::create_directories(scratch.path() + "/drive/sub");
  std::filesystem::create_directories(scratch.path() + "/work");
  scratch.Write("drive/a.bak", "a");
  scratch.Write("drive/sub/b.bak", "b");
}

TEST(OutputGoneTest, TheProgramPipedToTrueEndsCleanlyWithNothingDeleted) {
  ScratchDir scratch;
  namespace fs = std::filesystem;
  MakeDriveAndWork(scratch);
  const std::string oldLog = "an earlier run\r\n";
  scratch.Write("work/tirloska.log", oldLog);
  signal(SIGPIPE, SIG_IGN);
  PipedChild child = StartPiped(
      {TIRLOSKA_BINARY, "d"},
      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC", "DOS_DRIVE_D=" + scratch.path() + "/drive"},
      scratch.path() + "/work", true);
  close(child.input);
  EXPECT_EQ(Wait(child), 0);
  EXPECT_FALSE(fs::exists(scratch.path() + "/work/tirloska.dat"));
  EXPECT_EQ(scratch.Read("work/tirloska.log"), oldLog);
  EXPECT_EQ(scratch.Read("drive/a.bak"), "a");
  EXPECT_EQ(scratch.Read("drive/sub/b.bak"), "b");
}

TEST(OutputGoneTest, WithAKeyboardThePageSoFarIsWrittenBeforeAReply) {
  ScratchDir scratch;
  // As `tirloska | cat > run.txt`: the keyboard is the terminal, standard output a pipe.
  PtySession::Options options;
  options.argv = {"/bin/sh",
                  "-c",
                  std::string("exec \"$0\" \"$@\" | cat > run.txt"),
                  CONSOLE_DRIVER,
                  "line:the question",
                  "text:Which drive",
                  "reply",
                  "line:after",
                  "clear",
                  "line:last"};
  options.env = {"CONSOLE_DRIVER_OUT=" + scratch.path() + "/records"};
  options.cwd = scratch.path();
  PtySession session(options);
  // Out before anything is typed: the page so far, up to the reply's prompt.
  ASSERT_TRUE(session.WaitFor([&] {
    return scratch.Read("run.txt") == "the question\nWhich drive? ";
  })) << scratch.Read("run.txt");
  session.Send("d\n");
  ASSERT_TRUE(session.WaitExit().has_value());
  EXPECT_EQ(scratch.Read("records"), "reply [d]\n");
  // The rest of the page follows on from what went out; nothing is written twice.
  EXPECT_EQ(scratch.Read("run.txt"), "the question\nWhich drive? d\nafter\n\f\nlast\n\f\n");
  // The terminal showed only its own echo of the line.
  EXPECT_EQ(session.Output(), "d\r\n");
}

TEST(OutputGoneTest, AFullOutputDeviceLosesOnlyTheScreensText) {
  ScratchDir scratch;
  namespace fs = std::filesystem;
  MakeDriveAndWork(scratch);
  scratch.Write("drive/keep.txt", "k");
  const pid_t pid = fork();
  if (pid == 0) {
    const int full = open("/dev/full", O_WRONLY);
    const int none = open("/dev/null", O_RDONLY);
    if (full < 0 || none < 0 || chdir((scratch.path() + "/work").c_str()) != 0) _exit(126);
    dup2(full, 1);
    dup2(none, 0);
    const std::string drive = "DOS_DRIVE_D=" + scratch.path() + "/drive";
    char* const argv[] = {const_cast<char*>(TIRLOSKA_BINARY), const_cast<char*>("d"), nullptr};
    char* const envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("TZ=UTC"),
                          const_cast<char*>(drive.c_str()), nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The whole run as if the screen had been seen: both files gone and logged, the listing
  // removed, the other file kept.
  EXPECT_FALSE(fs::exists(scratch.path() + "/drive/a.bak"));
  EXPECT_FALSE(fs::exists(scratch.path() + "/drive/sub/b.bak"));
  EXPECT_EQ(scratch.Read("drive/keep.txt"), "k");
  EXPECT_FALSE(fs::exists(scratch.path() + "/work/tirloska.dat"));
  const std::string log = scratch.Read("work/tirloska.log");
  EXPECT_NE(log.find("D:\\a.bak...............Deleted\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("D:\\sub\\b.bak...............Deleted\r\n"), std::string::npos) << log;
}

}  // namespace
