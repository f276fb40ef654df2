// A tree that changes under the program after the listing, before or during the pass:
// whatever happens, nothing outside the listing is deleted, every file the log calls
// "Deleted" is gone and every other file is still there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/mounts.h"

namespace fs = std::filesystem;

namespace {
const std::string SHUTDOWN = "unknown error, shutting down";
const std::string DOTS = "...............";
const std::string DELETED = DOTS + "Deleted\r\n";

// A command interpreter for `run` that lists `listing`, then runs `change` (shell commands
// in the working directory, "{d}" standing for the drive) before the program reads it.
std::string ChangingInterpreter(ProgramFixture& run, const std::string& listing,
                                std::string change) {
  for (std::size_t at; (at = change.find("{d}")) != std::string::npos;) {
    change.replace(at, 3, run.drive());
  }
  const std::string script = run.FakeInterpreter(listing);
  std::ofstream(script, std::ios::app) << change << "\n";
  return script;
}

class TreeChangeTest : public ::testing::Test {
 protected:
  // True when the host lets this test mount a file system (we run as root in a container
  // that may refuse it).
  bool CanMount() {
    const std::string probe = fixture.root() + "/probe";
    fs::create_directory(probe);
    if (::mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    ::umount2(probe.c_str(), MNT_DETACH);
    return true;
  }

  ProgramFixture fixture;
};

// A listed path that no longer leads to a deletable file of the drive by the time its turn
// comes. A file that is gone, or a path that leaves the drive or the current directory, ends
// the run through the trap at that path; a refused file is logged and the pass goes on.
TEST_F(TreeChangeTest, ListedPathChangedOrOutOfReach) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // on the drive
    std::string listing;
    std::string change;             // shell commands after the listing ({d}: the drive)
    std::string logBody;            // what the pass logs after its header
    bool completes;                 // the trailer follows; else the run shuts down there
    std::vector<std::string> kept;  // relative to the fixture's root
    std::vector<std::string> gone;
    // The path on the progress row when the run shuts down, and no closing notice after
    // it; not looked at when empty.
    std::string shownAtShutdown = "";
  };
  const Case cases[] = {
      {"a listed file that was never there",
       {"here.bak", "later.bak"},
       "C:\\here.bak\r\nC:\\gone.bak\r\nC:\\later.bak\r\n",
       "",
       "C:\\here.bak" + DELETED + "C:\\gone.bak" + DOTS,
       false,
       {"drive/later.bak"},
       {"drive/here.bak"},
       "C:\\gone.bak"},
      {"a file removed before its turn",
       {"a.bak", "b.bak", "c.bak"},
       "C:\\a.bak\r\nC:\\b.bak\r\nC:\\c.bak\r\n",
       "rm '{d}/b.bak'",
       "C:\\a.bak" + DELETED + "C:\\b.bak" + DOTS,
       false,
       {"drive/c.bak"},
       {"drive/a.bak"}},
      {"a directory swapped for a link out of the drive",
       {"sub/a.bak"},
       "C:\\sub\\a.bak\r\n",
       "mkdir -p ../outside && echo outside > ../outside/a.bak && mv '{d}/sub' '{d}/sub.old' && "
       "ln -s \"$PWD/../outside\" '{d}/sub'",
       "C:\\sub\\a.bak" + DOTS,
       false,
       {"outside/a.bak", "drive/sub.old/a.bak"},
       {}},
      {"the drive's root swapped for a link while it was listed: nothing of it is deleted",
       {"a.bak"},
       "C:\\a.bak\r\n",
       "mkdir -p ../outside && echo outside > ../outside/a.bak && mv '{d}' '{d}.old' && "
       "ln -s \"$PWD/../outside\" '{d}'",
       "C:\\a.bak" + DOTS,
       false,
       {"outside/a.bak", "drive.old/a.bak"},
       {}},
      {"a relative name climbing above the current directory",
       {},
       "..\\etc\\x.bak\r\n",
       "mkdir -p ../etc etc && echo x > ../etc/x.bak && echo x > etc/x.bak",
       "..\\etc\\x.bak" + DOTS,
       false,
       {"etc/x.bak", "work/etc/x.bak"},
       {}},
      {"a file made read-only before its turn",
       {"a.bak", "b.bak"},
       "C:\\a.bak\r\nC:\\b.bak\r\n",
       "chmod 444 '{d}/a.bak'",
       "C:\\a.bak" + DOTS + " SYSTEM FILE, Not Deleted!\r\nC:\\b.bak" + DELETED,
       true,
       {"drive/a.bak"},
       {"drive/b.bak"}},
      {"a listed *.bak removed before its turn: the name is no pattern",
       {"*.bak", "alpha.bak", "beta.bak", "report.BAK"},
       "C:\\alpha.bak\r\nC:\\*.bak\r\nC:\\beta.bak\r\n",
       "rm '{d}/*.bak'",
       "C:\\alpha.bak" + DELETED + "C:\\*.bak" + DOTS,
       false,
       {"drive/beta.bak", "drive/report.BAK"},
       {"drive/alpha.bak"}},
      {"a listed a?.bak removed before its turn: the name is no pattern",
       {"a?.bak", "ab.bak", "AB.BAK", "alpha.bak"},
       "C:\\a?.bak\r\nC:\\alpha.bak\r\n",
       "rm '{d}/a?.bak'",
       "C:\\a?.bak" + DOTS,
       false,
       {"drive/ab.bak", "drive/AB.BAK", "drive/alpha.bak"},
       {}},
      {"a name holding wildcards is that one file",
       {"a*.bak", "ab.bak", "a?.bak", "a.bak"},
       "C:\\a*.bak\r\nC:\\a?.bak\r\n",
       "",
       "C:\\a*.bak" + DELETED + "C:\\a?.bak" + DELETED,
       true,
       {"drive/ab.bak", "drive/a.bak"},
       {"drive/a*.bak", "drive/a?.bak"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ProgramFixture run;
    for (const std::string& file : test.files) run.MakeFile(file);
    const std::string comspec = ChangingInterpreter(run, test.listing, test.change);
    const ProgramResult result = run.Run({"c"}, "", {{"COMSPEC", comspec}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(run.Log(), PassHeader() + test.logBody + (test.completes ? PassTrailer() : ""));
    EXPECT_EQ(result.output.find(SHUTDOWN) != std::string::npos, !test.completes) << result.output;
    EXPECT_EQ(result.output.find("in line 0 of module"), std::string::npos) << result.output;
    EXPECT_FALSE(run.WorkHas("tirloska.dat"));
    for (const std::string& kept : test.kept) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(run.root() + "/" + kept))) << kept;
    }
    for (const std::string& gone : test.gone) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(run.root() + "/" + gone))) << gone;
    }
    if (!test.shownAtShutdown.empty()) {
      // The path that stops the run is on the progress row when the message comes.
      EXPECT_NE(result.output.find("  processing.............. " + test.shownAtShutdown + SHUTDOWN),
                std::string::npos)
          << result.output;
      EXPECT_EQ(result.output.find("TIRLOSKA.LOG in"), std::string::npos);  // no closing notice
    }
  }
}

// A directory moved during the pass, after its first files were deleted: its later listed
// files are not on the drive's path any more, so none of them is deleted after the move and
// the run ends at the first of them, as for a listed file that is missing.
TEST_F(TreeChangeTest, DirectoryMovedDuringThePass) {
  // Enough files that the pass is still in the directory when the test stops it, on a
  // loaded machine too; the test waits on the log, never on time.
  constexpr int FILES = 5000;
  struct Case {
    const char* what;
    std::string to;  // where drive/A goes, relative to the fixture's root
  };
  const Case cases[] = {
      {"off the drive", "moved"},
      {"into a hidden directory of the drive", "drive/.hidden/A"},
  };
  // Stopped before the pass reaches the directory, or in it, once the directory is kept
  // open between files (proven by its watches).
  // (The second: the tenth file of the directory in listing order.)
  const char* const stops[] = {"C:\\a.bak", "C:\\A\\"};
  for (const char* const stopAt : stops) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.what) + ", stopped after " + stopAt);
      ProgramFixture run;
      run.MakeFile("a.bak");
      std::vector<std::string> names;  // in listing order once all are made
      fs::create_directories(run.drive() + "/A");
      fs::create_directories(run.drive() + "/.hidden");
      for (int i = 0; i < FILES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.bak", i);
        names.emplace_back(name);
        const int fd =
            ::open((run.drive() + "/A/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
      }
      names = InListingOrder(run.drive() + "/A", names);
      const std::string stop =
          std::string(stopAt) == "C:\\a.bak" ? std::string(stopAt) : stopAt + names[9];
      BackgroundRun program(run, {});
      ASSERT_TRUE(program.StopOnceTheLogHolds(stop + DELETED)) << program.Output();
      // The path being deleted when the program stopped: its directory may be open already.
      const std::string logAtStop = run.Log();
      const std::size_t lineStart = logAtStop.rfind("\r\n") + 2;
      const std::string inFlight = logAtStop.substr(lineStart);
      std::set<std::string> leftAtStop;
      for (const auto& entry : fs::directory_iterator(run.drive() + "/A")) {
        leftAtStop.insert(entry.path().filename().string());
      }
      ASSERT_FALSE(leftAtStop.empty()) << "the pass left the directory before the test stopped it";
      std::printf("stopped with %zu of %d files left in the directory\n", leftAtStop.size(), FILES);
      fs::rename(run.drive() + "/A", run.root() + "/" + test.to);
      EXPECT_EQ(program.ContinueToTheEnd(), 0);

      // Nothing in the moved directory was deleted after the move, but the one in flight.
      std::set<std::string> left;
      for (const auto& entry : fs::directory_iterator(run.root() + "/" + test.to)) {
        left.insert(entry.path().filename().string());
      }
      for (const std::string& name : leftAtStop) {
        if (inFlight != "C:\\A\\" + name + DOTS) {
          EXPECT_EQ(left.count(name), 1U) << name;
        }
      }
      // The files gone are the first ones listed; the first one left stops the run.
      std::string expected = PassHeader() + "C:\\a.bak" + DELETED;
      std::size_t i = 0;
      for (; i < names.size() && left.count(names[i]) == 0; ++i)
        expected += "C:\\A\\" + names[i] + DELETED;
      ASSERT_LT(i, names.size());
      expected += "C:\\A\\" + names[i] + DOTS;
      EXPECT_EQ(left.size(), names.size() - i);
      EXPECT_EQ(run.Log(), expected);
      const std::string output = program.Output();
      EXPECT_NE(output.find(SHUTDOWN), std::string::npos) << output.substr(0, 2000);
      // Standard error, after the run, says which file and why.
      const std::string reason = "\ntirloska: cannot delete " + run.drive() + "/A/" + names[i] +
                                 ": there is no directory " + run.drive() + "/A\n";
      EXPECT_NE(output.find(reason), std::string::npos)
          << output.substr(output.size() - std::min<std::size_t>(output.size(), 500));
      EXPECT_FALSE(run.WorkHas("tirloska.dat"));
    }
  }
}

// True when the process holds an inotify instance open: the kept directory's watches.
bool HoldsWatches(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds)) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify") return true;
  }
  return false;
}

// A directory moved, renamed, removed or mounted over while the run is stopped in the
// middle of it. On a local file system the pass keeps that directory open between files,
// proven by its watches; on an overlay file system, whose watches are not trusted, it
// resolves every path from the root. On both roads no file of the directory is deleted
// once the change has returned (but the one in flight when the run stopped), and the run
// ends at the first listed file the path no longer leads to.
// Both roads, one test each: the local file system and an overlay.
class StoppedRunTest : public TreeChangeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoppedRunTest, DirectoryChangedWhileTheRunIsStopped) {
  const bool overlay = GetParam();
  if (!CanMount()) GTEST_SKIP() << "skipped: this host refuses mount(2)";
  constexpr int FILES = 2000;
  struct Change {
    const char* what;
    // Changes drive/P/A, made beneath `run`'s root; mounts go to `mounts`.
    std::function<bool(const ProgramFixture& run, Mounts& mounts)> make;
    std::string holds;      // where the files of drive/P/A are afterwards ("": nowhere)
    bool onOverlay = true;  // false: a rename cannot leave an overlay mount (EXDEV)
    // Why the run stopped, after "cannot delete PATH: " ({d}: the drive; "|" between
    // reasons that may each be given).
    std::string reason = "there is no directory {d}/P/A";
  };
  const Change changes[] = {
      {"moved off the drive",
       [](const ProgramFixture& run, Mounts&) {
         return ::rename((run.drive() + "/P/A").c_str(), (run.root() + "/moved").c_str()) == 0;
       },
       "moved", false},
      {"renamed",
       [](const ProgramFixture& run, Mounts&) {
         return ::rename((run.drive() + "/P/A").c_str(), (run.drive() + "/P/B").c_str()) == 0;
       },
       "drive/P/B"},
      {"moved into a hidden directory",
       [](const ProgramFixture& run, Mounts&) {
         return ::mkdir((run.drive() + "/.h").c_str(), 0755) == 0 &&
                ::rename((run.drive() + "/P/A").c_str(), (run.drive() + "/.h/A").c_str()) == 0;
       },
       "drive/.h/A"},
      {"its parent renamed",
       [](const ProgramFixture& run, Mounts&) {
         return ::rename((run.drive() + "/P").c_str(), (run.drive() + "/Q").c_str()) == 0;
       },
       "drive/Q/A"},
      {"removed",
       [](const ProgramFixture& run, Mounts&) {
         std::error_code error;
         fs::remove_all(run.drive() + "/P/A", error);
         return !error;
       },
       "", true,
       // The file in flight may have had its directory opened before the removal.
       "there is no directory {d}/P/A|it is gone"},
      {"a tmpfs mounted over it",
       [](const ProgramFixture& run, Mounts& mounts) {
         return mounts.Mount("tmpfs", run.drive() + "/P/A", "tmpfs", 0, "size=1m");
       },
       "drive/P/A", true,
       "the way to {d}/P/A crosses into another mount, which a drive never does"},
      {"an outside directory bound over it",
       [](const ProgramFixture& run, Mounts& mounts) {
         fs::create_directory(run.root() + "/outside");
         return mounts.Mount(run.root() + "/outside", run.drive() + "/P/A", nullptr, MS_BIND, "");
       },
       "drive/P/A", true,
       "the way to {d}/P/A crosses into another mount, which a drive never does"},
      {"a directory of the drive bound over its parent",
       [](const ProgramFixture& run, Mounts& mounts) {
         fs::create_directories(run.drive() + "/other/A");
         return mounts.Mount(run.drive() + "/other", run.drive() + "/P", nullptr, MS_BIND, "");
       },
       "drive/P/A", true,
       "the way to {d}/P/A crosses into another mount, which a drive never does"},
  };
  {
    for (const Change& change : changes) {
      if (overlay && !change.onOverlay) continue;
      SCOPED_TRACE(std::string(change.what) +
                   (overlay ? ", on overlayfs" : ", on the local file system"));
      ProgramFixture run;
      Mounts drive;
      if (overlay) {
        for (const char* part : {"lower", "upper", "overlay-work"})
          fs::create_directory(run.root() + "/" + part);
        if (!drive.Mount("overlay", run.drive(), "overlay", 0,
                         "lowerdir=" + run.root() + "/lower,upperdir=" + run.root() +
                             "/upper,workdir=" + run.root() + "/overlay-work")) {
          GTEST_SKIP() << "this host refuses an overlay mount: " << std::strerror(errno);
        }
      }
      fs::create_directories(run.drive() + "/P/A");
      std::vector<std::string> names;  // in listing order once all are made
      for (int i = 0; i < FILES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.bak", i);
        names.emplace_back(name);
        const int fd =
            ::open((run.drive() + "/P/A/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
      }
      names = InListingOrder(run.drive() + "/P/A", names);
      BackgroundRun program(run, {});
      ASSERT_TRUE(program.StopOnceTheLogHolds("C:\\P\\A\\" + names[9] + DELETED))
          << program.Output();
      EXPECT_EQ(HoldsWatches(program.Pid()), !overlay);  // the road taken
      const std::string logAtStop = run.Log();
      const std::string inFlight = logAtStop.substr(logAtStop.rfind("\r\n") + 2);
      std::set<std::string> leftAtStop;
      for (const auto& entry : fs::directory_iterator(run.drive() + "/P/A")) {
        leftAtStop.insert(entry.path().filename().string());
      }
      ASSERT_FALSE(leftAtStop.empty()) << "the pass left the directory before the test stopped it";
      Mounts changed;
      ASSERT_TRUE(change.make(run, changed)) << std::strerror(errno);
      EXPECT_EQ(program.ContinueToTheEnd(), 0);
      changed.Undo();

      const std::string log = run.Log();
      if (!change.holds.empty()) {
        for (const std::string& name : leftAtStop) {
          if (inFlight != "C:\\P\\A\\" + name + DOTS) {
            EXPECT_TRUE(fs::exists(run.root() + "/" + change.holds + "/" + name)) << name;
          }
        }
      }
      // The files deleted are the ones gone at the stop, and perhaps the one in flight; the
      // first one after them stops the run.
      std::string expected = PassHeader();
      std::size_t i = 0;
      for (; i < names.size(); ++i) {
        const std::string line = "C:\\P\\A\\" + names[i];
        const bool gone =
            leftAtStop.count(names[i]) == 0 ||
            (inFlight == line + DOTS && log.find(line + DELETED) != std::string::npos);
        if (!gone) break;
        expected += line + DELETED;
      }
      ASSERT_LT(i, names.size());
      expected += "C:\\P\\A\\" + names[i] + DOTS;
      EXPECT_EQ(log, expected);
      EXPECT_NE(program.Output().find(SHUTDOWN), std::string::npos)
          << program.Output().substr(0, 2000);
      // Standard error, after the run, says which file and why (one of the reasons given).
      bool said = false;
      std::string reasons = change.reason;
      reasons.replace(reasons.find("{d}"), 3, run.drive());
      for (std::size_t start = 0, bar; start <= reasons.size(); start = bar + 1) {
        bar = std::min(reasons.find('|', start), reasons.size());
        said |= program.Output().find("\ntirloska: cannot delete " + run.drive() + "/P/A/" +
                                      names[i] + ": " + reasons.substr(start, bar - start) +
                                      "\n") != std::string::npos;
      }
      EXPECT_TRUE(said) << program.Output().substr(
          program.Output().size() - std::min<std::size_t>(program.Output().size(), 500));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, StoppedRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OnOverlay" : "OnTheLocalFileSystem";
                         });

// A file system mounted on a directory of the drive after the listing: the drive is one
// mount, so the files on the other one are out of its reach and stay.
TEST_F(TreeChangeTest, MountedOnTheDriveAfterTheListing) {
  if (!CanMount()) GTEST_SKIP() << "skipped: this host refuses mount(2)";
  struct Case {
    const char* what;
    std::string mount;  // shell commands run by the interpreter after the listing
    std::string kept;   // the file of the other mount, relative to the fixture's root
  };
  const Case cases[] = {
      {"a tmpfs", "mount -t tmpfs -o size=1m tmpfs '{d}/B' && echo x > '{d}/B/b.bak'",
       "drive/B/b.bak"},
      {"an outside directory bound there",
       "mkdir -p ../outside && echo x > ../outside/b.bak && mount --bind ../outside '{d}/B'",
       "outside/b.bak"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ProgramFixture run;
    run.MakeFile("a.bak");
    run.MakeFile("B/b.bak");
    run.MakeFile("c.bak");
    const std::string comspec =
        ChangingInterpreter(run, "C:\\a.bak\r\nC:\\B\\b.bak\r\nC:\\c.bak\r\n", test.mount);
    const ProgramResult result = run.Run({"c"}, "", {{"COMSPEC", comspec}});
    const bool stillKept = fs::exists(run.root() + "/" + test.kept);
    ::umount2((run.drive() + "/B").c_str(), MNT_DETACH);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(stillKept);
    EXPECT_EQ(run.Log(), PassHeader() + "C:\\a.bak" + DELETED + "C:\\B\\b.bak" + DOTS);
    EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output;
    EXPECT_TRUE(run.DriveHas("B/b.bak"));  // the drive's own file under the mount
    EXPECT_TRUE(run.DriveHas("c.bak"));
  }
}

}  // namespace
