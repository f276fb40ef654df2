// The run works only where nobody else can change its files: the current directory, the
// listing, the log, the interpreter and the lock, each shown against the attack it stops,
// done for real by a second local user (and a group the two share) while the victim's run
// goes on. Nothing the run did not list is deleted, nothing is written into another file,
// and the run ends as the rule says; the legitimate places still work. The accounts are
// made when the tests run as root; otherwise the tests skip.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

#include "tests/program/other_users.h"
#include "tests/program/program_run.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {
const std::string SHUTDOWN = "unknown error, shutting down";
const std::string REFUSED = "Permission denied in line 0 of module TIRLOSKA";
const std::string TRUST_ADVICE =
    ", so others could replace the listing or the log there; run tirloska from a directory "
    "only you can write";

bool Own(const std::string& path, uid_t uid, gid_t gid) {
  return ::lchown(path.c_str(), uid, gid) == 0;
}

// A step of another user's, started when `name` in `directory` sees one of `events` (the
// moment an attacker watching with inotify acts): `act` then runs, and the child exits 0
// when it did what it tried, 1 when the host refused. Set up before it returns, so that
// the victim's run starts only once the watch is in place.
std::unique_ptr<AsUser> WhenItHappens(const Account& who, const std::string& directory,
                                      const std::string& name, std::uint32_t events,
                                      const std::function<bool()>& act) {
  int ready[2];
  if (::pipe(ready) != 0) return nullptr;
  auto child = std::make_unique<AsUser>(who, [&] {
    ::close(ready[0]);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, directory.c_str(), events) < 0) return 2;
    if (::write(ready[1], "r", 1) != 1) return 2;
    ::close(ready[1]);
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(watch, buffer, sizeof buffer);
      if (got <= 0) return 2;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len > 0 && name == event->name) return act() ? 0 : 1;
      }
    }
  });
  ::close(ready[1]);
  char byte = 0;
  const bool set = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!set) return nullptr;
  return child;
}

class SharedDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    team_ = TestGroup("tl23team");
    lonely_ = TestGroup("tl23lonely");
    victim_ = TestAccount("tl23victim", true, "", {"tl23team"});
    intruder_ = TestAccount("tl23intruder", true, "", {"tl23team"});
    if (!team_ || !lonely_ || !victim_ || !intruder_) {
      GTEST_SKIP() << "needs root to create local users and a shared group (useradd, groupadd)";
    }
    scratch_ = std::make_unique<ScratchDir>("tirloska-shared");
    // The build directory may be private: the programs are copied where the victim can run
    // them (doscmd beside tirloska, where the run looks for it).
    bin_ = scratch_->path() + "/bin";
    fs::create_directory(bin_);
    for (const char* program : {"tirloska", "doscmd"}) {
      fs::copy_file(fs::path(TIRLOSKA_BINARY).parent_path() / program, bin_ + "/" + program);
      ::chmod((bin_ + "/" + program).c_str(), 0755);
    }
    MakeDrive(*victim_);
  }

  // The drive of the user who runs: pub/a.bak to be deleted, and private/thesis.txt in a
  // directory only that user may enter, which no listing of the run names.
  void MakeDrive(const Account& user) {
    drive_ = scratch_->path() + "/drive-" + user.name;
    fs::create_directories(drive_ + "/pub");
    fs::create_directories(drive_ + "/private");
    WriteFile(thesis(), "years of work");
    ::chmod((drive_ + "/private").c_str(), 0700);
    for (const std::string& path : {drive_, drive_ + "/pub", drive_ + "/private", thesis()}) {
      Own(path, user.uid, user.gid);
    }
    RenewBackup(user);
  }
  void RenewBackup(const Account& user) const {
    WriteFile(backup(), "old");
    Own(backup(), user.uid, user.gid);
  }
  std::string thesis() const { return drive_ + "/private/thesis.txt"; }
  std::string backup() const { return drive_ + "/pub/a.bak"; }

  // A directory to run in, with this owner, group and mode.
  std::string Place(const std::string& name, uid_t owner, gid_t group, mode_t mode) const {
    const std::string path = scratch_->path() + "/" + name;
    fs::create_directory(path);
    Own(path, owner, group);
    ::chmod(path.c_str(), mode);
    return path;
  }

  Launch VictimRun(const std::string& cwd, const Account& user) const {
    return Launch{bin_ + "/tirloska", {"d"}, cwd, {{"DOS_DRIVE_D", drive_}}, user, {}, {}};
  }

  // Refused at start-up, touching nothing: the failure report, no log, no listing, every
  // file in place, and the reason after it.
  void ExpectRefusedAtStartUp(const ProgramResult& result, const std::string& cwd,
                              const std::string& reason) const {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find(REFUSED), std::string::npos) << result.output;
    EXPECT_FALSE(Exists(cwd + "/tirloska.log"));
    EXPECT_FALSE(Exists(cwd + "/tirloska.dat"));
    EXPECT_TRUE(Exists(backup()));
    EXPECT_EQ(ReadFile(thesis()), "years of work");
    EXPECT_NE(result.errors.find("tirloska: " + reason + "\n"), std::string::npos) << result.errors;
  }
  void ExpectOneDeleted(const ProgramResult& result) const {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find(" 1 Files Processed"), std::string::npos)
        << result.output << result.errors;
    EXPECT_FALSE(Exists(backup()));
    EXPECT_EQ(ReadFile(thesis()), "years of work");
  }

  std::optional<gid_t> team_;
  std::optional<gid_t> lonely_;
  std::optional<Account> victim_;
  std::optional<Account> intruder_;
  std::unique_ptr<ScratchDir> scratch_;
  std::string bin_;
  std::string drive_;
};

// ---- the current directory ---------------------------------------------------------------

// The same run in directories that differ only in owner, group and mode: it works only
// where nobody but the user (and root) can add, rename or remove names.
TEST_F(SharedDirectoryTest, CurrentDirectoryRuleByModeOwnerAndGroup) {
  enum Owner { VICTIM, INTRUDER, ROOT };
  enum Group { PRIVATE, TEAM, LONELY };
  struct Case {
    const char* label;
    mode_t mode;
    Owner owner;
    Group group;
    const char* refusal;  // nullptr: the run works
    // An ACL set on it ({intruder}, {victim}, {team}: their ids), counted as the mode is.
    std::string acl = "";
  };
  const std::string team = "is writable by group tl23team (mode ";
  const Case cases[] = {
      {"private", 0700, VICTIM, PRIVATE, nullptr},
      {"readable by all", 0755, VICTIM, PRIVATE, nullptr},
      {"a home writable by its user-private group", 0775, VICTIM, PRIVATE, nullptr},
      {"setgid, its user-private group", 02775, VICTIM, PRIVATE, nullptr},
      {"sticky, root's, like /tmp", 01777, ROOT, PRIVATE, nullptr},
      {"sticky, a shared group", 01770, VICTIM, TEAM, nullptr},
      {"a shared group may write", 0775, VICTIM, TEAM, "0775), which has members other than you"},
      {"setgid project directory", 02775, VICTIM, TEAM, "2775), which has members other than you"},
      {"a group without members", 0775, VICTIM, LONELY,
       "is writable by group tl23lonely (mode 0775), which has no members (a group for programs)"},
      {"others may write", 0757, VICTIM, PRIVATE, "is writable by every user (mode 0757)"},
      {"everybody may write", 0777, VICTIM, PRIVATE, "is writable by every user (mode 0777)"},
      {"another user's", 0755, INTRUDER, PRIVATE, "is owned by another user (uid "},
      {"an ACL entry lets another user write", 0755, VICTIM, PRIVATE,
       "is writable by user tl23intruder (uid {intruder}) through its ACL",
       "u::rwx,u:{intruder}:rwx,g::r-x,m::rwx,o::r-x"},
      {"an ACL entry lets a shared group write", 0755, VICTIM, PRIVATE,
       "is writable by group tl23team through its ACL, which has members other than you",
       "u::rwx,g::r-x,g:{team}:rwx,m::rwx,o::r-x"},
      {"an ACL entry for the owning group", 0755, VICTIM, TEAM,
       "0775), which has members other than you", "u::rwx,g::rwx,m::rwx,o::r-x"},
      {"an ACL entry masked out", 0755, VICTIM, PRIVATE, nullptr,
       "u::rwx,u:{intruder}:rwx,g::r-x,m::r-x,o::r-x"},
      {"an ACL entry for the user alone", 0755, VICTIM, PRIVATE, nullptr,
       "u::rwx,u:{victim}:rwx,g::r-x,m::rwx,o::r-x"},
      {"sticky, with an ACL entry for another user", 01755, VICTIM, PRIVATE, nullptr,
       "u::rwx,u:{intruder}:rwx,g::r-x,m::rwx,o::r-x"},
  };
  const auto withIds = [&](std::string text) {
    for (const auto& [name, id] : {std::pair<std::string, unsigned>{"{intruder}", intruder_->uid},
                                   {"{victim}", victim_->uid},
                                   {"{team}", *team_}}) {
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
        text.replace(at, name.size(), std::to_string(id));
      }
    }
    return text;
  };
  int number = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RenewBackup(*victim_);
    const uid_t owner = test.owner == VICTIM     ? victim_->uid
                        : test.owner == INTRUDER ? intruder_->uid
                                                 : 0;
    const gid_t group = test.group == PRIVATE ? victim_->gid
                        : test.group == TEAM  ? *team_
                                              : *lonely_;
    const std::string cwd = Place("cwd" + std::to_string(++number), owner, group, test.mode);
    if (!test.acl.empty()) {
      ASSERT_TRUE(SetAcl(cwd, withIds(test.acl))) << std::strerror(errno);
    }
    const ProgramResult result = RunProgram(VictimRun(cwd, *victim_));
    if (test.refusal == nullptr) {
      ExpectOneDeleted(result);
      EXPECT_NE(ReadFile(cwd + "/tirloska.log").find("D:\\pub\\a.bak"), std::string::npos);
      continue;
    }
    std::string reason = withIds(test.refusal);
    if (test.group == TEAM) reason = team + reason;
    if (test.owner == INTRUDER) reason += std::to_string(intruder_->uid) + ")";
    ExpectRefusedAtStartUp(result, cwd, "will not run in " + cwd + ": it " + reason + TRUST_ADVICE);
  }
}

// Root may delete anything, so a listing that another user can replace would steer it to
// any file: root runs in a directory root owns, never in another user's.
TEST_F(SharedDirectoryTest, CurrentDirectoryRuleForRoot) {
  const Account root{"root", 0, 0};
  MakeDrive(root);
  WriteFile(drive_ + "/pub/secret", "root only", 0600);
  const std::string theirs = Place("theirs", intruder_->uid, intruder_->gid, 0755);
  // The owner's old log, to be renamed over the listing the moment doscmd makes it.
  WriteFile(theirs + "/tirloska.log", "D:\\pub\\secret...............Deleted\r\n");
  Own(theirs + "/tirloska.log", 0, 0);
  auto swap = WhenItHappens(*intruder_, theirs, "tirloska.dat", IN_CREATE, [&] {
    return ::rename((theirs + "/tirloska.log").c_str(), (theirs + "/tirloska.dat").c_str()) == 0;
  });
  ASSERT_TRUE(swap);
  ProgramResult result = RunProgram(VictimRun(theirs, root));
  EXPECT_EQ(swap->Stop(), -1) << "the swap had its moment";
  EXPECT_EQ(ReadFile(drive_ + "/pub/secret"), "root only");
  EXPECT_NE(result.output.find(REFUSED), std::string::npos) << result.output;
  EXPECT_TRUE(Exists(backup()));
  EXPECT_NE(result.errors.find("will not run in " + theirs + ": it is owned by another user (uid " +
                               std::to_string(intruder_->uid) + ")"),
            std::string::npos)
      << result.errors;
  // In a directory of root's own, the run goes on.
  const std::string own = Place("own", 0, 0, 0755);
  result = RunProgram(VictimRun(own, root));
  ExpectOneDeleted(result);
  EXPECT_EQ(ReadFile(drive_ + "/pub/secret"), "root only");
}

// ---- the listing -------------------------------------------------------------------------

// A group member renames the victim's old log over the fresh listing while doscmd walks:
// read as items, a logged name holding commas would name the victim's private file. The
// group-writable directory is refused before doscmd ever runs.
TEST_F(SharedDirectoryTest, ListingRuleNoRenameOverItInAGroupDirectory) {
  const std::string project = Place("project", victim_->uid, *team_, 02775);
  const std::string oldLog = "D:\\pub\\a,D:\\private\\thesis.txt,.bak...............Deleted\r\n";
  WriteFile(project + "/tirloska.log", oldLog);
  Own(project + "/tirloska.log", victim_->uid, victim_->gid);
  auto swap = WhenItHappens(*intruder_, project, "tirloska.dat", IN_CREATE | IN_CLOSE_WRITE, [&] {
    return ::rename((project + "/tirloska.log").c_str(), (project + "/tirloska.dat").c_str()) == 0;
  });
  ASSERT_TRUE(swap);
  const ProgramResult result = RunProgram(VictimRun(project, *victim_));
  EXPECT_EQ(swap->Stop(), -1) << "the swap had its moment";
  EXPECT_EQ(ReadFile(project + "/tirloska.log"), oldLog);
  EXPECT_NE(result.output.find(REFUSED), std::string::npos) << result.output;
  EXPECT_TRUE(Exists(backup()));
  EXPECT_EQ(ReadFile(thesis()), "years of work");
  EXPECT_NE(result.errors.find("will not run in " + project), std::string::npos) << result.errors;
}

// A user whose files get a shared group (the primary group of every user on some systems)
// and umask 002: a member appends the victim's private file to the listing the moment it is
// closed. doscmd makes the listing writable by its user alone, and a listing that others may
// write (an interpreter of the user's that made it so) is never read.
TEST_F(SharedDirectoryTest, ListingRuleNoAppendByOthers) {
  const std::optional<Account> sharer = TestAccount("tl23sharer", false, "tl23team");
  ASSERT_TRUE(sharer);
  MakeDrive(*sharer);
  const std::string loose = scratch_->path() + "/loose.sh";
  // It waits until the intruder's line is in, so that the append always has its moment
  // before the run reads the listing (bounded, should the intruder never come).
  WriteFile(loose,
            "#!/bin/sh\nprintf 'D:\\\\pub\\\\a.bak\\r\\n' > tirloska.dat\n"
            "n=0\nwhile ! grep -q thesis tirloska.dat && [ $n -lt 6000 ]; do\n"
            "  sleep 0.01; n=$((n + 1))\ndone\n",
            0755);
  struct Case {
    const char* label;
    bool looseInterpreter;
  };
  int number = 0;
  for (const Case& test :
       {Case{"doscmd", false}, Case{"an interpreter that lets others write", true}}) {
    SCOPED_TRACE(test.label);
    RenewBackup(*sharer);
    const std::string home =
        Place("home" + std::to_string(++number), sharer->uid, sharer->gid, 0755);
    const std::string listing = home + "/tirloska.dat";
    auto append = WhenItHappens(*intruder_, home, "tirloska.dat", IN_CLOSE_WRITE, [&] {
      const int fd = ::open(listing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0) return false;
      const std::string line = "D:\\private\\thesis.txt\r\n";
      const bool written =
          ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      ::close(fd);
      return written;
    });
    ASSERT_TRUE(append);
    Launch launch = VictimRun(home, *sharer);
    if (test.looseInterpreter) launch.env["COMSPEC"] = loose;
    const ProgramResult result = RunProgram(launch, 002);
    const int appended = append->Finish();
    EXPECT_EQ(ReadFile(thesis()), "years of work");
    EXPECT_EQ(ReadFile(home + "/tirloska.log").find("thesis"), std::string::npos);
    if (!test.looseInterpreter) {
      EXPECT_EQ(appended, 1) << "the intruder could write into the listing";
      ExpectOneDeleted(result);
      continue;
    }
    EXPECT_EQ(appended, 0);
    EXPECT_TRUE(Exists(backup()));
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
    EXPECT_NE(result.errors.find("tirloska: tirloska.dat in " + home +
                                 " is writable by group tl23team (mode 0664), which has members "
                                 "other than you; not read\n"),
              std::string::npos)
        << result.errors;
  }
}

// ---- the log -----------------------------------------------------------------------------

// In a sticky shared directory others may add names: whatever another user put at the
// log's name (a link to the victim's file, their own world-writable log, a FIFO, a device)
// is never written to, nor is a log of the user's that shares its file with another name.
TEST_F(SharedDirectoryTest, LogRuleOnlyTheUsersOwnFileIsWritten) {
  const std::string report = drive_ + "/private/report.bin";
  WriteFile(report, "the victim's report", 0600);
  Own(report, victim_->uid, victim_->gid);
  struct Case {
    const char* label;
    std::function<bool(const std::string&)> plant;  // the log's host path
    const char* why;
  };
  const auto asIntruder = [&](const std::function<bool()>& step) {
    AsUser child(*intruder_, [&] { return step() ? 0 : 1; });
    return child.Finish() == 0;
  };
  const Case cases[] = {
      {"another user's link to the victim's file",
       [&](const std::string& log) {
         return asIntruder([&] { return ::symlink(report.c_str(), log.c_str()) == 0; });
       },
       "is a symbolic link"},
      {"another user's log that anybody may write",
       [&](const std::string& log) {
         return asIntruder([&] {
           ::umask(0);
           const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
           return fd >= 0 && ::close(fd) == 0;
         });
       },
       "is owned by another user (uid "},
      {"another user's FIFO",
       [&](const std::string& log) {
         return asIntruder([&] {
           ::umask(0);
           return ::mkfifo(log.c_str(), 0666) == 0;
         });
       },
       "is not a regular file"},
      {"the user's own log with a second name",
       [&](const std::string& log) {
         WriteFile(log, "old\r\n");
         return Own(log, victim_->uid, victim_->gid) &&
                ::link(log.c_str(), (drive_ + "/private/second.log").c_str()) == 0;
       },
       "has 2 links"},
  };
  int number = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RenewBackup(*victim_);
    fs::remove(drive_ + "/private/second.log");
    const std::string shared = Place("sticky" + std::to_string(++number), 0, 0, 01777);
    const std::string log = shared + "/tirloska.log";
    ASSERT_TRUE(test.plant(log));
    struct stat before {};
    ASSERT_EQ(::lstat(log.c_str(), &before), 0);
    const std::string content = S_ISREG(before.st_mode) ? ReadFile(log) : "";
    const ProgramResult result = RunProgram(VictimRun(shared, *victim_));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
    EXPECT_TRUE(Exists(backup()));
    EXPECT_EQ(ReadFile(report), "the victim's report");
    struct stat after {};
    ASSERT_EQ(::lstat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(ReadFile(log), content);
    }
    std::string why = test.why;
    if (why.back() == ' ') why += std::to_string(intruder_->uid) + ")";
    EXPECT_NE(
        result.errors.find("tirloska: tirloska.log in " + shared + " " + why + "; not written\n"),
        std::string::npos)
        << result.errors;
  }
  // The user's own log there is written as always.
  RenewBackup(*victim_);
  const std::string shared = Place("sticky-own", 0, 0, 01777);
  WriteFile(shared + "/tirloska.log", "an earlier run\r\n");
  Own(shared + "/tirloska.log", victim_->uid, victim_->gid);
  const ProgramResult result = RunProgram(VictimRun(shared, *victim_));
  ExpectOneDeleted(result);
  EXPECT_EQ(ReadFile(shared + "/tirloska.log").rfind("an earlier run\r\n", 0), 0U);
}

// A device at the log's name, which only root can make: never opened for writing.
TEST_F(SharedDirectoryTest, LogRuleNeverADevice) {
  const std::string shared = Place("sticky", 0, 0, 01777);
  const std::string log = shared + "/tirloska.log";
  if (::mknod(log.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  Own(log, victim_->uid, victim_->gid);
  const ProgramResult result = RunProgram(VictimRun(shared, *victim_));
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
  EXPECT_TRUE(Exists(backup()));
  EXPECT_NE(result.errors.find("tirloska: tirloska.log in " + shared +
                               " is not a regular file; not written\n"),
            std::string::npos)
      << result.errors;
}

// ---- the interpreter ---------------------------------------------------------------------

// A bare COMSPEC is found on PATH, never in the current directory, where another user has
// planted a ./doscmd in a sticky directory; an empty or relative element of PATH does not
// lead there either.
TEST_F(SharedDirectoryTest, InterpreterRuleBareComspecNeverFromTheCurrentDirectory) {
  const std::string shared = Place("sticky", 0, 0, 01777);
  AsUser plant(*intruder_, [&] {
    const std::string planted = shared + "/doscmd";
    std::ofstream(planted) << "#!/bin/sh\n: > pwned\nprintf 'D:\\\\private\\\\thesis.txt\\r\\n' "
                              "> tirloska.dat\n";
    return ::chmod(planted.c_str(), 0755) == 0 ? 0 : 1;
  });
  ASSERT_EQ(plant.Finish(), 0);
  struct Case {
    const char* label;
    std::string path;
    bool found;
  };
  // PATH names only the test's own directories: a doscmd installed on the system (the
  // package's /usr/bin/doscmd) must not be what is found, or not found.
  const std::string none = scratch_->path() + "/no-doscmd";
  fs::create_directory(none);
  ::chmod(none.c_str(), 0755);
  const Case cases[] = {
      {"on PATH", bin_ + ":" + none, true},
      {"after empty and relative elements", "::.:./:" + none + ":" + bin_, true},
      {"not on PATH", ":.:" + none, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RenewBackup(*victim_);
    Launch launch = VictimRun(shared, *victim_);
    launch.env["COMSPEC"] = "doscmd";
    launch.env["PATH"] = test.path;
    const ProgramResult result = RunProgram(launch);
    EXPECT_FALSE(Exists(shared + "/pwned"));
    EXPECT_EQ(ReadFile(thesis()), "years of work");
    if (test.found) {
      ExpectOneDeleted(result);
      continue;
    }
    EXPECT_TRUE(Exists(backup()));
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
    EXPECT_NE(result.errors.find("tirloska: cannot run COMSPEC=doscmd: not found in the "
                                 "directories of PATH (the current directory is never searched)\n"),
              std::string::npos)
        << result.errors;
  }
}

// ---- the lock ----------------------------------------------------------------------------

// Another user who can read the directory flocks it, as the lock once was: the run goes on.
// The lock itself lies where only the user can reach it.
TEST_F(SharedDirectoryTest, LockRuleAnotherUserNeverStopsARun) {
  const std::string home = Place("home", victim_->uid, victim_->gid, 0755);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  AsUser holder(*intruder_, [&] {
    ::close(ready[0]);
    const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 2;
    if (::write(ready[1], "r", 1) != 1) return 2;
    ::pause();
    return 0;
  });
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not flock the directory";
  ::close(ready[0]);
  const ProgramResult result = RunProgram(VictimRun(home, *victim_));
  ExpectOneDeleted(result);
  EXPECT_EQ(result.errors.find("holds"), std::string::npos) << result.errors;
  holder.Stop();
  // Where the run keeps its locks, the other user cannot look, let alone take one.
  for (const std::string& place : {"/run/user/" + std::to_string(victim_->uid),
                                   "/tmp/tirloska-" + std::to_string(victim_->uid)}) {
    if (!Exists(place)) continue;
    AsUser look(*intruder_, [&] {
      const int fd = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      return fd < 0 && (errno == EACCES || errno == ENOENT) ? 0 : 1;
    });
    EXPECT_EQ(look.Finish(), 0) << place;
  }
}

// A name in /tmp is anybody's to take first: a directory another user made where the run
// would keep its lock is not used, the run goes on unlocked, and standard error says so.
TEST_F(SharedDirectoryTest, LockRuleSquattedPlaceIsNotUsed) {
  const std::optional<Account> squatted = TestAccount("tl23squatted", true);
  ASSERT_TRUE(squatted);
  if (Exists("/run/user/" + std::to_string(squatted->uid))) {
    GTEST_SKIP() << "the user has a runtime directory: /tmp is not where its lock goes";
  }
  const std::string place = "/tmp/tirloska-" + std::to_string(squatted->uid);
  fs::remove_all(place);
  AsUser squat(*intruder_, [&] {
    ::umask(0);
    return ::mkdir(place.c_str(), 0777) == 0 ? 0 : 1;
  });
  ASSERT_EQ(squat.Finish(), 0);
  MakeDrive(*squatted);
  const std::string home = Place("home", squatted->uid, squatted->gid, 0700);
  const ProgramResult result = RunProgram(VictimRun(home, *squatted));
  fs::remove_all(place);
  ExpectOneDeleted(result);
  EXPECT_NE(result.errors.find(
                "tirloska: " + home + " is not locked against a second run: " + place +
                " is owned by another user (uid " + std::to_string(intruder_->uid) + ")\n"),
            std::string::npos)
      << result.errors;
}

// ---- the drive's root and the listed paths ------------------------------------------------

// An interpreter that lists with the real doscmd, then holds its end until `flag` exists:
// so that what another user does once doscmd has opened the drive happens before the run
// goes on, whatever the machine's load.
std::string HoldingInterpreter(const std::string& bin, const std::string& flag) {
  const std::string script = bin + "/holding-doscmd";
  WriteFile(script,
            "#!/bin/sh\n\"" + bin + "/doscmd\" \"$@\"; status=$?\nwhile [ ! -e '" + flag +
                "' ]; do sleep 0.01; done\nexit $status\n",
            0755);
  return script;
}

// The drive's root is opened once, before the interpreter lists it. Its owner swaps it for
// a link to another user's directory once doscmd has opened it (an inotify watch sees the
// open): nothing there is deleted, nor anything of the drive, and the run stops at the
// first listed file, which is missing. As root over a user's directory, and as a user over
// a project in a group directory that a co-member may rename.
TEST_F(SharedDirectoryTest, DriveRootSwappedForALinkWhileItIsListed) {
  struct Case {
    const char* label;
    bool asRoot;
  };
  for (const Case& test :
       {Case{"root's run in the intruder's home", true},
        Case{"the victim's run on a project of a 2775 group directory", false}}) {
    SCOPED_TRACE(test.label);
    const std::string tag = test.asRoot ? "root" : "user";
    const std::string holder = test.asRoot
                                   ? Place("home-" + tag, intruder_->uid, intruder_->gid, 0755)
                                   : Place("group-" + tag, 0, *team_, 02775);
    const Account& owner = test.asRoot ? *intruder_ : *victim_;
    const std::string root = holder + "/old";
    fs::create_directory(root);
    Own(root, owner.uid, owner.gid);
    WriteFile(root + "/thesis.bak", "the drive's own");
    Own(root + "/thesis.bak", owner.uid, owner.gid);
    const std::string papers = Place("papers-" + tag, victim_->uid, victim_->gid, 0700);
    WriteFile(papers + "/thesis.bak", "the victim's thesis");
    Own(papers + "/thesis.bak", victim_->uid, victim_->gid);
    const std::string flag = holder + "/swapped";
    const std::unique_ptr<AsUser> swap = WhenItHappens(*intruder_, holder, "old", IN_OPEN, [&] {
      const bool done = ::rename(root.c_str(), (holder + "/old2").c_str()) == 0 &&
                        ::symlink(papers.c_str(), root.c_str()) == 0;
      WriteFile(flag, "");
      return done;
    });
    ASSERT_TRUE(swap);
    const std::string cwd = test.asRoot ? Place("run-" + tag, 0, 0, 0755)
                                        : Place("run-" + tag, victim_->uid, victim_->gid, 0700);
    Launch launch{bin_ + "/tirloska",
                  {"d"},
                  cwd,
                  {{"DOS_DRIVE_D", root}, {"COMSPEC", HoldingInterpreter(bin_, flag)}},
                  {},
                  {},
                  {}};
    if (!test.asRoot) launch.as = victim_;
    const ProgramResult result = RunProgram(launch);
    EXPECT_EQ(swap->Finish(), 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(papers + "/thesis.bak"), "the victim's thesis");
    EXPECT_EQ(ReadFile(holder + "/old2/thesis.bak"), "the drive's own");
    EXPECT_NE(result.errors.find("tirloska: cannot delete " + root + "/thesis.bak: " + root +
                                 ", the root of drive D:, no longer leads to the directory that "
                                 "was listed"),
              std::string::npos)
        << result.errors;
  }
}

// The legitimate place: a drive whose path is itself a link is followed once, at the start.
TEST_F(SharedDirectoryTest, DriveRootThatIsALinkIsFollowedOnce) {
  const std::string cwd = Place("run-link", victim_->uid, victim_->gid, 0700);
  const std::string link = cwd + "/drive-link";
  ASSERT_EQ(::symlink(drive_.c_str(), link.c_str()), 0);
  Launch launch = VictimRun(cwd, *victim_);
  launch.env["DOS_DRIVE_D"] = link;
  ExpectOneDeleted(RunProgram(launch));
}

// A listed path is resolved by its exact bytes. In a sticky shared drive, incoming/ is a
// drop box the victim's doscmd cannot read, holding the victim's own upload; the intruder
// makes INCOMING/report.bak, which is listed, and renames INCOMING away once doscmd has
// read it: the listed directory is gone, and the upload in incoming/ is never taken for it.
TEST_F(SharedDirectoryTest, ListedPathNeverTakesACaseTwin) {
  const std::string shared = Place("drop-drive", 0, 0, 01777);
  const std::string incoming = Place("drop-drive/incoming", 0, 0, 01733);
  WriteFile(incoming + "/report.bak", "the victim's upload");
  Own(incoming + "/report.bak", victim_->uid, victim_->gid);
  const std::string twin = shared + "/INCOMING";
  AsUser make(*intruder_, [&] {
    if (::mkdir(twin.c_str(), 0755) != 0) return 1;
    WriteFile(twin + "/report.bak", "bait", 0666);
    return 0;
  });
  ASSERT_EQ(make.Finish(), 0);
  const std::string flag = shared + "/renamed";
  const std::unique_ptr<AsUser> rename =
      WhenItHappens(*intruder_, shared, "INCOMING", IN_CLOSE_NOWRITE, [&] {
        const bool done = ::rename(twin.c_str(), (shared + "/elsewhere").c_str()) == 0;
        WriteFile(flag, "");
        return done;
      });
  ASSERT_TRUE(rename);
  const std::string cwd = Place("run-drop", victim_->uid, victim_->gid, 0700);
  const ProgramResult result =
      RunProgram(Launch{bin_ + "/tirloska",
                        {"s"},
                        cwd,
                        {{"DOS_DRIVE_S", shared}, {"COMSPEC", HoldingInterpreter(bin_, flag)}},
                        victim_,
                        {},
                        {}});
  EXPECT_EQ(rename->Finish(), 0);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(ReadFile(cwd + "/tirloska.log").find("S:\\INCOMING\\report.bak..............."),
            std::string::npos);
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
  EXPECT_EQ(ReadFile(incoming + "/report.bak"), "the victim's upload");
  EXPECT_EQ(ReadFile(shared + "/elsewhere/report.bak"), "bait");
}

// The log, like the listing, is written only where nobody else may write it, by its mode or
// its ACL: another user given write on the directory by an ACL entry cannot swap the
// victim's archive in as the log (the directory is refused at start-up), and the user's own
// log that others may write is 70, unwritten.
TEST_F(SharedDirectoryTest, LogRuleWritableByNobodyElse) {
  const std::string archive = "an archive\0\0\0\0 with its zero blocks"s;
  // The directory an ACL entry lets the intruder write: refused before the log is opened.
  {
    const std::string cwd = Place("acl-shared", victim_->uid, victim_->gid, 0755);
    ASSERT_TRUE(
        SetAcl(cwd, "u::rwx,u:" + std::to_string(intruder_->uid) + ":rwx,g::r-x,m::rwx,o::r-x"));
    WriteFile(cwd + "/archive.tar", archive);
    Own(cwd + "/archive.tar", victim_->uid, victim_->gid);
    AsUser swap(*intruder_, [&] {
      return ::rename((cwd + "/archive.tar").c_str(), (cwd + "/tirloska.log").c_str());
    });
    ASSERT_EQ(swap.Finish(), 0);
    const ProgramResult result = RunProgram(VictimRun(cwd, *victim_));
    EXPECT_NE(result.output.find(REFUSED), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(cwd + "/tirloska.log"), archive);
    EXPECT_TRUE(Exists(backup()));
  }
  struct Case {
    const char* label;
    mode_t directoryMode;
    gid_t group;  // of the directory and the log
    mode_t logMode;
    std::string acl;  // the log's
    std::string why;
  };
  const std::string intruder = std::to_string(intruder_->uid);
  const Case cases[] = {
      {"an ACL entry for another user", 0700, victim_->gid, 0600,
       "u::rw-,u:" + intruder + ":rw-,g::---,m::rw-,o::---",
       "is writable by user tl23intruder (uid " + intruder + ") through its ACL"},
      {"a shared group in a 3775 project directory", 03775, *team_, 0664, "",
       "is writable by group tl23team (mode 0664), which has members other than you"},
  };
  int number = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RenewBackup(*victim_);
    const std::string cwd = Place("log-others" + std::to_string(++number), victim_->uid, test.group,
                                  test.directoryMode);
    const std::string log = cwd + "/tirloska.log";
    WriteFile(log, archive, test.logMode);
    Own(log, victim_->uid, test.group);
    ::chmod(log.c_str(), test.logMode);
    if (!test.acl.empty()) {
      ASSERT_TRUE(SetAcl(log, test.acl));
    }
    const ProgramResult result = RunProgram(VictimRun(cwd, *victim_));
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(log), archive);
    EXPECT_TRUE(Exists(backup()));
    EXPECT_NE(
        result.errors.find("tirloska: tirloska.log in " + cwd + " " + test.why + "; not written\n"),
        std::string::npos)
        << result.errors;
  }
}

// The log a run makes, and the listing while it stands, are the user's alone (0600), whatever
// the umask, a default ACL of the directory or a setgid group directory would give: another
// user reads no name of a private directory from them, nor writes into them.
TEST_F(SharedDirectoryTest, LogAndListingTheRunMakesArePrivate) {
  const std::string notes = Place("notes", 0, 0, 01777);
  struct Case {
    const char* label;
    mode_t directoryMode;
    gid_t group;
    mode_t umask;
    std::string defaultAcl;
  };
  const Case cases[] = {
      {"umask 022 in a directory others may read", 0755, victim_->gid, 022, ""},
      {"a default ACL for another user", 0755, victim_->gid, 022,
       "u::rwx,u:" + std::to_string(intruder_->uid) + ":rwx,g::r-x,m::rwx,o::r-x"},
      {"umask 002 in a 3775 project directory", 03775, *team_, 002, ""},
  };
  int number = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    RenewBackup(*victim_);
    const std::string cwd = Place("private-log" + std::to_string(++number), victim_->uid,
                                  test.group, test.directoryMode);
    if (!test.defaultAcl.empty()) {
      ASSERT_TRUE(SetAcl(cwd, test.defaultAcl, true));
    }
    const std::string seen = notes + "/listing-mode" + std::to_string(number);
    const std::string script = bin_ + "/mode-doscmd" + std::to_string(number);
    WriteFile(script,
              "#!/bin/sh\n\"" + bin_ + "/doscmd\" \"$@\"; status=$?\nstat -c %a tirloska.dat > '" +
                  seen + "'\nexit $status\n",
              0755);
    Launch launch = VictimRun(cwd, *victim_);
    launch.env["COMSPEC"] = script;
    ExpectOneDeleted(RunProgram(launch, test.umask));
    const std::string log = cwd + "/tirloska.log";
    struct stat status {};
    ASSERT_EQ(::stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(seen), "600\n");
    AsUser look(*intruder_, [&] {
      const int read = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
      const int written = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      return read < 0 && written < 0 ? 0 : 1;
    });
    EXPECT_EQ(look.Finish(), 0) << "the intruder could open the log";
  }
}

// A gid may have a second name (groupadd -o) with members of its own: the directory of a
// user's private group is writable by them too.
TEST_F(SharedDirectoryTest, CurrentDirectoryRuleCountsEveryEntryOfAGid) {
  const std::optional<Account> owner = TestAccount("tl34private", true);
  ASSERT_TRUE(owner);
  if (::getgrnam("tl34twin") == nullptr) {
    ASSERT_EQ(std::system(("groupadd -o -g " + std::to_string(owner->gid) +
                           " tl34twin && usermod -a -G tl34twin tl23intruder")
                              .c_str()),
              0);
  }
  MakeDrive(*owner);
  const std::string cwd = Place("twin-gid", owner->uid, owner->gid, 0775);
  const ProgramResult result = RunProgram(VictimRun(cwd, *owner));
  ExpectRefusedAtStartUp(result, cwd,
                         "will not run in " + cwd +
                             ": it is writable by group tl34private (mode "
                             "0775), which has members other than you" +
                             TRUST_ADVICE);
}

}  // namespace
