// doscmd as the program meets it: the real binary, started as "doscmd /C TEXT" in a working
// directory, with DOS_DRIVE_* naming drives that are real directory trees.

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/doscmd/tree_fixture.h"

namespace {

constexpr int NOBODY = 65534;

// Mounts made by one test, undone when it ends (before its tree is removed, so that the
// removal never reaches into a mounted file system or through a bind mount).
class Mounts {
 public:
  Mounts() = default;
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;
  ~Mounts() {
    for (auto point = points_.rbegin(); point != points_.rend(); ++point) {
      ::umount2(point->c_str(), MNT_DETACH);
    }
  }
  // False when the host refuses (no privilege, a container without mounts).
  bool Tmpfs(const std::string& point) {
    return Add(::mount("doscmd-test", point.c_str(), "tmpfs", 0, "size=1m"), point);
  }
  bool Bind(const std::string& from, const std::string& point) {
    return Add(::mount(from.c_str(), point.c_str(), nullptr, MS_BIND, nullptr), point);
  }

 private:
  bool Add(int result, const std::string& point) {
    if (result != 0) return false;
    points_.push_back(point);
    return true;
  }
  std::vector<std::string> points_;
};

class Doscmd : public ::testing::Test {
 protected:
  Doscmd() {
    tree.Directory("drive");
    tree.Directory("work");
  }

  RunResult Dir(const std::string& text, std::map<std::string, std::string> env = {},
                int userId = -1) const {
    if (env.empty()) env["DOS_DRIVE_C"] = tree.Path("drive");
    return RunProgram(DOSCMD_BINARY, {"/C", text}, {tree.Path("work"), env, userId});
  }
  std::string Listing() const { return tree.Read("work/tirloska.dat"); }

  TreeFixture tree;
  Mounts mounts;  // after the tree: undone before it is removed
};

constexpr const char* PROGRAM_COMMAND = "dir C:\\*.bak /b /s >tirloska.dat";

TEST_F(Doscmd, ListsEveryMatchingFileOfTheDrive) {
  tree.File("drive/b.bak");
  tree.File("drive/A.BAK");
  tree.File("drive/a.Bak");
  tree.File("drive/x.tar.bak");
  tree.File("drive/keep.txt");
  tree.File("drive/bak");
  tree.File("drive/.hidden.bak");
  tree.File("drive/.git/objects/o.bak");
  tree.File("drive/sub/z.bak");
  tree.File("drive/sub/Deeper/y.BAK");
  tree.File("drive/Sub2/w.bak");
  tree.File("drive/co,ma.bak");
  tree.File("drive/caf\xC3\xA9.bak");
  tree.File("drive/dir,x/in.bak");
  tree.File("drive/sp ace/a b.bak");
  tree.Link("drive/link-dir", "sub");
  tree.Link("drive/linked.bak", "keep.txt");
  tree.Link("drive/loop/again", "..");
  tree.Fifo("drive/f.bak");
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(Listing(),
            "C:\\A.BAK\r\n"
            "C:\\a.Bak\r\n"
            "C:\\b.bak\r\n"
            "C:\\caf\xC3\xA9.bak\r\n"
            "\"C:\\co,ma.bak\"\r\n"
            "C:\\linked.bak\r\n"
            "C:\\x.tar.bak\r\n"
            "C:\\Sub2\\w.bak\r\n"
            "\"C:\\dir,x\\in.bak\"\r\n"
            "C:\\sp ace\\a b.bak\r\n"
            "C:\\sub\\z.bak\r\n"
            "C:\\sub\\Deeper\\y.BAK\r\n");
}

TEST_F(Doscmd, DeepTreeIsListedWhole) {
  // Deeper than the descriptors held open at once: the upper directories are opened again
  // on the way back up.
  constexpr int DEPTH = 300;
  std::string path = "drive";
  std::string dosPath = "C:";
  std::string expected;
  for (int level = 0; level < DEPTH; ++level) {
    const std::string name = "L" + std::to_string(level);
    path += "/" + name;
    dosPath += "\\" + name;
    tree.File(path + "/a.bak");
    expected += dosPath + "\\a.bak\r\n";
  }
  tree.File("drive/L0/z/last.bak");
  tree.File("drive/zz.bak/first.bak");
  tree.File("drive/zz.bak/sub/second.bak");
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), expected + "C:\\L0\\z\\last.bak\r\n" + "C:\\zz.bak\\first.bak\r\n" +
                           "C:\\zz.bak\\sub\\second.bak\r\n");
}

TEST_F(Doscmd, BigDirectoryIsListedInByteOrder) {
  constexpr int ENTRIES = 30000;
  std::vector<std::string> names;
  for (int i = 0; i < ENTRIES; ++i) {
    // Spread over the alphabet so that the host's order is not already byte order.
    const std::string name = std::string(1, static_cast<char>("qAzb_M"[i % 6])) +
                             std::to_string(i * 7919 % ENTRIES) + (i % 3 == 0 ? ".txt" : ".bak");
    tree.File("drive/big/" + name);
    if (i % 3 != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string expected;
  for (const std::string& name : names) expected += "C:\\big\\" + name + "\r\n";
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), expected);
}

TEST_F(Doscmd, NamesThatCannotBeOneItemAreLeftOutAndNamed) {
  tree.File("drive/good.bak");
  tree.File("drive/cr\r.bak");
  tree.File("drive/lf\n.bak");
  tree.File("drive/eof\x1A.bak");
  tree.File("drive/say\"hi\".bak");
  tree.File("drive/back\\slash.bak");
  tree.File("drive/star*.bak");
  tree.File("drive/odd\rdir/inside.bak");
  tree.File("drive/odd\rdir/notes.txt");
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(Listing(), "C:\\good.bak\r\n");
  const std::string note = "Not listed, the name cannot be one line of the listing: ";
  EXPECT_EQ(result.errors, note + "C:\\back\\slash.bak\n" +
                               note + "C:\\cr<0D>.bak\n" +
                               note + "C:\\eof<1A>.bak\n" +
                               note + "C:\\lf<0A>.bak\n" +
                               note + "C:\\say\"hi\".bak\n" +
                               note + "C:\\star*.bak\n" +
                               note + "C:\\odd<0D>dir\\inside.bak\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(Doscmd, PathEndingInABlankIsQuoted) {
  tree.File("drive/tail ");
  tree.File("drive/plain");
  const RunResult result = Dir("dir C:\\*.* /s /b > tirloska.dat");
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), "C:\\plain\r\n\"C:\\tail \"\r\n");
}

TEST_F(Doscmd, NoMatchGivesAnEmptyListing) {
  tree.File("drive/keep.txt");
  tree.File("work/tirloska.dat", "old listing\r\n");
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_TRUE(tree.Exists("work/tirloska.dat"));
  EXPECT_EQ(Listing(), "");
  EXPECT_EQ(result.errors, "File not found\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(Doscmd, EmptyDriveGivesAnEmptyListing) {
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_TRUE(tree.Exists("work/tirloska.dat"));
  EXPECT_EQ(Listing(), "");
  EXPECT_EQ(result.errors, "File not found\n");
}

TEST_F(Doscmd, MissingDriveGivesAnEmptyListing) {
  tree.File("drive/a.bak");
  struct Case {
    const char* text;
    std::map<std::string, std::string> env;
  };
  const std::vector<Case> cases = {
      {"dir Q:\\*.bak /b /s >tirloska.dat", {}},
      {"dir 1:\\*.bak /b /s >tirloska.dat", {}},
      {PROGRAM_COMMAND, {{"DOS_DRIVE_C", tree.Path("none")}, {"DOS_DRIVE_D", tree.Path("drive")}}},
      {PROGRAM_COMMAND, {{"DOS_DRIVE_C", "relative/path"}, {"DOS_DRIVE_D", tree.Path("drive")}}},
      {PROGRAM_COMMAND, {{"DOS_DRIVE_D", tree.Path("drive")}}},
  };
  for (const Case& c : cases) {
    tree.File("work/tirloska.dat", "old");
    const RunResult result = Dir(c.text, c.env);
    EXPECT_EQ(Listing(), "") << c.text;
    EXPECT_EQ(result.errors, "Invalid drive specification\n") << c.text;
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(Doscmd, DriveLettersAndDirectoryNamesIgnoreCase) {
  tree.File("drive/Old/Work/a.bak");
  tree.File("drive/Old/Work/Inner/b.bak");
  tree.File("drive/Old/c.bak");
  const RunResult result =
      Dir("dir d:\\old\\WORK\\*.BAK /b /s >tirloska.dat", {{"DOS_DRIVE_D", tree.Path("drive")}});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), "D:\\Old\\Work\\a.bak\r\nD:\\Old\\Work\\Inner\\b.bak\r\n");
}

TEST_F(Doscmd, DirectoryNamedAloneIsListedWhole) {
  tree.File("drive/sub/a.bak");
  tree.File("drive/sub/b.txt");
  tree.File("drive/sub/in/c");
  tree.File("drive/other.txt");
  const RunResult result = Dir("dir C:\\SUB /b /s >tirloska.dat");
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), "C:\\sub\\a.bak\r\nC:\\sub\\b.txt\r\nC:\\sub\\in\\c\r\n");
}

TEST_F(Doscmd, MissingDirectoryGivesAnEmptyListing) {
  tree.File("drive/a.bak");
  tree.Link("drive/link", ".");
  for (const char* text : {"dir C:\\nowhere\\*.bak /b /s >tirloska.dat",
                           "dir C:\\a.bak\\*.bak /b /s >tirloska.dat",
                           "dir C:\\link\\*.bak /b /s >tirloska.dat",
                           "dir C:\\a\\\\*.bak /b /s >tirloska.dat"}) {
    const RunResult result = Dir(text);
    EXPECT_EQ(Listing(), "") << text;
    EXPECT_EQ(result.errors, "File not found\n") << text;
  }
}

TEST_F(Doscmd, DotDotStaysOnTheDrive) {
  tree.File("drive/a.bak");
  tree.File("outside.bak");
  const RunResult result = Dir("dir C:\\..\\..\\*.bak /b /s >tirloska.dat");
  EXPECT_EQ(Listing(), "C:\\a.bak\r\n");
}

TEST_F(Doscmd, BadCommandRunsNothingAndWritesNothing) {
  tree.File("drive/a.bak");
  tree.File("work/tirloska.dat", "untouched");
  for (const std::string text :
       {"del C:\\*.bak", "dir C:\\*.bak /b >tirloska.dat", "dir C:\\*.bak /b /s /p >tirloska.dat",
        "dir C:\\*.bak /b /s | del C:\\a.bak", "dir C:\\*.bak /b /s >tirloska.dat & touch x",
        "dir C:\\*.bak /b /s >tirloska.dat; touch x", "touch ../work/x",
        "dir C:\\*.bak /b /s >new.dat extra", "dir \"C:\\*.bak\" /b /s >new.dat"}) {
    const RunResult result = Dir(text);
    EXPECT_EQ(result.errors, "Bad command or file name\n") << text;
    EXPECT_NE(result.status, 0) << text;
    EXPECT_EQ(result.output, "");
  }
  EXPECT_EQ(Listing(), "untouched");
  EXPECT_TRUE(tree.Exists("drive/a.bak"));
  EXPECT_FALSE(tree.Exists("work/x"));
  EXPECT_FALSE(tree.Exists("work/new.dat"));
}

TEST_F(Doscmd, ArgumentsOtherThanSlashCAreNoCommand) {
  tree.File("drive/a.bak");
  const std::map<std::string, std::string> env = {{"DOS_DRIVE_C", tree.Path("drive")}};
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"dir C:\\*.bak /b /s"}, {"/K", "dir C:\\*.bak /b /s"}}) {
    const RunResult result = RunProgram(DOSCMD_BINARY, arguments, {tree.Path("work"), env, -1});
    EXPECT_EQ(result.errors, "Bad command or file name\n");
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.status, 0);
  }
}

TEST_F(Doscmd, CommandSplitOverArgumentsAndToStandardOutput) {
  tree.File("drive/a.bak");
  tree.File("drive/s/b.bak");
  const RunResult result =
      RunProgram(DOSCMD_BINARY, {"/c", "DIR", "/S", "C:\\*.BAK", "/B"},
                 {tree.Path("work"), {{"DOS_DRIVE_C", tree.Path("drive")}}, -1});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output, "C:\\a.bak\r\nC:\\s\\b.bak\r\n");
}

TEST_F(Doscmd, AppendingRedirection) {
  tree.File("drive/a.bak");
  tree.File("work/tirloska.dat", "C:\\old.bak\r\n");
  const RunResult result = Dir("dir C:\\*.bak /b /s >> tirloska.dat");
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), "C:\\old.bak\r\nC:\\a.bak\r\n");
}

TEST_F(Doscmd, CreatedListingHasTheUsualMode) {
  tree.File("drive/a.bak");
  Dir(PROGRAM_COMMAND);
  struct stat status {};
  ASSERT_EQ(::stat(tree.Path("work/tirloska.dat").c_str(), &status), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);
}

TEST_F(Doscmd, RedirectionToADrive) {
  tree.File("drive/a.bak");
  tree.Directory("other/Out");
  const RunResult result = Dir("dir C:\\*.bak /b /s >E:\\out\\list.dat",
                               {{"DOS_DRIVE_C", tree.Path("drive")},
                                {"DOS_DRIVE_E", tree.Path("other")}});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(tree.Read("other/Out/list.dat"), "C:\\a.bak\r\n");
}

TEST_F(Doscmd, RedirectionThatCannotBeMadeRunsNothing) {
  tree.File("drive/a.bak");
  tree.File("secret", "keep");
  tree.Link("work/tirloska.dat", "../secret");
  tree.Directory("work/adir");
  for (const char* text : {PROGRAM_COMMAND, "dir C:\\*.bak /b /s >adir",
                           "dir C:\\*.bak /b /s >nodir\\list.dat",
                           "dir C:\\*.bak /b /s >Q:\\list.dat", "dir C:\\*.bak /b /s >*.dat"}) {
    const RunResult result = Dir(text);
    EXPECT_EQ(result.errors, "File creation error\n") << text;
    EXPECT_NE(result.status, 0);
  }
  EXPECT_EQ(tree.Read("secret"), "keep");
}

TEST_F(Doscmd, ListingThatCannotBeWrittenIsAFailure) {
  tree.File("drive/a.bak");
  const RunResult result = Dir("dir C:\\*.bak /b /s >D:\\full",
                               {{"DOS_DRIVE_C", tree.Path("drive")}, {"DOS_DRIVE_D", "/dev"}});
  EXPECT_EQ(result.errors, "Cannot write the listing: No space left on device\n");
  EXPECT_NE(result.status, 0);
}

TEST_F(Doscmd, OtherMountsInsideTheDriveAreNotEntered) {
  // A tmpfs, and a bind mount of a directory outside the drive on the same file system as
  // the drive (the same st_dev: only the mount id tells it apart).
  tree.File("drive/a.bak");
  tree.File("drive/mnt/under.bak");  // hidden by the tmpfs
  tree.File("drive/bind/under.bak");  // hidden by the bind mount
  tree.File("drive/z/last.bak");
  tree.File("outside/secret.bak");
  tree.File("outside/in/deep.bak");
  if (!mounts.Tmpfs(tree.Path("drive/mnt")) ||
      !mounts.Bind(tree.Path("outside"), tree.Path("drive/bind"))) {
    GTEST_SKIP() << "cannot mount here (mount(2) refused)";
  }
  tree.File("drive/mnt/mounted.bak");
  ASSERT_TRUE(tree.Exists("drive/bind/secret.bak"));
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), "C:\\a.bak\r\nC:\\z\\last.bak\r\n");
  for (const char* below : {"dir C:\\mnt\\*.bak /b /s >below.dat",
                            "dir C:\\bind\\*.bak /b /s >below.dat",
                            "dir C:\\BIND\\in\\*.bak /b /s >below.dat", "dir C:\\bind /b /s >below.dat"}) {
    const RunResult listed = Dir(below);
    EXPECT_EQ(tree.Read("work/below.dat"), "") << below;
    EXPECT_EQ(listed.errors, "File not found\n") << below;
  }
}

TEST_F(Doscmd, UnreadableDirectoryIsNamedAndTheWalkGoesOn) {
  tree.File("drive/a.bak");
  tree.File("drive/locked/hidden.bak");
  tree.File("drive/z/last.bak");
  ::chmod(tree.Path("drive/locked").c_str(), 0);
  ::chmod(tree.Path("work").c_str(), 0777);
  const RunResult result = Dir(PROGRAM_COMMAND, {}, NOBODY);
  EXPECT_EQ(Listing(), "C:\\a.bak\r\nC:\\z\\last.bak\r\n");
  EXPECT_EQ(result.errors, "Cannot read directory C:\\locked: Permission denied\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(Doscmd, FaultPlanOfTheProgramDoesNotReachIt) {
  // doscmd runs in the program's environment; the program's fault plan is not its own.
  tree.File("drive/a.bak");
  tree.File("drive/s/b.bak");
  const RunResult result = Dir(PROGRAM_COMMAND, {{"DOS_DRIVE_C", tree.Path("drive")},
                                                 {"TIRLOSKA_FAULT", "open:1:EIO,read:1:EIO"},
                                                 {"TIRLOSKA_FAULT_COUNTS", tree.Path("counts")}});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), "C:\\a.bak\r\nC:\\s\\b.bak\r\n");
  EXPECT_FALSE(tree.Exists("counts"));
}

}  // namespace
