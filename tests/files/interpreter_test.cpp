// RunCommandLine with a real interpreter: a small script standing in for it records what it
// was given and how it was started.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/report.h"
#include "tests/files/files_fixture.h"

namespace {
using Codes = std::vector<int>;

int blockingCalls = 0;

void CountBlocking() { ++blockingCalls; }
// The interruptions of the wait: the interpreter waits for the file `released` names, which
// the third alarm creates, so the wait is interrupted at least three times for sure.
volatile sig_atomic_t alarms = 0;
char released[4096];
void OnAlarm(int) {
  alarms = alarms + 1;
  if (alarms == 3) ::close(::open(released, O_WRONLY | O_CREAT, 0600));
}

// A signal ignored while it is in scope, its handling before put back afterwards.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signal) : signal_(signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(signal_, &ignore, &before_);
  }
  ~IgnoredSignal() { sigaction(signal_, &before_, nullptr); }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signal_;
  struct sigaction before_ {};
};

// Runs `run` with standard output a pseudo-terminal, as when the screen is drawn; false
// when no terminal can be had.
bool WithOutputOnATerminal(const std::function<void()>& run) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  fflush(stdout);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(slave, STDOUT_FILENO);
  run();
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  close(slave);
  close(master);
  return true;
}

class CommandTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // Writes its arguments one per line, then its directory and signal state.
    MakeDirectory("drive/Bin");
    MakeFile("drive/Bin/Interp.sh",
             "#!/bin/sh\n"
             "sleep \"${SLEEP_FIRST:-0}\"\n"
             "while [ -n \"$WAIT_FOR\" ] && [ ! -e \"$WAIT_FOR\" ]; do sleep 0.01; done\n"
             "for a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$RECORD\"\n"
             "pwd >> \"$RECORD\"\n"
             "grep -E '^Sig(Blk|Ign)' /proc/self/status >> \"$RECORD\"\n"
             "exit \"${EXIT_STATUS:-0}\"\n");
    ASSERT_EQ(chmod(Path("drive/Bin/Interp.sh").c_str(), 0755), 0);
    setenv("RECORD", Path("record").c_str(), 1);
    setenv("COMSPEC", Path("drive/Bin/Interp.sh").c_str(), 1);
    unsetenv("SLEEP_FIRST");
    unsetenv("WAIT_FOR");
    unsetenv("EXIT_STATUS");
    blockingCalls = 0;
    SetBlockingHook(CountBlocking);
  }
  void TearDown() override {
    SetBlockingHook(nullptr);
    unsetenv("COMSPEC");
    unsetenv("EXIT_STATUS");
    FilesTest::TearDown();
  }
  std::string Expected(const std::string& program, const std::string& text) {
    return "[" + program + "]\n[/C]\n[" + text + "]\n" + work_ + "\n";
  }
  std::string Recorded() {
    const std::string record = ReadFile("record");
    return record.substr(0, record.find("Sig"));
  }
};

TEST_F(CommandTest, TextIsOneArgumentNeverAShellLine) {
  const std::string text = "dir d:\\*.bak /b /s >tirloska.dat; touch pwned $(touch pwned2) 'q\"";
  RunCommandLine(Text(text));
  EXPECT_TRUE(TakeCodes().empty());
  EXPECT_EQ(Recorded(), Expected(Path("drive/Bin/Interp.sh"), text));
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_FALSE(Exists("pwned2"));
  EXPECT_FALSE(Exists("tirloska.dat"));
  EXPECT_EQ(blockingCalls, 1);
}

TEST_F(CommandTest, ChildStartsWithDefaultSignalsAndNoneBlocked) {
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &previous), 0);
  {
    const IgnoredSignal ignored(SIGINT);
    RunCommandLine("x");
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_TRUE(TakeCodes().empty());
  const std::string record = ReadFile("record");
  EXPECT_NE(record.find("SigBlk:\t0000000000000000"), std::string::npos) << record;
  // (glibc keeps two real-time signals of its own; only the ordinary ones are looked at)
  const std::size_t ignored = record.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << record;
  const unsigned long long mask = std::stoull(record.substr(ignored + 8, 16), nullptr, 16);
  EXPECT_EQ(mask & 0x7fffffffULL, 0u) << record;
}

// A program on a drive is started from the descriptor it was resolved to: a script then
// reads itself through /dev/fd/N, which its shell shows as $0.
TEST_F(CommandTest, InterpreterOnADrive) {
  setenv("COMSPEC", "D:\\BIN\\INTERP.SH", 1);
  RunCommandLine("dir");
  EXPECT_TRUE(TakeCodes().empty());
  const std::string record = Recorded();
  const std::string rest = "]\n[/C]\n[dir]\n" + work_ + "\n";
  ASSERT_EQ(record.rfind("[/dev/fd/", 0), 0u) << record;
  ASSERT_GE(record.size(), rest.size());
  EXPECT_EQ(record.substr(record.size() - rest.size()), rest) << record;
  // A compiled program runs from its descriptor as well; its status counts as any other.
  for (const char* program : {"true", "false"}) {
    SCOPED_TRACE(program);
    const std::string copy = Path("drive/Bin/") + program;
    ASSERT_EQ(system(("cp /bin/" + std::string(program) + " '" + copy + "'").c_str()), 0);
    setenv("COMSPEC", (std::string("D:\\BIN\\") + program).c_str(), 1);
    RunCommandLine("dir");
    EXPECT_TRUE(TakeCodes().empty());  // false exits 1: a listing to act on
  }
}

// A drive path never leads out of its drive: a link as the program, or on the way to it, is
// not followed, and the interpreter cannot be started.
TEST_F(CommandTest, InterpreterOnADriveIsNeverALink) {
  MakeDirectory("outside");
  MakeFile("outside/evil.sh", "#!/bin/sh\ntouch \"$RECORD.evil\"\n");
  ASSERT_EQ(chmod(Path("outside/evil.sh").c_str(), 0755), 0);
  ASSERT_EQ(symlink(Path("outside/evil.sh").c_str(), Path("drive/cmd.exe").c_str()), 0);
  ASSERT_EQ(symlink("../outside", Path("drive/away").c_str()), 0);
  ASSERT_EQ(symlink("Bin/Interp.sh", Path("drive/near.sh").c_str()), 0);
  for (const char* comspec :
       {"D:\\cmd.exe", "D:\\CMD.EXE", "D:\\away\\evil.sh", "D:\\near.sh", "D:\\Bin"}) {
    SCOPED_TRACE(comspec);
    setenv("COMSPEC", comspec, 1);
    RunCommandLine("dir");
    EXPECT_EQ(TakeCodes(), Codes{ILLEGAL_FUNCTION_CALL});
    EXPECT_FALSE(Exists("record.evil"));
    EXPECT_FALSE(Exists("record"));
  }
}

TEST_F(CommandTest, WaitsThroughInterruptions) {
  const std::string release = Path("released");
  snprintf(released, sizeof released, "%s", release.c_str());
  setenv("WAIT_FOR", released, 1);
  alarms = 0;
  struct sigaction alarm {};
  struct sigaction old {};
  alarm.sa_handler = OnAlarm;  // no SA_RESTART: the wait is interrupted
  sigaction(SIGALRM, &alarm, &old);
  itimerval every{{0, 50000}, {0, 50000}};
  setitimer(ITIMER_REAL, &every, nullptr);
  RunCommandLine("slow");
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  unsetenv("WAIT_FOR");
  EXPECT_GE(alarms, 3);
  EXPECT_TRUE(TakeCodes().empty());
  EXPECT_EQ(Recorded(), Expected(Path("drive/Bin/Interp.sh"), "slow"));
}

TEST_F(CommandTest, LengthLimit) {
  const std::string longest(124, 'a');
  RunCommandLine(Text(longest));
  EXPECT_TRUE(TakeCodes().empty());
  EXPECT_EQ(Recorded(), Expected(Path("drive/Bin/Interp.sh"), longest));
  ASSERT_EQ(unlink(Path("record").c_str()), 0);
  RunCommandLine(Text(longest + "a"));
  EXPECT_EQ(TakeCodes(), Codes{ILLEGAL_FUNCTION_CALL});
  EXPECT_FALSE(Exists("record"));
  EXPECT_EQ(blockingCalls, 1);
}

TEST_F(CommandTest, InterpreterThatCannotStart) {
  MakeFile("plain.txt", "not a program");
  struct Case {
    const char* comspec;
    int code;
  };
  const Case cases[] = {
      {"/nonexistent/interp", ILLEGAL_FUNCTION_CALL},
      {"plain.txt", ILLEGAL_FUNCTION_CALL},  // not executable
      {"D:\\BIN\\MISSING.SH", ILLEGAL_FUNCTION_CALL},
      {"Q:\\COMMAND.COM", ILLEGAL_FUNCTION_CALL},
      {"D:\\*.COM", ILLEGAL_FUNCTION_CALL},
  };
  for (const Case& test : cases) {
    setenv("COMSPEC", test.comspec, 1);
    RunCommandLine("dir");
    EXPECT_EQ(TakeCodes(), Codes{test.code}) << test.comspec;
  }
  RunCommandLine(Text(std::string("a\0b", 3)));
  EXPECT_EQ(TakeCodes(), Codes{ILLEGAL_FUNCTION_CALL});
  EXPECT_FALSE(Exists("record"));
}

// Unset or empty, COMSPEC means the doscmd beside the running program; the test program
// has none beside it, and the reason names the very path that was looked for. (That the
// doscmd found there is run is shown by the program's own tests.)
TEST_F(CommandTest, DefaultInterpreterBesideTheProgram) {
  const std::string beside =
      std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/doscmd";
  for (bool empty : {false, true}) {
    if (empty) {
      setenv("COMSPEC", "", 1);
    } else {
      unsetenv("COMSPEC");
    }
    RunCommandLine("dir");
    EXPECT_EQ(TakeCodes(), Codes{ILLEGAL_FUNCTION_CALL});
    EXPECT_EQ(ReportedReason(Path("err")),
              "tirloska: cannot run " + beside + ": No such file or directory\n");
  }
}

// The exit status says whether the interpreter wrote its listing whole: 0, 1 and 2 (no
// match, no drive, a bad command) are a listing to act on; 3 and above, or a signal, are
// not, and the run fails with 5, noting why in host terms.
TEST_F(CommandTest, ExitStatusDecidesWhetherTheListingStands) {
  MakeFile("drive/Bin/Killed.sh", "#!/bin/sh\nkill -9 $$\n");
  ASSERT_EQ(chmod(Path("drive/Bin/Killed.sh").c_str(), 0755), 0);
  struct Case {
    const char* status;
    Codes codes;
    const char* reason;
  };
  const Case cases[] = {
      {"0", {}, ""},
      {"1", {}, ""},
      {"2", {}, ""},
      {"3", {ILLEGAL_FUNCTION_CALL}, "exited with status 3"},
      {"4", {ILLEGAL_FUNCTION_CALL}, "exited with status 4"},
      {"255", {ILLEGAL_FUNCTION_CALL}, "exited with status 255"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.status);
    setenv("EXIT_STATUS", test.status, 1);
    ForgetReason();
    RunCommandLine("dir");
    EXPECT_EQ(TakeCodes(), test.codes);
    const std::string reason = ReportedReason(Path("err"));
    if (test.codes.empty()) {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_EQ(reason, "tirloska: the listing command failed: " + Path("drive/Bin/Interp.sh") +
                            " " + test.reason + "\n");
    }
  }
  // An end that cannot be seen (the child reaped by the kernel, SIGCHLD ignored) does not
  // say the listing is whole.
  setenv("EXIT_STATUS", "0", 1);
  {
    const IgnoredSignal ignored(SIGCHLD);
    RunCommandLine("dir");
  }
  EXPECT_EQ(TakeCodes(), Codes{ILLEGAL_FUNCTION_CALL});
  EXPECT_EQ(ReportedReason(Path("err")), "tirloska: the listing command failed: the end of " +
                                             Path("drive/Bin/Interp.sh") + " was not seen\n");
  setenv("COMSPEC", Path("drive/Bin/Killed.sh").c_str(), 1);
  RunCommandLine("dir");
  EXPECT_EQ(TakeCodes(), Codes{ILLEGAL_FUNCTION_CALL});
  EXPECT_EQ(ReportedReason(Path("err")),
            "tirloska: the listing command failed: " + Path("drive/Bin/Killed.sh") +
                " was ended by signal 9\n");
}

TEST_F(CommandTest, AnInterpreterThatCannotStartIsNamedInHostTerms) {
  struct Case {
    const char* comspec;
    std::string reason;
  };
  const Case cases[] = {
      {"/nonexistent", "cannot run /nonexistent: No such file or directory"},
      {"D:\\BIN\\MISSING.SH",
       "cannot run " + Path("drive") + "/Bin/MISSING.SH: No such file or directory"},
      {"Q:\\COMMAND.COM",
       "cannot run COMSPEC=Q:\\COMMAND.COM: drive Q: is not defined; set "
       "DOS_DRIVE_Q to an absolute directory"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.comspec);
    setenv("COMSPEC", test.comspec, 1);
    RunCommandLine("dir");
    EXPECT_EQ(TakeCodes(), Codes{ILLEGAL_FUNCTION_CALL});
    EXPECT_EQ(ReportedReason(Path("err")), "tirloska: " + test.reason + "\n");
  }
}

// With standard output a terminal the screen is drawn there: what the interpreter writes
// to standard error is kept, its controls escaped, for after the terminal is given back.
// Without a terminal it goes straight to standard error.
TEST_F(CommandTest, InterpreterMessagesKeptWhileTheScreenIsShown) {
  MakeFile("drive/Bin/Talk.sh",
           "#!/bin/sh\nprintf 'left out: a\\033]0;title\\007b\\302\\233c\\tcaf\\303\\251\\n' >&2\n"
           "printf 'unfinished' >&2\n");
  ASSERT_EQ(chmod(Path("drive/Bin/Talk.sh").c_str(), 0755), 0);
  struct Locale {  // the test's own locale variables, back afterwards
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    Locale() {
      for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) {
        const char* value = getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
      }
      setenv("LANG", "C.UTF-8", 1);
    }
    ~Locale() {
      for (const auto& [name, value] : saved) {
        if (value) {
          setenv(name.c_str(), value->c_str(), 1);
        } else {
          unsetenv(name.c_str());
        }
      }
    }
  } locale;
  for (const char* comspec : {"D:\\BIN\\TALK.SH", "TALK"}) {
    SCOPED_TRACE(comspec);
    setenv("COMSPEC", std::string(comspec) == "TALK" ? Path("drive/Bin/Talk.sh").c_str() : comspec,
           1);
    std::string during;
    ASSERT_TRUE(WithOutputOnATerminal(
        [&] { during = StandardErrorOf(Path("err"), [] { RunCommandLine("dir"); }); }));
    EXPECT_TRUE(TakeCodes().empty());
    EXPECT_EQ(during, "");
    EXPECT_EQ(StandardErrorOf(Path("err"), [] { WriteDeferredMessages(); }),
              "left out: a\\033]0;title\\007b\\302\\233c\tcaf\303\251\nunfinished\n");
  }
  // Standard output a file: the bytes as they are, at once.
  const std::string straight = StandardErrorOf(Path("err"), [] { RunCommandLine("dir"); });
  EXPECT_TRUE(TakeCodes().empty());
  EXPECT_EQ(straight, "left out: a\033]0;title\007b\302\233c\tcaf\303\251\nunfinished");
  EXPECT_EQ(StandardErrorOf(Path("err"), [] { WriteDeferredMessages(); }), "");
}

// An interpreter that writes without end to standard error is read while it runs (it never
// blocks on a full pipe), and what is kept of it is bounded.
TEST_F(CommandTest, InterpreterMessagesAreReadWhileWaitingAndBounded) {
  MakeFile("drive/Bin/Flood.sh", "#!/bin/sh\nhead -c 3000000 /dev/zero | tr '\\0' x >&2\n");
  ASSERT_EQ(chmod(Path("drive/Bin/Flood.sh").c_str(), 0755), 0);
  setenv("COMSPEC", Path("drive/Bin/Flood.sh").c_str(), 1);
  ASSERT_TRUE(WithOutputOnATerminal([] { RunCommandLine("dir"); }));
  EXPECT_TRUE(TakeCodes().empty());
  const std::string kept = StandardErrorOf(Path("err"), [] { WriteDeferredMessages(); });
  EXPECT_LE(kept.size(), (1u << 20) + 200);
  EXPECT_GE(kept.size(), 512u * 1024);
  EXPECT_NE(kept.find("dropped"), std::string::npos);
}

// A drive's interpreter runs from the descriptor its resolution opened: a loop that swaps
// its directory for a link to an outside one, as fast as it can, never gets the outside
// program started.
TEST_F(CommandTest, SwappingTheDirectoryForALinkNeverRunsAnotherProgram) {
  MakeDirectory("outside");
  MakeFile("outside/Interp.sh", "#!/bin/sh\ntouch \"$RECORD.evil\"\n");
  ASSERT_EQ(chmod(Path("outside/Interp.sh").c_str(), 0755), 0);
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("drive/Swap").c_str()), 0);
  setenv("COMSPEC", "D:\\BIN\\INTERP.SH", 1);
  struct Swapper {
    pid_t pid = fork();
    ~Swapper() {  // ended however the test ends
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } swapper;
  ASSERT_GE(swapper.pid, 0);
  if (swapper.pid == 0) {
    const std::string bin = Path("drive/Bin");
    const std::string swap = Path("drive/Swap");
    for (;;) {
      syscall(SYS_renameat2, AT_FDCWD, bin.c_str(), AT_FDCWD, swap.c_str(), 2 /* EXCHANGE */);
    }
  }
  int started = 0;
  for (int run = 0; run < 300; ++run) {
    RunCommandLine("dir");
    const Codes codes = TakeCodes();
    if (codes.empty()) ++started;
    EXPECT_TRUE(codes.empty() || codes == Codes{ILLEGAL_FUNCTION_CALL});
    ASSERT_FALSE(Exists("record.evil")) << "run " << run;
  }
  std::printf("the drive's interpreter started in %d of 300 runs while its directory was swapped\n",
              started);
}
}  // namespace
