// tirloska --dry-run DRIVE: the lines it shows, that they are what a real run then does file
// for file, and that it touches nothing: not the drive, not the current directory (which it
// need not be able to write), no screen, no log, no listing left anywhere.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
  EXPECT_EQ(empty.errors, "File not found\n");  // doscmd's own words, as a run passes them on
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
  EXPECT_EQ(dry.exitStatus, 0) << dry.errors;
  EXPECT_EQ(dry.errors, "");
  EXPECT_EQ(Snapshot(tree), treeBefore);
  EXPECT_EQ(Snapshot(lookout), lookoutBefore);
  std::printf("--- tirloska --dry-run d\n%s", dry.output.c_str());

  const std::string d = tree;
  // Each listed file and what the dry run says of it, in the order doscmd lists them.
  const std::map<std::string, std::string> foreseen = {
      {"IMAGE.BAK", "keep {} (a system file the screen promises to keep)"},
      {"a.bak", "delete {}"},
      {"link.bak", "delete {}"},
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
  std::vector<std::string> expected;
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
  // The sizes of the files to delete: "bytes of a.bak\n" and its like, and the link's own.
  std::uintmax_t size = 0;
  for (const std::string& line : lines) {
    if (line.rfind("delete ", 0) != 0) continue;
    const std::string path = line.substr(7);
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
  // The fake interpreter writes the listing it is given into the file it names; here, as
  // the dry run gives no file, into its standard output.
  std::ofstream(comspec) << "#!/bin/sh\ncat '" << fixture.root() << "/listing.txt'\n";
  const ProgramResult dry = fixture.Run({"--dry-run", "c"}, "", {{"COMSPEC", comspec}});
  EXPECT_EQ(dry.exitStatus, 0);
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

// The listing goes to a file with no name in any directory, read back through the
// interpreter's standard output; the interpreter's own messages pass on to standard error.
TEST_F(DryRunTest, TheListingHasNoNameAnywhere) {
  fixture.MakeFile("a.bak");
  const std::string doscmd = (fs::path(TIRLOSKA_BINARY).parent_path() / "doscmd").string();
  const std::string seen = fixture.root() + "/seen";
  const std::string comspec = fixture.root() + "/comspec";
  std::ofstream(comspec) << "#!/bin/sh\nlisting=$(readlink /proc/$$/fd/1)\necho \"$listing\" > '"
                         << seen << "'\nls -A >> '" << seen << "'\necho 'a message' >&2\nexec '"
                         << doscmd << "' \"$@\"\n";
  ::chmod(comspec.c_str(), 0755);
  const ProgramResult dry = fixture.Run({"--dry-run", "c"}, "", {{"COMSPEC", comspec}});
  EXPECT_EQ(dry.exitStatus, 0);
  EXPECT_EQ(dry.output,
            "delete " + fixture.drive() + "/a.bak\n1 file to delete (1 byte), 0 to keep\n");
  EXPECT_EQ(dry.errors, "a message\n");
  std::ifstream in(seen);
  std::string file, listed;
  std::getline(in, file);
  std::getline(in, listed);
  EXPECT_NE(file.find("(deleted)"), std::string::npos) << file;  // no name: O_TMPFILE, memfd
  EXPECT_EQ(file.rfind(fixture.work(), 0), std::string::npos) << file;
  EXPECT_EQ(listed, "");  // the current directory as the interpreter found it: empty
  EXPECT_TRUE(fs::is_empty(fixture.work()));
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
}  // namespace
