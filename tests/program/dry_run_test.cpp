// tirloska --dry-run DRIVE: the lines it shows, that they are what a real run then does file
// for file, and that it touches nothing: not the drive, not the current directory (which it
// need not be able to write), no screen, no log, no listing left anywhere.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/other_users.h"
#include "tests/program/program_run.h"
#include "tests/support/mounts.h"
#include "tests/support/pty_session.h"
#include "tests/support/tree_fixture.h"

namespace fs = std::filesystem;

namespace {
const std::string DOTS = "...............";

// Everything below `top` as it stands: each entry's kind, mode, owner, size, time of last
// change and bytes (a link's target), by path.
std::map<std::string, std::string> Snapshot(const std::string& top) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(top, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    struct stat status {};
    ::lstat(it->path().c_str(), &status);
    std::ostringstream entry;
    entry << std::oct << status.st_mode << std::dec << " " << status.st_uid << " " << status.st_size
          << " " << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec << " "
          << status.st_ctim.tv_sec << "." << status.st_ctim.tv_nsec;
    if (S_ISLNK(status.st_mode)) {
      entry << " -> " << fs::read_symlink(it->path(), error).string();
    } else if (S_ISREG(status.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      entry << " " << in.rdbuf();
    }
    entries[it->path().string().substr(top.size())] = entry.str();
  }
  struct stat status {};
  ::lstat(top.c_str(), &status);
  entries["."] = std::to_string(status.st_mode) + " " + std::to_string(status.st_mtim.tv_nsec);
  return entries;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DryRunTest : public ::testing::Test {
 protected:
  ProgramFixture fixture;
};

// Asked wrongly, or of a drive that does not exist, the dry run says why and exits 2,
// having done nothing: no line on standard output, nothing in the current directory.
TEST_F(DryRunTest, WithoutADriveThereIsNoAnswer) {
  fixture.MakeFile("a.bak");
  struct Case {
    std::vector<std::string> tail;
    std::map<std::string, std::string> env;
    std::string line;  // standard error
  };
  const Case cases[] = {
      {{"--dry-run"},
       {},
       "tirloska: --dry-run needs a drive: tirloska --dry-run DRIVE (see tirloska --help)\n"},
      {{"--dry-run", " "},
       {},
       "tirloska: --dry-run needs a drive: tirloska --dry-run DRIVE (see tirloska --help)\n"},
      {{"--dry-run", "c", "d"},
       {},
       "tirloska: --dry-run takes one drive, not \"c d\": tirloska --dry-run DRIVE (see tirloska "
       "--help)\n"},
      {{"--dry-run", "5"}, {}, "tirloska: 5: is not a valid DOS drive\n"},
      {{"--dry-run", "q"},
       {},
       "tirloska: drive Q: is not defined; set DOS_DRIVE_Q to an absolute directory\n"},
      {{"--dry-run", "~"}, {}, "tirloska: drive letters are A to Z\n"},
      {{"--dry-run", "c"},
       {{"COMSPEC", "/nonexistent"}},
       "tirloska: cannot run /nonexistent: No such file or directory\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.tail.size() > 1 ? test.tail[1] : test.tail[0]);
    const ProgramResult result = fixture.Run(test.tail, "", test.env);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, test.line);
    EXPECT_TRUE(fs::is_empty(fixture.work()));
    EXPECT_TRUE(fixture.DriveHas("a.bak"));
  }
  // A drive with no file to delete is an answer.
  fs::remove(fixture.drive() + "/a.bak");
  const ProgramResult empty = fixture.Run({"--dry-run", "c:"});
  EXPECT_EQ(empty.exitStatus, 0);
  EXPECT_EQ(empty.output, "0 files to delete (0 bytes), 0 to keep\n");
  EXPECT_EQ(empty.errors,
            "doscmd: File not found\n");  // doscmd's own words, as a run passes them on
}

// The tree: files to delete at several depths, a read-only one, IMAGE.BAK, a file
// in a directory the user may not write, hidden ones and links. The dry run's lines, then a
// real run on a copy of the tree: the two agree file for file, and the dry run changed
// nothing, on the drive or in a current directory it may not write.
TEST_F(DryRunTest, AgreesWithTheRunThatFollows) {
  const bool root = ::geteuid() == 0;
  const int user = root ? SpareUserId() : static_cast<int>(::geteuid());
  const std::string tree = fixture.root() + "/tree";
  for (const char* name : {"a.bak", "sub/b.BAK", "sub/deep/c.bak", "sub/deep/deeper/d.Bak",
                           "keep.txt", "old/image.bak", "IMAGE.BAK", ".hidden.bak", ".hid/x.bak",
                           "locked/in-locked.bak", "outside-target"}) {
    fs::create_directories(fs::path(tree + "/" + name).parent_path());
    std::ofstream(tree + "/" + name) << "bytes of " << name << "\n";
  }
  std::ofstream(tree + "/ro.bak") << "read-only\n";
  ::chmod((tree + "/ro.bak").c_str(), 0444);
  fs::create_symlink(tree + "/outside-target", tree + "/link.bak");
  fs::create_directories(tree + "/sub/real");
  std::ofstream(tree + "/sub/real/e.bak") << "e\n";
  fs::create_directory_symlink(tree + "/sub/real", tree + "/linked-dir");
  // Everything is the user's but the locked directory, which the user may not write: as
  // root the runs are made as another user, whom the permission bits stop.
  if (root) {
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0);
    }
    ASSERT_EQ(::chown(tree.c_str(), user, user), 0);
    ASSERT_EQ(::chown((tree + "/locked").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0755), 0);
  } else {
    ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0555), 0);
  }
  // The copy for the real run, owners and modes kept.
  const std::string copy = fixture.root() + "/copy";
  ASSERT_EQ(std::system(("cp -a '" + tree + "' '" + copy + "'").c_str()), 0);
  // The dry run's current directory, which the user may not write.
  const std::string lookout = fixture.root() + "/lookout";
  fs::create_directory(lookout);
  ::chmod(lookout.c_str(), 0555);

  const ReachableCopy program(TIRLOSKA_BINARY);
  const ReachableCopy doscmd((fs::path(TIRLOSKA_BINARY).parent_path() / "doscmd").string());
  fixture.binary = program.path();
  fixture.userId = root ? user : -1;

  const auto treeBefore = Snapshot(tree);
  const auto lookoutBefore = Snapshot(lookout);
  // Run from the lookout: the fixture's working directory is swapped for it.
  ASSERT_EQ(::rename(fixture.work().c_str(), (fixture.root() + "/work-aside").c_str()), 0);
  ASSERT_EQ(::symlink(lookout.c_str(), fixture.work().c_str()), 0);
  const ProgramResult dry =
      fixture.Run({"--dry-run", "d"}, "", {{"DOS_DRIVE_D", tree}, {"COMSPEC", doscmd.path()}});
  ASSERT_EQ(::unlink(fixture.work().c_str()), 0);
  ASSERT_EQ(::rename((fixture.root() + "/work-aside").c_str(), fixture.work().c_str()), 0);
  // A run from the lookout could not make its listing there: the dry run says so, and lists.
  EXPECT_EQ(dry.exitStatus, 1) << dry.errors;
  EXPECT_EQ(dry.errors, "");
  EXPECT_EQ(Snapshot(tree), treeBefore);
  EXPECT_EQ(Snapshot(lookout), lookoutBefore);
  std::printf("--- tirloska --dry-run d\n%s", dry.output.c_str());

  const std::string d = tree;
  // Each listed file and what the dry run says of it, in the order doscmd lists them.
  const std::map<std::string, std::string> foreseen = {
      {"IMAGE.BAK", "keep {} (a system file the screen promises to keep)"},
      {"a.bak", "delete {}"},
      {"link.bak", "delete {} (a symbolic link; its target stays)"},
      {"ro.bak", "keep {} (read-only)"},
      {"locked/in-locked.bak", "keep {} (its directory is not writable)"},
      {"old/image.bak", "keep {} (a system file the screen promises to keep)"},
      {"sub/b.BAK", "delete {}"},
      {"sub/deep/c.bak", "delete {}"},
      {"sub/deep/deeper/d.Bak", "delete {}"},
      {"sub/real/e.bak", "delete {}"},
  };
  // A relative host path as the listing of drive D: writes it, and back.
  const auto dosPath = [](std::string relative) {
    for (char& c : relative) c = c == '/' ? '\\' : c;
    return "D:\\" + relative;
  };
  const auto relativeOf = [](std::string path) {
    path = path.substr(3);
    for (char& c : path) c = c == '\\' ? '/' : c;
    return path;
  };
  std::vector<std::string> listed;
  for (const auto& [relative, line] : foreseen) listed.push_back(dosPath(relative));
  std::vector<std::string> expected = {"a run from " + lookout +
                                       " would stop: the listing command would fail: cannot "
                                       "create tirloska.dat in " +
                                       lookout + ": Permission denied"};
  for (const std::string& path : DrivePathsInListingOrder(tree, listed)) {
    std::string line = foreseen.at(relativeOf(path));
    line.replace(line.find("{}"), 2, d + "/" + relativeOf(path));
    expected.push_back(line);
  }
  std::vector<std::string> lines = Lines(dry.output);
  ASSERT_FALSE(lines.empty());
  const std::string totals = lines.back();
  lines.pop_back();
  EXPECT_EQ(lines, expected);
  lines.erase(lines.begin());  // the lookout's line
  // The sizes of the files to delete: "bytes of a.bak\n" and its like, and the link's own.
  std::uintmax_t size = 0;
  for (const std::string& line : lines) {
    if (line.rfind("delete ", 0) != 0) continue;
    const std::string path = line.substr(7, line.find(" (") - 7);
    size += fs::is_symlink(path) ? fs::read_symlink(path).string().size() : fs::file_size(path);
  }
  EXPECT_EQ(totals, "6 files to delete (" + std::to_string(size) + " bytes), 4 to keep");

  // The real run on the copy, in a working directory of the user's own.
  if (root) {
    ASSERT_EQ(::chown(fixture.work().c_str(), user, user), 0);
  }
  // The copy's own inodes set the order of its run's listing.
  const std::vector<std::string> copyOrder = DrivePathsInListingOrder(copy, listed);
  const ProgramResult real =
      fixture.Run({"d"}, "", {{"DOS_DRIVE_D", copy}, {"COMSPEC", doscmd.path()}});
  EXPECT_EQ(real.exitStatus, 0);
  const std::string log = fixture.Log();
  std::printf("--- tirloska d (on the copy), tirloska.log:\n%s", log.c_str());
  std::printf("--- its standard error:\n%s", real.errors.c_str());
  std::map<std::string, bool> deletedOf;  // by DOS path, as the dry run's lines say
  for (const std::string& line : lines) {
    const bool deleted = line.rfind("delete ", 0) == 0;
    std::string relative = line.substr(deleted ? 7 : 5);
    relative = relative.substr(d.size() + 1, relative.find(" (") - d.size() - 1);
    SCOPED_TRACE(relative);
    deletedOf[dosPath(relative)] = deleted;
    EXPECT_EQ(fs::exists(fs::symlink_status(copy + "/" + relative)), !deleted);
  }
  std::string logBody;
  for (const std::string& path : copyOrder) {
    logBody += path + DOTS + (deletedOf[path] ? "Deleted\r\n" : " SYSTEM FILE, Not Deleted!\r\n");
  }
  EXPECT_EQ(log, PassHeader() + logBody + PassTrailer());
  // What else there was is there still, in both trees: nothing outside the lines was touched.
  for (const char* name :
       {"keep.txt", ".hidden.bak", ".hid/x.bak", "outside-target", "linked-dir"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(copy + "/" + name))) << name;
  }
}

// A listing where a run would stop: the path it stops at, and every path after it, which it
// never reaches, are kept; the run that follows agrees.
TEST_F(DryRunTest, WhereARunWouldStop) {
  fixture.MakeFile("a.bak");
  fixture.MakeFile("c.bak");
  const std::string comspec = fixture.FakeInterpreter("C:\\a.bak\r\nC:\\gone.bak\r\nC:\\c.bak\r\n");
  const ProgramResult dry = fixture.Run({"--dry-run", "c"}, "", {{"COMSPEC", comspec}});
  EXPECT_EQ(dry.exitStatus, 1);
  const std::string d = fixture.drive();
  EXPECT_EQ(dry.output, "delete " + d + "/a.bak\n" + "keep " + d +
                            "/gone.bak (it is gone; a run stops here)\n" + "keep " + d +
                            "/c.bak (a run stops before it)\n" +
                            "1 file to delete (1 byte), 2 to keep; a run stops at " + d +
                            "/gone.bak\n");
  EXPECT_TRUE(fs::is_empty(fixture.work()));

  const ProgramResult real =
      fixture.Run({"c"}, "",
                  {{"COMSPEC", fixture.FakeInterpreter("C:\\a.bak\r\nC:\\gone.bak\r\n"
                                                       "C:\\c.bak\r\n")}});
  EXPECT_NE(real.output.find("unknown error, shutting down"), std::string::npos);
  EXPECT_FALSE(fixture.DriveHas("a.bak"));
  EXPECT_TRUE(fixture.DriveHas("c.bak"));
}

// From the directory it is started in, the dry run foresees the checks a run makes there
// before its pass, and the run that follows agrees: where the dry run says a run would
// refuse (exit 1) the run deletes nothing; where it says nothing (exit 0) the run goes
// through. The group directory needs a group with another member, made as root.
TEST_F(DryRunTest, ForeseesTheStartOfTheRun) {
  const std::string work = fixture.work();
  const std::string elsewhere = fixture.root() + "/elsewhere.log";
  const std::optional<gid_t> team = TestGroup("tl36team");
  const bool teamMate = team && TestAccount("tl36mate", true, "", {"tl36team"});
  std::unique_ptr<PtySession> holder;
  struct Case {
    const char* name;
    std::function<bool()> setUp;  // false: the case cannot be made here
    std::string line;             // after "a run from WORK would refuse: "; "": none
  };
  const std::string shared = ", so others could replace the listing or the log there";
  const Case cases[] = {
      {"your own private directory", [] { return true; }, ""},
      {"a sticky directory that all may write", [&] { return ::chmod(work.c_str(), 01777) == 0; },
       ""},
      {"a directory all may write", [&] { return ::chmod(work.c_str(), 0777) == 0; },
       "it is writable by every user (mode 0777)" + shared},
      {"a directory its group may write",
       [&] {
         return teamMate && ::chown(work.c_str(), ::geteuid(), *team) == 0 &&
                ::chmod(work.c_str(), 0770) == 0;
       },
       "it is writable by group tl36team (mode 0770), which has members other than you" + shared},
      {"another run holds the lock",
       [&] {
         holder = fixture.InTerminal({});
         return holder->WaitForText("quit?");
       },
       "another tirloska run (pid PID) holds it"},
      {"a log that is a link",
       [&] {
         WriteFile(elsewhere, "not the log");
         return ::symlink(elsewhere.c_str(), (work + "/tirloska.log").c_str()) == 0;
       },
       "tirloska.log in " + work + " is a symbolic link; not written"},
      {"a read-only log",
       [&] {
         WriteFile(work + "/tirloska.log", "old", 0444);
         return true;
       },
       "cannot append to tirloska.log in " + work + ": the file is read-only"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(work);
    fs::create_directory(work);
    ::chmod(work.c_str(), 0700);
    fixture.MakeFile("a.bak");
    if (!test.setUp()) {
      std::printf("skipped (needs root for a shared group): %s\n", test.name);
      continue;
    }
    std::string line = test.line;
    if (const std::size_t pid = line.find("PID"); pid != std::string::npos) {
      line.replace(pid, 3, std::to_string(holder->Pid()));
    }
    const ProgramResult dry = fixture.Run({"--dry-run", "c"});
    const std::string listing =
        "delete " + fixture.drive() + "/a.bak\n1 file to delete (1 byte), 0 to keep\n";
    EXPECT_EQ(
        dry.output,
        (line.empty() ? "" : "a run from " + work + " would refuse: " + line + "\n") + listing);
    EXPECT_EQ(dry.exitStatus, line.empty() ? 0 : 1);
    // The run that follows, from the same directory.
    const ProgramResult real = fixture.Run({"c"});
    std::printf("%s: dry run exit %d, the run %s\n", test.name, dry.exitStatus,
                fixture.DriveHas("a.bak") ? "deleted nothing" : "deleted a.bak");
    EXPECT_EQ(fixture.DriveHas("a.bak"), dry.exitStatus == 1) << real.output << real.errors;
    if (holder) {
      holder->Signal(SIGTERM);
      EXPECT_TRUE(holder->WaitExit().has_value());
      holder.reset();
    }
  }
  EXPECT_EQ(ReadFile(elsewhere), "not the log");
}

// What a run does to a file that is not a plain one is said on its line: a link is removed
// itself and its target stays; a file with other names loses this one only. The run agrees.
TEST_F(DryRunTest, UnusualDeletionsSaySo) {
  const std::string d = fixture.drive();
  fs::create_directory(d + "/dir");
  fixture.MakeFile("dir/inside.txt");
  fs::create_directory_symlink(d + "/dir", d + "/link-to-dir.bak");
  fixture.MakeFile("twice.bak", "xy");
  fs::create_hard_link(d + "/twice.bak", d + "/other-name.txt");
  const ProgramResult dry = fixture.Run({"--dry-run", "c"});
  EXPECT_EQ(dry.exitStatus, 0);
  const std::string linkSize = std::to_string((d + "/dir").size() + 2);
  // In the walk's order, which the two entries' inode numbers set.
  const std::map<std::string, std::string> says = {
      {"link-to-dir.bak", "a symbolic link; its target stays"},
      {"twice.bak", "one of 2 names of the file; it stays under the others"}};
  std::string lines;
  for (const std::string& name : InListingOrder(d, {"link-to-dir.bak", "twice.bak"})) {
    lines += "delete " + d + "/" + name + " (" + says.at(name) + ")\n";
  }
  EXPECT_EQ(dry.output, lines + "2 files to delete (" + linkSize + " bytes), 0 to keep\n");
  const ProgramResult real = fixture.Run({"c"});
  EXPECT_FALSE(fs::exists(fs::symlink_status(d + "/link-to-dir.bak")));
  EXPECT_FALSE(fs::exists(d + "/twice.bak"));
  EXPECT_TRUE(fixture.DriveHas("dir/inside.txt"));
  EXPECT_EQ(ReadFile(d + "/other-name.txt"), "xy");
}

// The interpreter runs as a run's does, with the run's own command and its redirection, but
// in a private directory (0700, in TMPDIR) as its current directory, its standard output
// /dev/null; its own messages pass on to standard error. The place is gone after, and the
// current directory was never written.
TEST_F(DryRunTest, TheListingIsMadeInAPrivatePlace) {
  fixture.MakeFile("a.bak");
  const std::string doscmd = (fs::path(TIRLOSKA_BINARY).parent_path() / "doscmd").string();
  const std::string tmp = fixture.root() + "/tmp";
  fs::create_directory(tmp);
  const std::string seen = fixture.root() + "/seen";
  const std::string comspec = fixture.root() + "/comspec";
  std::ofstream(comspec) << "#!/bin/sh\nout=$(readlink /proc/$$/fd/1)\n{ pwd; stat -c %a .; "
                         << "echo \"$out\"; "
                         << "printf '%s\\n' \"$@\"; } > '" << seen
                         << "'\necho 'a message' >&2\nexec '" << doscmd << "' \"$@\"\n";
  ::chmod(comspec.c_str(), 0755);
  const ProgramResult dry =
      fixture.Run({"--dry-run", "c"}, "", {{"COMSPEC", comspec}, {"TMPDIR", tmp}});
  EXPECT_EQ(dry.exitStatus, 0);
  EXPECT_EQ(dry.output,
            "delete " + fixture.drive() + "/a.bak\n1 file to delete (1 byte), 0 to keep\n");
  EXPECT_EQ(dry.errors, "a message\n");
  const std::vector<std::string> lines = Lines(ReadFile(seen));
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[0].rfind(tmp + "/tirloska-dry-run-", 0), 0U) << lines[0];
  EXPECT_EQ(lines[1], "700");
  EXPECT_EQ(lines[2], "/dev/null");
  EXPECT_EQ(lines[3], "/C");
  EXPECT_EQ(lines[4], "dir C:\\*.bak /b /s >tirloska.dat");  // the run's own command
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_TRUE(fs::is_empty(fixture.work()));
}

// Where the interpreter leaves no listing a run would read, the dry run says a run would stop
// there and why, and exits 1; the run that follows fails there and deletes nothing. What a
// failed interpreter wrote is shown as never reached. Whatever it left in the private place
// goes with it.
TEST_F(DryRunTest, WhereTheInterpreterFails) {
  fixture.MakeFile("a.bak");
  const std::string tmp = fixture.root() + "/tmp";
  fs::create_directory(tmp);
  const std::string d = fixture.drive();
  struct Case {
    const char* name;
    std::string script;  // after "#!/bin/sh\n"
    std::string line;    // after "a run from WORK would stop: the listing command failed: "
    std::string listed;  // the lines after it
  };
  const std::string comspec = fixture.root() + "/comspec";
  const Case cases[] = {
      {"true", "exit 0\n", comspec + " wrote no tirloska.dat", ""},
      {"exit 3",
       "printf 'C:\\\\a.bak\\r\\n' > tirloska.dat; mkdir -p x/y; touch x/y/z; chmod 0 x/y x\nexit "
       "3\n",
       comspec + " exited with status 3", "keep " + d + "/a.bak (a run stops before it)\n"},
      {"killed", "touch tirloska.dat\nkill -KILL $$\n", comspec + " was ended by signal 9", ""},
      {"not its own", "touch tirloska.dat; chmod 666 tirloska.dat\n", "", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::ofstream(comspec) << "#!/bin/sh\n" << test.script;
    ::chmod(comspec.c_str(), 0755);
    const ProgramResult dry =
        fixture.Run({"--dry-run", "c"}, "", {{"COMSPEC", comspec}, {"TMPDIR", tmp}});
    EXPECT_EQ(dry.exitStatus, 1);
    const std::string why = test.line.empty()
                                ? "tirloska.dat is writable by every user (mode 0666); not read"
                                : "the listing command failed: " + test.line;
    const int listed = test.listed.empty() ? 0 : 1;
    EXPECT_EQ(dry.output, "a run from " + fixture.work() + " would stop: " + why + "\n" +
                              test.listed + "0 files to delete (0 bytes), " +
                              std::to_string(listed) + " to keep\n");
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_TRUE(fs::is_empty(fixture.work()));
    // The run stops there, and deletes nothing.
    const ProgramResult real = fixture.Run({"c"}, "", {{"COMSPEC", comspec}});
    EXPECT_NE(real.output.find("unknown error, shutting down"), std::string::npos) << real.output;
    EXPECT_TRUE(fixture.DriveHas("a.bak"));
    // What the interpreter left there for the run, opened up again to be removed.
    ASSERT_EQ(std::system(("chmod -R u+rwx '" + fixture.work() + "'").c_str()), 0);
    fs::remove_all(fixture.work());
    fs::create_directory(fixture.work());
  }
}

// Ended by a signal while the interpreter runs, the dry run ends the interpreter (by SIGKILL
// where it ignores SIGTERM), removes its private place, and then ends by that signal, as it
// would have at once.
TEST_F(DryRunTest, EndedWhileTheInterpreterRuns) {
  fixture.MakeFile("a.bak");
  const std::string tmp = fixture.root() + "/tmp";
  fs::create_directory(tmp);
  const std::string started = fixture.root() + "/started";
  const std::string comspec = fixture.root() + "/comspec";
  for (const char* waiting : {"exec sleep 60\n", "trap '' TERM\nwhile :; do sleep 0.1; done\n"}) {
    SCOPED_TRACE(waiting);
    fs::remove(started);
    std::ofstream(comspec) << "#!/bin/sh\ntouch tirloska.dat '" << started << "'\n" << waiting;
    ::chmod(comspec.c_str(), 0755);
    Launch launch{TIRLOSKA_BINARY,
                  {"--dry-run", "c"},
                  fixture.work(),
                  {{"DOS_DRIVE_C", fixture.drive()}, {"COMSPEC", comspec}, {"TMPDIR", tmp}},
                  std::nullopt,
                  {},
                  {}};
    bool sent = false;
    launch.during = [&](pid_t pid) {
      if (!Exists(started)) return false;
      ::kill(pid, SIGTERM);
      sent = true;
      return true;
    };
    const ProgramResult dry = RunProgram(launch);
    EXPECT_TRUE(sent);
    EXPECT_EQ(dry.exitStatus, -1);  // ended by the signal
    EXPECT_EQ(dry.output, "");
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_TRUE(fs::is_empty(fixture.work()));
  }
}

// On a terminal a host name is escaped as `ls -b` writes it, so that no byte of it acts on
// the terminal; into a pipe it goes as its bytes, for another program to read. The terminal
// is never taken: no screen, its modes as they were.
TEST_F(DryRunTest, NamesOnATerminalAreEscaped) {
  fixture.MakeFile(
      "a\xff"
      "b.bak");
  fixture.MakeFile(
      "c\xc2\x9b"
      "2J.bak");
  fixture.MakeFile("caf\xc3\xa9.bak");
  const std::string d = fixture.drive();
  // Each name as it goes into a pipe and as a terminal shows it, in listing order.
  const std::map<std::string, std::string> shown = {
      {"a\xff"
       "b.bak",
       "a\\377b.bak"},
      {"c\xc2\x9b"
       "2J.bak",
       "c\\302\\2332J.bak"},
      {"caf\xc3\xa9.bak", "caf\xc3\xa9.bak"},
  };
  std::string piped;
  std::string onTerminal;
  for (const std::string& name : InListingOrder(d, {"a\xff"
                                                    "b.bak",
                                                    "c\xc2\x9b"
                                                    "2J.bak",
                                                    "caf\xc3\xa9.bak"})) {
    piped += "delete " + d + "/" + name + "\n";
    onTerminal += "delete " + d + "/" + shown.at(name) + "\r\n";
  }
  const ProgramResult pipedRun = fixture.Run({"--dry-run", "c"});
  EXPECT_EQ(pipedRun.output, piped + "3 files to delete (3 bytes), 0 to keep\n");
  PtySession::Options options;
  options.argv = {TIRLOSKA_BINARY, "--dry-run", "c"};
  options.env = {"DOS_DRIVE_C=" + d};
  options.cwd = fixture.work();
  PtySession session(options);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Output(), onTerminal + "3 files to delete (3 bytes), 0 to keep\r\n");
  EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
  EXPECT_TRUE(fs::is_empty(fixture.work()));
}

// The dry run binds the drive's root before the interpreter lists it, as a run does: a root
// swapped for a link meanwhile has nothing of it foreseen as deleted.
TEST_F(DryRunTest, DriveRootSwappedWhileItIsListed) {
  fixture.MakeFile("a.bak");
  const std::string outside = fixture.root() + "/outside";
  fs::create_directory(outside);
  std::ofstream(outside + "/a.bak") << "outside";
  const std::string d = fixture.drive();
  const std::string comspec = fixture.root() + "/comspec";
  std::ofstream(comspec) << "#!/bin/sh\nprintf 'C:\\\\a.bak\\r\\n' > tirloska.dat\nmv '" << d
                         << "' '" << d << ".old' && ln -s '" << outside << "' '" << d << "'\n";
  ::chmod(comspec.c_str(), 0755);
  const ProgramResult dry = fixture.Run({"--dry-run", "c"}, "", {{"COMSPEC", comspec}});
  EXPECT_NE(dry.output.find("keep " + d + "/a.bak (" + d +
                            ", the root of drive C:, no longer leads to the directory that was "
                            "listed"),
            std::string::npos)
      << dry.output;
  EXPECT_NE(dry.output.find("0 files to delete"), std::string::npos) << dry.output;
}

// A bidirectional control in a name (U+202E) is escaped on a terminal as a control is; into
// a pipe the name goes as its bytes.
TEST_F(DryRunTest, BidirectionalControlsEscapedOnATerminal) {
  const std::string name = "rlo\xe2\x80\xaegpj.bak";
  fixture.MakeFile(name);
  const std::string d = fixture.drive();
  EXPECT_NE(fixture.Run({"--dry-run", "c"}).output.find("delete " + d + "/" + name + "\n"),
            std::string::npos);
  PtySession::Options options;
  options.argv = {TIRLOSKA_BINARY, "--dry-run", "c"};
  options.env = {"DOS_DRIVE_C=" + d};
  options.cwd = fixture.work();
  PtySession session(options);
  session.WaitExit();
  EXPECT_NE(session.Output().find("delete " + d + "/rlo\\342\\200\\256gpj.bak\r\n"),
            std::string::npos)
      << session.Output();
}
}  // namespace
