// What the 80x25 screen cannot say reaches standard error after the run: one line in host
// terms for the failure or the missing drive the run ended on, and the interpreter's
// messages, once, after the terminal is given back. The screens and the log stay as they
// are without it.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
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
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/mounts.h"
#include "tests/support/pty_session.h"
#include "tests/support/tree_fixture.h"

namespace fs = std::filesystem;

namespace {
const std::string TITLE_PAGE = ".Tirloska v1.2\n.BAK file cleaner\nCOMPILED 05-18-95\n\f\n";
const std::string NOTICE_ROWS =
    "\n"
    "     Tirloska has finished. Every file it deleted is named in TIRLOSKA.LOG\n"
    "    in the current directory; files it could not delete are still in place.\n"
    "\f\n";
// A shutdown whose removal of the listing finds none: the failure report of 53 follows.
const std::string SHUTDOWN_AND_REPORT =
    ".Tirloska v1.2\n.BAK file cleaner\nCOMPILED 05-18-95\nunknown error, shutting down\n"
    "\f\n\nFile not found in line 0 of module TIRLOSKA at address ####:####\n";

// The lines of standard error that are the program's own.
std::vector<std::string> OwnLines(const std::string& errors) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = errors.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = errors.substr(start, end - start);
    if (line.rfind("tirloska: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The failure report's two groups of digits locate a step; the tests do not pin them.
std::string AddressMasked(std::string output) {
  const std::string marker = " at address ";
  for (std::size_t at = output.find(marker); at != std::string::npos;
       at = output.find(marker, at + 1)) {
    for (std::size_t i = at + marker.size(); i < output.size() && output[i] != '\n'; ++i) {
      if (output[i] != ':') output[i] = '#';
    }
  }
  return output;
}

struct Road {
  const char* name;
  std::vector<std::string> tail;
  std::map<std::string, std::string> env;
  std::string output;  // standard output, the report's address masked
  std::string log;     // what the log holds afterwards
  // What the one line of the program's own names, any of these; none: no such line.
  std::vector<std::string> lineHolds;
};

class StandardErrorTest : public ::testing::Test {
 protected:
  void ExpectRoad(const Road& road) {
    const ProgramResult result = fixture.Run(road.tail, "", road.env);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(AddressMasked(result.output), road.output);
    EXPECT_EQ(fixture.Log(), road.log);
    const std::vector<std::string> own = OwnLines(result.errors);
    if (road.lineHolds.empty()) {
      EXPECT_TRUE(own.empty()) << result.errors;
      return;
    }
    ASSERT_EQ(own.size(), 1U) << result.errors;
    bool named = false;
    for (const std::string& word : road.lineHolds) named |= own[0].find(word) != std::string::npos;
    EXPECT_TRUE(named) << own[0];
    // The last thing written: nothing of the run comes after it.
    EXPECT_EQ(result.errors.substr(result.errors.size() - own[0].size() - 1), own[0] + "\n");
  }

  ProgramFixture fixture;
};

TEST_F(StandardErrorTest, OneLineInHostTermsForTheFailureTheRunEndedOn) {
  fixture.MakeFile("ro.bak", "x", /*readOnly=*/true);
  fixture.MakeFile("a.bak");
  // The read-only road's log: both files in the order doscmd lists them.
  std::string body;
  for (const std::string& path :
       DrivePathsInListingOrder(fixture.drive(), {"C:\\a.bak", "C:\\ro.bak"})) {
    body += path + (path == "C:\\a.bak" ? "...............Deleted\r\n"
                                        : "............... SYSTEM FILE, Not Deleted!\r\n");
  }
  const Road roads[] = {
      {"interpreter missing",
       {"c"},
       {{"COMSPEC", "/nonexistent"}},
       SHUTDOWN_AND_REPORT,
       "",
       {"/nonexistent"}},
      {"undefined drive",
       {"q"},
       {{"DOS_DRIVE_Q", "\x01unset"}},
       TITLE_PAGE + "NO .BAK files were found on the drive Q:\nOr invalid Drive specified\n" +
           NOTICE_ROWS,
       NoFilesGroup('Q'),
       {"DOS_DRIVE_Q"}},
      {"relative drive",
       {"d"},
       {{"DOS_DRIVE_D", "opt"}},
       TITLE_PAGE + "NO .BAK files were found on the drive D:\nOr invalid Drive specified\n" +
           NOTICE_ROWS,
       NoFilesGroup('D'),
       {"DOS_DRIVE_D"}},
      // A refused deletion is a file that stays, not a failure the run ends on.
      {"read-only file",
       {"c"},
       {},
       TITLE_PAGE + " 2 Files Processed, See TIRLOSKA.LOG for full information!\n" + NOTICE_ROWS,
       PassHeader() + body + PassTrailer(),
       {}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    fs::remove(fixture.work() + "/tirloska.log");
    fixture.MakeFile("a.bak");
    ExpectRoad(road);
  }
}

// A refusal at start-up, before anything is shown (a current directory others may write):
// the failure report alone, no blank page before it, and the one line saying why.
TEST_F(StandardErrorTest, AStartUpRefusalIsTheReportAlone) {
  struct stat work {};
  ASSERT_EQ(::stat(fixture.work().c_str(), &work), 0);
  ASSERT_EQ(::chmod(fixture.work().c_str(), 0777), 0);
  ExpectRoad({"a directory others may write",
              {"c"},
              {},
              "\nPermission denied in line 0 of module TIRLOSKA at address ####:####\n",
              "",
              {"will not run in " + fixture.work()}});
  ::chmod(fixture.work().c_str(), work.st_mode & 07777);
}

const std::string TITLE = ".Tirloska v1.2\n.BAK file cleaner\nCOMPILED 05-18-95\n";
const std::string DOTS = "...............";
const std::string DELETED = DOTS + "Deleted\r\n";
const std::string REPORT_OF_53 =
    "\nFile not found in line 0 of module TIRLOSKA at address ####:####\n";
// The shutdown's page: with the cursor just below the title (nothing of the pass shown yet),
// or on the progress row after the path being handled.
const std::string SHUTDOWN_BELOW_TITLE = TITLE + "unknown error, shutting down\n\f\n";
std::string ShutdownAt(const std::string& path) {
  return TITLE + std::string(11, '\n') + "  processing.............. " + path +
         "unknown error, shutting down\n\f\n";
}

// A road that ends in a shutdown or a failure report, caused for real.
struct ShutdownRoad {
  const char* name;
  // Sets the road up on the fixture; false, with the reason, when this host cannot.
  std::function<bool(ProgramFixture& run, std::string& cannot)> setUp;
  // What the interpreter lists: doscmd's own listing then `change` (shell, in the working
  // directory) when `listing` is empty, else exactly `listing`.
  std::string listing;
  std::string change;
  std::vector<std::string> tail;
  std::string output;  // the report's address masked
  std::string log;
  std::string line;   // the one line of our own, without "tirloska: "; {d} drive, {w} work
  bool exact = true;  // false: the line only holds `line`
  std::function<void(ProgramFixture& run)> cleanUp = {};
};

// Every road that ends in a shutdown or a failure report.
std::vector<ShutdownRoad> ShutdownRoads() {
  const auto files = [](std::vector<std::string> names) {
    return [names](ProgramFixture& run, std::string&) {
      run.MakeFilesInListingOrder(names);  // doscmd lists them in this order
      return true;
    };
  };
  const auto readOnlyLog = [](ProgramFixture& run, std::string&) {
    run.MakeFile("a.bak");
    run.WriteWork("tirloska.log", "kept\r\n");
    return ::chmod((run.work() + "/tirloska.log").c_str(), 0444) == 0;
  };
  return {
      {"a listed file removed before its turn",
       files({"a.bak", "b.bak", "c.bak"}),
       "",
       "rm '{d}/b.bak'",
       {"c"},
       ShutdownAt("C:\\b.bak"),
       PassHeader() + "C:\\a.bak" + DELETED + "C:\\b.bak" + DOTS,
       "cannot delete {d}/b.bak: it is gone"},
      {"a listed path that is a directory",
       files({"a.bak", "dir.bak/x"}),
       "C:\\dir.bak\r\n",
       "",
       {"c"},
       ShutdownAt("C:\\dir.bak"),
       PassHeader() + "C:\\dir.bak" + DOTS,
       "cannot delete {d}/dir.bak: it is a directory, and directories are never deleted"},
      {"a hidden file",
       files({".hidden.bak"}),
       "C:\\.hidden.bak\r\n",
       "",
       {"c"},
       ShutdownAt("C:\\.hidden.bak"),
       PassHeader() + "C:\\.hidden.bak" + DOTS,
       "cannot delete {d}/.hidden.bak: it is hidden (its name begins with \".\"), and hidden "
       "files are never deleted"},
      {"a FIFO",
       [](ProgramFixture& run, std::string&) {
         return ::mkfifo((run.drive() + "/f.bak").c_str(), 0644) == 0;
       },
       "C:\\f.bak\r\n",
       "",
       {"c"},
       ShutdownAt("C:\\f.bak"),
       PassHeader() + "C:\\f.bak" + DOTS,
       "cannot delete {d}/f.bak: it is a FIFO, a system file, and system files are never "
       "deleted"},
      {"a drive that does not exist",
       files({"a.bak"}),
       "D:\\*.bak\r\n",
       "",
       {"c"},
       ShutdownAt("D:\\*.bak"),
       PassHeader() + "D:\\*.bak" + DOTS,
       "cannot delete D:\\*.bak: drive D: is not defined; set DOS_DRIVE_D to an absolute "
       "directory"},
      {"a name no file has",
       files({"a.bak"}),
       "C:\\*.bak\r\n",
       "",
       {"c"},
       ShutdownAt("C:\\*.bak"),
       PassHeader() + "C:\\*.bak" + DOTS,
       "cannot delete {d}/*.bak: it is gone"},
      {"the log itself",
       files({}),
       "tirloska.log\r\n",
       "",
       {"c"},
       ShutdownAt("tirloska.log"),
       PassHeader() + "tirloska.log" + DOTS,
       "cannot delete {w}/tirloska.log: this run has it open (tirloska.log in {w})"},
      {"an empty item",
       files({}),
       "\r\n",
       "",
       {"c"},
       ShutdownAt(""),
       PassHeader() + DOTS,
       "cannot delete an empty name: a blank item stands where a path was listed"},
      {"a listing of blanks only",
       files({}),
       "   ",
       "",
       {"c"},
       SHUTDOWN_BELOW_TITLE,
       PassHeader(),
       "cannot read an item from tirloska.dat in {w}: nothing but blanks is left before its "
       "end"},
      {"a name DOS cannot have",
       files({}),
       "C:\\a\"b.bak\r\n",
       "",
       {"c"},
       ShutdownAt("C:\\a\"b.bak"),
       PassHeader() + "C:\\a\"b.bak" + DOTS,
       "cannot delete C:\\a\"b.bak: it is no DOS name (a control character, a double quote, "
       "a wildcard before its last part, or an empty part)"},
      {"a relative name above the current directory",
       files({}),
       "..\\x.bak\r\n",
       "touch ../x.bak",
       {"c"},
       ShutdownAt("..\\x.bak"),
       PassHeader() + "..\\x.bak" + DOTS,
       "cannot delete {w}/../x.bak: it leads above the current directory {w}"},
      {"a listed directory moved away",
       files({"A/x.bak", "A/y.bak"}),
       "",
       "mv '{d}/A' '{d}/../moved'",
       {"c"},
       ShutdownAt("C:\\A\\x.bak"),
       PassHeader() + "C:\\A\\x.bak" + DOTS,
       "cannot delete {d}/A/x.bak: there is no directory {d}/A"},
      {"a listed directory swapped for a link",
       files({"A/x.bak"}),
       "",
       "mv '{d}/A' '{d}/../moved' && ln -s '{d}/../moved' '{d}/A'",
       {"c"},
       ShutdownAt("C:\\A\\x.bak"),
       PassHeader() + "C:\\A\\x.bak" + DOTS,
       "cannot delete {d}/A/x.bak: the way to {d}/A is a symbolic link, which is never "
       "followed"},
      {"a listed file with a mount on it",
       [](ProgramFixture& run, std::string& cannot) {
         run.MakeFilesInListingOrder({"a.bak", "b.bak", "c.bak"});
         std::ofstream(run.root() + "/other") << "other";
         Mounts probe;
         if (probe.Bind(run.root() + "/other", run.drive() + "/c.bak")) return true;
         cannot = "this host refuses a bind mount";
         return false;
       },
       "",
       "mount --bind '{d}/../other' '{d}/b.bak'",
       {"c"},
       ShutdownAt("C:\\b.bak"),
       PassHeader() + "C:\\a.bak" + DELETED + "C:\\b.bak" + DOTS,
       "cannot delete {d}/b.bak: another file system is mounted on it",
       true,
       [](ProgramFixture& run) { ::umount2((run.drive() + "/b.bak").c_str(), MNT_DETACH); }},
      {"an interpreter that fails to list",
       files({"a.bak"}),
       "",
       "exit 3",
       {"c"},
       SHUTDOWN_BELOW_TITLE,
       "",
       "the listing command failed: {i} exited with status 3"},
      {"a read-only log",
       readOnlyLog,
       "",
       "",
       {"c"},
       SHUTDOWN_BELOW_TITLE,
       "kept\r\n",
       // Refused by our rule as root, by the host's permission bits for anyone else.
       "tirloska.log in {w}: ",
       false},
      {"a read-only log and an invalid drive",
       readOnlyLog,
       "",
       "",
       {"5"},
       SHUTDOWN_BELOW_TITLE + REPORT_OF_53,
       "kept\r\n",
       // Refused by our rule as root, by the host's permission bits for anyone else.
       "tirloska.log in {w}: ",
       false},
      {"a log that is a FIFO",
       [](ProgramFixture& run, std::string&) {
         run.MakeFile("a.bak");
         return ::mkfifo((run.work() + "/tirloska.log").c_str(), 0644) == 0;
       },
       "",
       "",
       {"c"},
       SHUTDOWN_BELOW_TITLE,
       "",
       "tirloska.log in {w}",
       false},
  };
}

// Every road that ends in a shutdown or a failure report, caused for real: the screen and
// the log as they always were, and one line on standard error, in host terms, saying what
// failed and naming the path. Where the first failure was let go (a refused open of the log)
// and a later one follows from it, the line gives the first one's reason.
TEST_F(StandardErrorTest, EveryShutdownAndReportSaysWhy) {
  const std::string doscmd = (fs::path(TIRLOSKA_BINARY).parent_path() / "doscmd").string();
  for (const ShutdownRoad& road : ShutdownRoads()) {
    SCOPED_TRACE(road.name);
    ProgramFixture run;
    std::string cannot;
    if (!road.setUp(run, cannot)) {
      std::printf("[ SKIPPED  ] %s: %s\n", road.name, cannot.c_str());
      continue;
    }
    const std::string interpreter = run.root() + "/interpreter";
    const auto placed = [&](std::string text) {
      for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{d}", run.drive()},
                                        {"{w}", run.work()},
                                        {"{i}", interpreter}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
          text.replace(at, mark.size(), value);
        }
      }
      return text;
    };
    std::string script = "#!/bin/sh\n";
    if (road.listing.empty()) {
      script += "'" + doscmd + "' \"$@\" || exit $?\n";
    } else {
      std::ofstream(run.root() + "/listing", std::ios::binary) << road.listing;
      script += "cat '" + run.root() + "/listing' > tirloska.dat\n";
    }
    script += placed(road.change) + "\n";
    std::ofstream(interpreter) << script;
    ::chmod(interpreter.c_str(), 0755);

    const ProgramResult result = run.Run(road.tail, "", {{"COMSPEC", interpreter}});
    if (road.cleanUp) road.cleanUp(run);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(AddressMasked(result.output), road.output);
    if (!fs::is_fifo(run.work() + "/tirloska.log")) {
      EXPECT_EQ(run.Log(), road.log);
    }
    EXPECT_FALSE(run.WorkHas("tirloska.dat"));
    const std::vector<std::string> own = OwnLines(result.errors);
    ASSERT_EQ(own.size(), 1U) << result.errors;
    std::printf("%s:\n  %s\n", road.name, own[0].c_str());
    if (road.exact) {
      EXPECT_EQ(own[0], "tirloska: " + placed(road.line));
    } else {
      EXPECT_NE(own[0].find(placed(road.line)), std::string::npos) << own[0];
    }
    // The last thing written: nothing of the run comes after it.
    EXPECT_EQ(result.errors.substr(result.errors.size() - own[0].size() - 1), own[0] + "\n");
  }
}

// Files kept for a reason the screen does not give (" SYSTEM FILE, Not Deleted!" makes one
// look for a read-only bit that is not there) are named after the run, one line each, in
// the order they came, with the host's reason; read-only files and IMAGE.BAK need none.
// The directory that may not be written needs a user the permission bits stop: as root the
// run is made as another user, and the immutable file and the sticky directory join in.
TEST_F(StandardErrorTest, KeptFilesSayWhyAfterTheRun) {
  const bool root = ::geteuid() == 0;
  const int user = root ? SpareUserId() : -1;
  const std::string d = fixture.drive();
  fixture.MakeFile("IMAGE.BAK");
  fixture.MakeFile("plain.bak");
  fixture.MakeFile("ro.bak", "x", /*readOnly=*/true);
  fixture.MakeFile("locked/a.bak");
  // Each listed path with its status and what standard error says of it, if anything.
  const std::string notDeleted = DOTS + " SYSTEM FILE, Not Deleted!\r\n";
  std::map<std::string, std::pair<std::string, std::string>> listed = {
      {"C:\\IMAGE.BAK", {notDeleted, ""}}};
  bool immutable = false;
  if (root) {
    fixture.MakeFile("imm.bak");
    immutable = std::system(("chattr +i '" + d + "/imm.bak' 2>/dev/null").c_str()) == 0;
    if (immutable) {
      listed["C:\\imm.bak"] = {notDeleted,
                               "tirloska: kept " + d + "/imm.bak: it is immutable (chattr +i)"};
    } else {
      fs::remove(d + "/imm.bak");
      std::printf("no immutable file: chattr +i fails on this file system\n");
    }
  } else {
    std::printf("not root: no immutable file, no sticky directory of another user\n");
  }
  listed["C:\\plain.bak"] = {DELETED, ""};
  listed["C:\\ro.bak"] = {notDeleted, ""};
  listed["C:\\locked\\a.bak"] = {
      notDeleted, "tirloska: kept " + d + "/locked/a.bak: its directory is not writable"};
  if (root) {
    // The drive and the working directory are the user's, the locked and sticky ones root's.
    fixture.MakeFile("sticky/b.bak");
    ::chmod((d + "/sticky").c_str(), 01777);
    ::chmod((d + "/sticky/b.bak").c_str(), 0666);
    listed["C:\\sticky\\b.bak"] = {
        notDeleted, "tirloska: kept " + d +
                        "/sticky/b.bak: its directory is sticky, and the file and the directory "
                        "are other users'"};
    for (const std::string& path : {d, d + "/IMAGE.BAK", d + "/plain.bak", d + "/ro.bak",
                                    d + "/locked/a.bak", fixture.work()}) {
      ASSERT_EQ(::chown(path.c_str(), user, user), 0) << path;
    }
  } else {
    ::chmod((d + "/locked").c_str(), 0555);
  }
  // In the order doscmd lists them, which the tree's inode numbers set.
  std::vector<std::string> paths;
  for (const auto& [path, outcome] : listed) paths.push_back(path);
  std::string log = PassHeader();
  std::vector<std::string> kept;
  for (const std::string& path : DrivePathsInListingOrder(d, paths)) {
    log += path + listed[path].first;
    if (!listed[path].second.empty()) kept.push_back(listed[path].second);
  }
  log += PassTrailer();
  const ReachableCopy program(TIRLOSKA_BINARY);
  const ReachableCopy doscmd((fs::path(TIRLOSKA_BINARY).parent_path() / "doscmd").string());
  fixture.binary = program.path();
  fixture.userId = user;

  const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", doscmd.path()}});
  // Made deletable again first, so that the scratch drive can be removed whatever follows.
  if (immutable) {
    EXPECT_EQ(std::system(("chattr -i '" + d + "/imm.bak'").c_str()), 0);
  }
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(), log);
  EXPECT_FALSE(fixture.DriveHas("plain.bak"));
  EXPECT_TRUE(fixture.DriveHas("locked/a.bak"));
  EXPECT_EQ(OwnLines(result.errors), kept) << result.errors;
}

TEST_F(StandardErrorTest, ReadOnlyCurrentDirectory) {
  // Mode bits stop no one as root: a read-only mount stops everyone.
  Mounts mounts;
  if (!mounts.Tmpfs(fixture.work(), "64k", true)) {
    GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << std::strerror(errno);
  }
  fixture.MakeFile("a.bak");
  // The listing cannot be made: the shutdown finds none to remove, and the report follows.
  ExpectRoad({"read-only current directory",
              {"c"},
              {},
              SHUTDOWN_AND_REPORT,
              "",
              {"Read-only file system", "listing"}});
  EXPECT_TRUE(fixture.DriveHas("a.bak"));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes waiting in a pipe's reading end that is open without blocking; "" when none.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Root reads every directory whatever its mode; without the two capabilities that let it,
// a directory of mode 000 is unreadable to it as to anyone else. The words that start a
// program so; none when not root, as mode 000 stops everyone else.
std::vector<std::string> WithoutDacOverride() {
  if (::geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
}

bool CanDropDacOverride() {
  if (::geteuid() != 0) return true;
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl("/usr/bin/setpriv", "setpriv", "--bounding-set", "-dac_override,-dac_read_search",
            "/bin/true", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(StandardErrorTest, InterpreterMessagesComeAfterTheRunInATerminal) {
  if (!CanDropDacOverride()) {
    GTEST_SKIP() << "setpriv cannot drop CAP_DAC_OVERRIDE here, so root reads every directory";
  }
  fixture.MakeFile("a.bak");
  fixture.MakeFile("locked/never-looked-at.bak");
  fixture.MakeFile("line\nbreak.bak");
  fixture.MakeFile("tab\tinside.bak");
  const std::string locked = fixture.drive() + "/locked";
  ::chmod(locked.c_str(), 0);
  struct Unlock {
    std::string path;
    ~Unlock() { ::chmod(path.c_str(), 0755); }
  } unlock{locked};

  // What doscmd says of this tree and lists when run by hand: what the run must pass on.
  const std::string doscmd = (fs::path(TIRLOSKA_BINARY).parent_path() / "doscmd").string();
  const std::string byHand = fixture.root() + "/by-hand";
  fs::create_directory(byHand);
  std::string shell = "cd '" + byHand + "' && ";
  for (const std::string& word : WithoutDacOverride()) shell += word + " ";
  shell += "env -i PATH=/usr/bin:/bin LANG=C.UTF-8 DOS_DRIVE_C='" + fixture.drive() + "' '" +
           doscmd + "' /C 'dir c:\\*.bak /b /s >tirloska.dat' 2>errors";
  const int status = std::system(shell.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 2) << status;  // 1, 2: some left out
  const std::string expected = ReadFile(byHand + "/errors");
  ASSERT_NE(expected.find('\n'), std::string::npos) << "doscmd named nothing it left out";
  std::string log = PassHeader();
  const std::string listing = ReadFile(byHand + "/tirloska.dat");
  for (std::size_t start = 0, end; (end = listing.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    log += listing.substr(start, end - start) + "...............Deleted\r\n";
  }
  log += PassTrailer();

  // The interpreter: doscmd itself, then a wait until the test has looked at standard error.
  const std::string interpreter = fixture.root() + "/interpreter";
  std::ofstream(interpreter) << "#!/bin/sh\n'" << doscmd << "' \"$@\"\nstatus=$?\n"
                             << "touch '" << fixture.root() << "/listed'\n"
                             << "while [ ! -e '" << fixture.root()
                             << "/go' ]; do sleep 0.05; done\n"
                             << "exit $status\n";
  ::chmod(interpreter.c_str(), 0755);

  // Ended by the pass, or by SIGTERM while the interpreter is waited for: either way the
  // messages come once the terminal is given back.
  for (const bool terminated : {false, true}) {
    SCOPED_TRACE(terminated ? "SIGTERM" : "completed pass");
    fixture.MakeFile("a.bak");
    fs::remove(fixture.work() + "/tirloska.log");
    fs::remove(fixture.root() + "/listed");
    fs::remove(fixture.root() + "/go");
    // Standard error a pipe of its own, read here without blocking.
    const std::string fifo = fixture.root() + "/errors";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int errors = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(errors, 0);
    PtySession::Options options;
    options.argv = WithoutDacOverride();
    for (const char* word : {"/bin/sh", "-c", "exec \"$0\" c 2>\"$1\"", TIRLOSKA_BINARY}) {
      options.argv.emplace_back(word);
    }
    options.argv.push_back(fifo);
    options.env = {"DOS_DRIVE_C=" + fixture.drive(), "COMSPEC=" + interpreter};
    options.cwd = fixture.work();
    PtySession session(options);
    // doscmd has said everything; the screen is still the run's, so nothing of it is out.
    ASSERT_TRUE(session.WaitFor([&] { return fs::exists(fixture.root() + "/listed"); }, 30000));
    EXPECT_EQ(Drain(errors), "");
    if (terminated) {
      session.Signal(SIGTERM);
    } else {
      std::ofstream(fixture.root() + "/go") << "";
    }
    EXPECT_EQ(session.WaitExit(30000), 0);
    EXPECT_EQ(Drain(errors), expected);
    ::close(errors);
    if (terminated) {
      EXPECT_NE(session.Screen().find("*Break*"), std::string::npos) << session.Screen();
      EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
    } else {
      EXPECT_NE(session.Screen().find("Files Processed"), std::string::npos) << session.Screen();
      EXPECT_EQ(fixture.Log(), log);
    }
  }
}
TEST_F(StandardErrorTest, HostReasonFollowsTheTerminalGivenBack) {
  // Standard error is the terminal too: the line comes once the screen is no longer drawn
  // (the last sequence shows the cursor), below the closing notice and what the
  // interpreter said.
  PtySession::Options options;
  options.argv = {TIRLOSKA_BINARY, "q"};
  options.env = {"DOS_DRIVE_C=" + fixture.drive()};
  options.cwd = fixture.work();
  PtySession session(options);
  EXPECT_EQ(session.WaitExit(), 0);
  const std::string& output = session.Output();
  const std::size_t line = output.find("tirloska: ");
  ASSERT_NE(line, std::string::npos) << output;
  EXPECT_EQ(output.find("tirloska: ", line + 1), std::string::npos);
  EXPECT_GT(line, output.rfind("\x1b[?25h"));
  EXPECT_EQ(session.Row(1), "NO .BAK files were found on the drive Q:");
  EXPECT_EQ(session.Row(6), "");  // the notice's last row, as the run left it
  int row = 7;
  while (row <= 25 && session.Row(row).rfind("tirloska: drive Q:", 0) != 0) ++row;
  EXPECT_LE(row, 25) << session.Screen();
  EXPECT_EQ(fixture.Log(), NoFilesGroup('Q'));
}
// A bidirectional control in a name (U+202E, which shows what follows reversed) is escaped
// on standard error, as a control is: one name cannot be made to read as another there.
TEST_F(StandardErrorTest, BidirectionalControlsInANameAreEscaped) {
  const std::string name = "rlo\xe2\x80\xaegpj.bak";
  const ProgramResult result =
      fixture.Run({"c"}, "", {{"COMSPEC", fixture.FakeInterpreter("C:\\" + name + "\r\n")}});
  EXPECT_NE(result.errors.find("tirloska: cannot delete " + fixture.drive() +
                               "/rlo\\342\\200\\256gpj.bak: it is gone\n"),
            std::string::npos)
      << result.errors;
  EXPECT_NE(fixture.Log().find("C:\\" + name + "..............."), std::string::npos);
}

}  // namespace
