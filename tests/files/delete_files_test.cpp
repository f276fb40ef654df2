// DeleteFiles on real trees: what matches, what stays, and that nothing outside the drive
// can be reached, whatever links the tree holds or gains.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/files/files_fixture.h"

namespace {
using Codes = std::vector<int>;

// A directory used for one name, then changed before the next: one way it can change.
struct DirectoryChange {
  const char* what;
  // Changes drive/sub, with mounts in `mounts`; false when the host refuses it.
  std::function<bool(Mounts& mounts)> change;
  const char* keeps;  // where b.bak is afterwards, relative to the work directory
};

class DeletionTest : public FilesTest {
 protected:
  // A directory used for one or two names, changed, then asked for one more (below).
  void ChangeBetweenTwoNames(const std::vector<DirectoryChange>& cases);

  // Makes the directories `parts` below `top` (relative to the work directory), one at a
  // time, as a path of any length needs; returns the deepest one, open (O_PATH).
  int OpenLongDirectory(const std::string& top, const std::vector<std::string>& parts) {
    int fd = open(Path(top).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& part : parts) {
      if (fd < 0 || (mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST)) return -1;
      const int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    return fd;
  }

  // Deletes and returns the codes it gave.
  Codes Delete(const Text& path) {
    DeleteFiles(path);
    return TakeCodes();
  }
};

// A listed path is the host's own spelling: every component by its exact bytes, a component
// missing at that spelling gone (53 for the file, 76 on the way). The program's own names in
// the current directory are DOS names, in any letter case.
TEST_F(DeletionTest, ListedPathsByTheirExactBytesRelativeNamesInAnyCase) {
  MakeDirectory("drive/Sub/Deep");
  MakeFile("drive/Mixed.Bak");
  MakeFile("drive/Sub/Deep/x.bak");
  MakeFile("drive/keep.bak");
  MakeFile("Own.Dat");
  EXPECT_EQ(Delete("D:\\MIXED.BAK"), Codes{FILE_NOT_FOUND});
  EXPECT_EQ(Delete("d:/sub/DEEP\\x.bak"), Codes{PATH_NOT_FOUND});
  EXPECT_EQ(Delete("D:\\Sub\\Deep\\X.BAK"), Codes{FILE_NOT_FOUND});
  EXPECT_TRUE(Exists("drive/Mixed.Bak"));
  EXPECT_TRUE(Exists("drive/Sub/Deep/x.bak"));
  EXPECT_EQ(Delete("D:\\Mixed.Bak"), Codes{});
  EXPECT_EQ(Delete("d:/Sub/Deep\\x.bak"), Codes{});
  EXPECT_FALSE(Exists("drive/Mixed.Bak"));
  EXPECT_FALSE(Exists("drive/Sub/Deep/x.bak"));
  EXPECT_TRUE(Exists("drive/keep.bak"));
  EXPECT_EQ(Delete("OWN.DAT"), Codes{});
  EXPECT_FALSE(Exists("Own.Dat"));
}

// The directories opened for deleted files are closed in batches: a long pass holds a
// bounded number of descriptors, and the other descriptors of the process stay open.
TEST_F(DeletionTest, ALongPassHoldsFewDescriptors) {
  const auto openDescriptors = [] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      ++count;
    return count;
  };
  OpenForAppend("tirloska.log", 1);
  const std::size_t before = openDescriptors();
  for (int directory = 0; directory < 10; ++directory) {
    const std::string name = "drive/d" + std::to_string(directory);
    MakeDirectory(name);
    for (int file = 0; file < 30; ++file) MakeFile(name + "/f" + std::to_string(file) + ".bak");
  }
  for (int directory = 0; directory < 10; ++directory) {
    for (int file = 0; file < 30; ++file) {
      const std::string path =
          "D:\\d" + std::to_string(directory) + "\\f" + std::to_string(file) + ".bak";
      ASSERT_EQ(Delete(path.c_str()), Codes{}) << path;
      ASSERT_LE(openDescriptors(), before + 64) << path;
    }
  }
  WriteLine(1, "still open");
  CloseAll();
  EXPECT_EQ(TakeCodes(), Codes{});
  EXPECT_EQ(ReadFile("tirloska.log"), "still open\r\n");
}

// A relative name, one of the program's own: its exact spelling, else the first match in
// byte order.
TEST_F(DeletionTest, ExactSpellingWinsElseFirstInByteOrder) {
  MakeFile("a.dat");
  MakeFile("A.DAT");
  MakeFile("A.dat");
  EXPECT_EQ(Delete("a.dat"), Codes{});
  EXPECT_FALSE(Exists("a.dat"));
  EXPECT_EQ(Delete("a.Dat"), Codes{});  // no exact one: "A.DAT" sorts before "A.dat"
  EXPECT_FALSE(Exists("A.DAT"));
  EXPECT_TRUE(Exists("A.dat"));
}

TEST_F(DeletionTest, DotsStayInsideTheDrive) {
  MakeDirectory("drive/sub");
  MakeFile("outside.bak", "outside");
  MakeFile("drive/outside.bak", "inside");
  MakeFile("drive/x.bak");
  EXPECT_EQ(Delete("D:\\sub\\..\\x.bak"), Codes{});
  EXPECT_FALSE(Exists("drive/x.bak"));
  EXPECT_EQ(Delete("D:\\..\\..\\outside.bak"), Codes{});  // ".." at the root stays there
  EXPECT_FALSE(Exists("drive/outside.bak"));
  EXPECT_EQ(Delete("D:\\.\\..\\outside.bak"), Codes{FILE_NOT_FOUND});
  EXPECT_EQ(ReadFile("outside.bak"), "outside");
}

TEST_F(DeletionTest, LinksNeverLeadOut) {
  MakeDirectory("outside");
  MakeDirectory("drive/real");
  MakeFile("outside/victim.bak");
  MakeFile("outside/target.bak");
  MakeFile("drive/real/y.bak");
  ASSERT_EQ(symlink("../outside", Path("drive/away").c_str()), 0);
  ASSERT_EQ(symlink("real", Path("drive/near").c_str()), 0);
  ASSERT_EQ(symlink("../outside/target.bak", Path("drive/link.bak").c_str()), 0);
  EXPECT_EQ(Delete("D:\\away\\victim.bak"), Codes{PATH_NOT_FOUND});
  EXPECT_EQ(Delete("D:\\away\\*.bak"), Codes{PATH_NOT_FOUND});
  EXPECT_EQ(Delete("D:\\near\\y.bak"), Codes{PATH_NOT_FOUND});  // no link on the way at all
  EXPECT_EQ(Delete("D:\\link.bak"), Codes{});                   // a matching link goes as a link
  EXPECT_FALSE(Exists("drive/link.bak"));
  EXPECT_TRUE(Exists("outside/victim.bak"));
  EXPECT_TRUE(Exists("outside/target.bak"));
  EXPECT_TRUE(Exists("drive/real/y.bak"));
}

// The listing named the directory; before its files are deleted it becomes a link out of
// the drive. Nothing outside is touched, and the directory that moved away keeps its files
// although it was used for the name before.
TEST_F(DeletionTest, DirectorySwappedForALinkAfterTheListing) {
  MakeDirectory("outside");
  MakeDirectory("drive/sub");
  MakeDirectory("drive/other");
  for (const char* name : {"a.bak", "b.bak", "c.bak"}) {
    MakeFile(std::string("outside/") + name, "outside");
    MakeFile(std::string("drive/sub/") + name, "inside");
  }
  MakeFile("drive/other/o.bak");
  EXPECT_EQ(Delete("D:\\sub\\a.bak"), Codes{});  // sub is open now
  ASSERT_EQ(rename(Path("drive/sub").c_str(), Path("drive/sub.old").c_str()), 0);
  ASSERT_EQ(symlink("../outside", Path("drive/sub").c_str()), 0);
  EXPECT_EQ(Delete("D:\\sub\\b.bak"), Codes{PATH_NOT_FOUND});
  EXPECT_EQ(Delete("D:\\other\\o.bak"), Codes{});  // another directory in between
  EXPECT_EQ(Delete("D:\\sub\\c.bak"), Codes{PATH_NOT_FOUND});
  EXPECT_EQ(Delete("D:\\sub\\*.bak"), Codes{PATH_NOT_FOUND});
  for (const char* name : {"a.bak", "b.bak", "c.bak"}) {
    EXPECT_EQ(ReadFile(std::string("outside/") + name), "outside") << name;
  }
  EXPECT_TRUE(Exists("drive/sub.old/b.bak"));
  EXPECT_TRUE(Exists("drive/sub.old/c.bak"));
}

// The next name is resolved from the root again, so the directory takes none of its files
// with it: used for one name, or for two (kept open from the second on, while its watches
// prove it; a directory beside one kept is held from its first).
void DeletionTest::ChangeBetweenTwoNames(const std::vector<DirectoryChange>& cases) {
  for (std::size_t round = 0; round < 2 * cases.size(); ++round) {
    const bool kept = round >= cases.size();
    const DirectoryChange& test = cases[round % cases.size()];
    SCOPED_TRACE(std::string(test.what) + (kept ? ", kept" : ""));
    MakeDirectory("drive/sub");
    MakeFile("drive/sub/a.bak");
    MakeFile("drive/sub/a2.bak");
    MakeFile("drive/sub/b.bak");
    EXPECT_EQ(Delete("D:\\sub\\a.bak"), Codes{});
    if (kept) {
      EXPECT_EQ(Delete("D:\\sub\\a2.bak"), Codes{});
    }
    {
      Mounts mounts;
      if (!test.change(mounts)) {
        ADD_FAILURE() << "the change was refused: " << std::strerror(errno);
        continue;
      }
      EXPECT_EQ(Delete("D:\\sub\\b.bak"), Codes{PATH_NOT_FOUND});
      EXPECT_EQ(Delete("D:\\SUB\\*.bak"), Codes{PATH_NOT_FOUND});
      EXPECT_TRUE(Exists(test.keeps));
    }
    for (const char* made : {"drive/sub", "drive/.old", "sub", "outside"}) {
      std::filesystem::remove_all(Path(made));
    }
  }
}

TEST_F(DeletionTest, DirectoryMovedBetweenTwoNames) {
  ChangeBetweenTwoNames({
      {"moved off the drive",
       [this](Mounts&) { return rename(Path("drive/sub").c_str(), Path("sub").c_str()) == 0; },
       "sub/b.bak"},
      {"moved into a hidden directory",
       [this](Mounts&) {
         MakeDirectory("drive/.old");
         return rename(Path("drive/sub").c_str(), Path("drive/.old/sub").c_str()) == 0;
       },
       "drive/.old/sub/b.bak"},
  });
}

TEST_F(DeletionTest, DirectoryMountedOverBetweenTwoNames) {
  {
    Mounts probe;
    if (!probe.Tmpfs(Path("probe"), "64k")) {
      GTEST_SKIP() << "this host refuses mount(2): " << std::strerror(errno);
    }
  }
  ChangeBetweenTwoNames({
      {"a tmpfs mounted over it",
       [this](Mounts& mounts) {
         if (!mounts.Tmpfs(Path("drive/sub"), "1m")) return false;
         MakeFile("drive/sub/b.bak");
         return true;
       },
       "drive/sub/b.bak"},
      {"an outside directory bound over it",
       [this](Mounts& mounts) {
         MakeDirectory("outside");
         MakeFile("outside/b.bak");
         return mounts.Bind(Path("outside"), Path("drive/sub"));
       },
       "outside/b.bak"},
  });
}

// A directory removed and made again at the same place between two names is the new one.
TEST_F(DeletionTest, DirectoryMadeAgainIsFound) {
  MakeDirectory("drive/sub");
  MakeFile("drive/sub/a.bak");
  EXPECT_EQ(Delete("D:\\sub\\a.bak"), Codes{});
  ASSERT_EQ(rmdir(Path("drive/sub").c_str()), 0);
  MakeDirectory("drive/sub");
  MakeFile("drive/sub/b.bak");
  EXPECT_EQ(Delete("D:\\sub\\b.bak"), Codes{});
  EXPECT_FALSE(Exists("drive/sub/b.bak"));
}

// A directory kept between names stands for its path only while that path would resolve
// to it: a listed path never takes another letter case of a directory, a directory made
// later with the listed spelling is the one it names, and one made again at its place is
// the new one.
TEST_F(DeletionTest, KeptDirectoryGivesWayToWhatThePathNamesNow) {
  MakeDirectory("drive/sub");
  for (const char* name : {"a.bak", "b.bak", "b2.bak", "c.bak"}) {
    MakeFile(std::string("drive/sub/") + name);
  }
  EXPECT_EQ(Delete("D:\\SUB\\a.bak"), Codes{PATH_NOT_FOUND});
  EXPECT_TRUE(Exists("drive/sub/a.bak"));
  MakeDirectory("drive/SUB");
  MakeFile("drive/SUB/b.bak");
  EXPECT_EQ(Delete("D:\\SUB\\b.bak"), Codes{});
  EXPECT_FALSE(Exists("drive/SUB/b.bak"));
  EXPECT_TRUE(Exists("drive/sub/b.bak"));
  EXPECT_EQ(Delete("D:\\sub\\a.bak"), Codes{});
  EXPECT_EQ(Delete("D:\\sub\\b.bak"), Codes{});
  EXPECT_EQ(Delete("D:\\sub\\b2.bak"), Codes{});  // kept from the second name on
  ASSERT_EQ(rename(Path("drive/sub").c_str(), Path("drive/old").c_str()), 0);
  MakeDirectory("drive/sub");
  MakeFile("drive/sub/c.bak");
  EXPECT_EQ(Delete("D:\\sub\\c.bak"), Codes{});
  EXPECT_FALSE(Exists("drive/sub/c.bak"));
  EXPECT_TRUE(Exists("drive/old/c.bak"));
}

// Siblings share the watches of every level above them: the directory held (D:\p\q\a,
// kept from its second name on) and the next one of the same parent (D:\p\q\b), opened
// beneath that parent. A change of any level on the way, or of the sibling itself, made
// before the sibling's first name, is what the sibling's path names then (a mount on the
// way is never crossed); a change of the held directory ends its reuse.
TEST_F(DeletionTest, SiblingsShareTheWatchesAbove) {
  struct Case {
    const char* what;
    std::function<bool(Mounts&)> change;
    Codes sibling;                   // the codes of D:\p\q\b\x.bak
    Codes held;                      // and then of D:\p\q\a\3.bak
    std::vector<const char*> stays;  // relative to the work directory, once mounts are undone
    std::vector<const char*> gone;
  };
  const auto move = [this](const char* from, const char* to) {
    return rename(Path(from).c_str(), Path(to).c_str()) == 0;
  };
  std::vector<Case> cases = {
      {"nothing changed",
       [](Mounts&) { return true; },
       Codes{},
       Codes{},
       {},
       {"drive/p/q/b/x.bak", "drive/p/q/a/3.bak"}},
      {"their parent moved off the drive",
       [&](Mounts&) { return move("drive/p/q", "outside"); },
       Codes{PATH_NOT_FOUND},
       Codes{PATH_NOT_FOUND},
       {"outside/b/x.bak", "outside/a/3.bak"},
       {}},
      {"a level above moved into a hidden directory",
       [&](Mounts&) {
         MakeDirectory("drive/.old");
         return move("drive/p", "drive/.old/p");
       },
       Codes{PATH_NOT_FOUND},
       Codes{PATH_NOT_FOUND},
       {"drive/.old/p/q/b/x.bak", "drive/.old/p/q/a/3.bak"},
       {}},
      {"the sibling replaced by another directory",
       [&](Mounts&) {
         if (!move("drive/p/q/b", "outside")) return false;
         MakeDirectory("drive/p/q/b");
         MakeFile("drive/p/q/b/x.bak");
         return true;
       },
       Codes{},
       Codes{},
       {"outside/x.bak"},
       {"drive/p/q/b/x.bak", "drive/p/q/a/3.bak"}},
      {"the sibling spelled in another letter case on the host",
       [&](Mounts&) { return move("drive/p/q/b", "drive/p/q/B"); },
       Codes{PATH_NOT_FOUND},
       Codes{},
       {"drive/p/q/B/x.bak"},
       {"drive/p/q/a/3.bak"}},
      {"the held directory moved off the drive",
       [&](Mounts&) { return move("drive/p/q/a", "outside"); },
       Codes{},
       Codes{PATH_NOT_FOUND},
       {"outside/3.bak"},
       {"drive/p/q/b/x.bak"}},
  };
  {
    Mounts probe;
    if (probe.Tmpfs(Path("probe"), "64k")) {
      cases.push_back(
          {"an outside directory bound over their parent",
           [&](Mounts& mounts) {
             MakeDirectory("outside/a");
             MakeDirectory("outside/b");
             MakeFile("outside/a/3.bak");
             MakeFile("outside/b/x.bak");
             return mounts.Bind(Path("outside"), Path("drive/p/q"));
           },
           Codes{PATH_NOT_FOUND},
           Codes{PATH_NOT_FOUND},
           {"drive/p/q/b/x.bak", "drive/p/q/a/3.bak", "outside/b/x.bak", "outside/a/3.bak"},
           {}});
    }
  }
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    MakeDirectory("drive/p/q/a");
    MakeDirectory("drive/p/q/b");
    for (const char* name : {"1.bak", "2.bak", "3.bak"}) {
      MakeFile(std::string("drive/p/q/a/") + name);
    }
    MakeFile("drive/p/q/b/x.bak");
    ASSERT_EQ(Delete("D:\\p\\q\\a\\1.bak"), Codes{});
    ASSERT_EQ(Delete("D:\\p\\q\\a\\2.bak"), Codes{});  // kept from here on
    {
      Mounts mounts;
      ASSERT_TRUE(test.change(mounts)) << std::strerror(errno);
      EXPECT_EQ(Delete("D:\\p\\q\\b\\x.bak"), test.sibling);
      EXPECT_EQ(Delete("D:\\p\\q\\a\\3.bak"), test.held);
    }
    for (const char* path : test.stays) EXPECT_TRUE(Exists(path)) << path;
    for (const char* path : test.gone) EXPECT_FALSE(Exists(path)) << path;
    for (const char* made : {"drive/p", "drive/.old", "outside"}) {
      std::filesystem::remove_all(Path(made));
    }
  }
}

TEST_F(DeletionTest, ReadOnlyFilesStayEvenForRoot) {
  MakeFile("drive/ro.bak", "ro", /*readOnly=*/true);
  EXPECT_EQ(Delete("D:\\ro.bak"), Codes{PATH_FILE_ACCESS_ERROR});
  EXPECT_EQ(ReadFile("drive/ro.bak"), "ro");
}

// The start screen promises that IMAGE.BAK is not deleted: in any letter case, in any
// directory, writable or not, it is refused as a read-only file is. A name that only looks
// like it is an ordinary file.
TEST_F(DeletionTest, ImageBakStaysAsTheScreenPromises) {
  MakeDirectory("drive/sub/deep");
  for (const char* name : {"IMAGE.BAK", "sub/image.bak", "sub/deep/Image.Bak"}) {
    MakeFile(std::string("drive/") + name, "kept");
  }
  for (const char* name : {"IMAGE.BAK.bak", "MYIMAGE.BAK", "image.ba"}) {
    MakeFile(std::string("drive/") + name);
  }
  for (const char* path : {"D:\\IMAGE.BAK", "D:\\sub\\image.bak", "D:\\sub\\deep\\Image.Bak"}) {
    EXPECT_EQ(Delete(path), Codes{PATH_FILE_ACCESS_ERROR}) << path;
  }
  EXPECT_EQ(ReadFile("drive/IMAGE.BAK"), "kept");
  EXPECT_EQ(ReadFile("drive/sub/image.bak"), "kept");
  EXPECT_EQ(ReadFile("drive/sub/deep/Image.Bak"), "kept");
  for (const char* path : {"D:\\IMAGE.BAK.bak", "D:\\MYIMAGE.BAK", "D:\\image.ba"}) {
    EXPECT_EQ(Delete(path), Codes{}) << path;
  }
}

// "*" and "?" are bytes of a host name: a name holding them stands for the one file spelled
// so, never for the files it would match as a pattern.
TEST_F(DeletionTest, WildcardsNeverWorkAsAPattern) {
  for (const char* name : {"alpha.bak", "beta.bak", "report.BAK", "ab.bak", "a.bak", "*.Bak",
                           "*.bak", "A?.BAK", "x.tar.bak"}) {
    MakeFile(std::string("drive/") + name);
  }
  MakeFile("drive/m.bak", "ro", /*readOnly=*/true);
  struct Case {
    const char* path;
    Codes codes;
    const char* gone;  // the one file the path stood for, or nullptr
  };
  const Case cases[] = {
      {"D:\\*.BAK", {FILE_NOT_FOUND}, nullptr},  // a listed name by its exact bytes
      {"D:\\*.Bak", {}, "*.Bak"},
      {"D:\\*.bak", {}, "*.bak"},
      {"D:\\*.bak", {FILE_NOT_FOUND}, nullptr},
      {"D:\\a?.bak", {FILE_NOT_FOUND}, nullptr},
      {"D:\\A?.BAK", {}, "A?.BAK"},
      {"D:\\?.bak", {FILE_NOT_FOUND}, nullptr},
      {"D:\\*.*", {FILE_NOT_FOUND}, nullptr},
      {"D:\\*", {FILE_NOT_FOUND}, nullptr},
      {"D:\\m*.bak", {FILE_NOT_FOUND}, nullptr},
  };
  std::vector<std::string> left = {"alpha.bak", "beta.bak",  "report.BAK", "ab.bak",
                                   "a.bak",     "x.tar.bak", "m.bak"};
  for (const Case& test : cases) {
    EXPECT_EQ(Delete(test.path), test.codes) << test.path;
    if (test.gone != nullptr) {
      EXPECT_FALSE(Exists(std::string("drive/") + test.gone)) << test.path;
    }
    for (const std::string& kept : left)
      EXPECT_TRUE(Exists("drive/" + kept)) << test.path << ": " << kept;
  }
}

// A path is as long as the host allows: past PATH_MAX it is resolved in pieces, each beneath
// the one before, with the same rules (exact bytes, no link, no other mount).
TEST_F(DeletionTest, PathPastPathMax) {
  std::vector<std::string> parts;
  std::string dosPath = "D:";
  for (char tag = 'a'; tag <= 'z'; ++tag) {  // 26 directories of 200 bytes
    parts.push_back(std::string(199, 'd') + tag);
    dosPath += "\\" + parts.back();
  }
  const int deepest = OpenLongDirectory("drive", parts);
  ASSERT_GE(deepest, 0);
  for (const char* name : {"Deep.bak", "other.bak"}) {
    const int fd = openat(deepest, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  const int ro = openat(deepest, "ro.bak", O_CREAT | O_WRONLY | O_CLOEXEC, 0444);
  ASSERT_GE(ro, 0);
  close(ro);
  ASSERT_EQ(symlinkat(".", deepest, "up"), 0);
  ASSERT_GT(dosPath.size(), 5000U);
  std::string upper = dosPath;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  EXPECT_EQ(Delete(Text(dosPath + "\\Deep.bak")), Codes{});
  EXPECT_EQ(Delete(Text(upper + "\\other.bak")), Codes{PATH_NOT_FOUND});  // exact, part by part
  EXPECT_EQ(Delete(Text(dosPath + "\\other.bak")), Codes{});
  EXPECT_EQ(Delete(Text(dosPath + "\\ro.bak")), Codes{PATH_FILE_ACCESS_ERROR});
  EXPECT_EQ(Delete(Text(dosPath + "\\up\\ro.bak")), Codes{PATH_NOT_FOUND});  // no link on the way
  EXPECT_EQ(Delete(Text(dosPath + "\\Deep.bak")), Codes{FILE_NOT_FOUND});
  struct stat status {};
  EXPECT_NE(fstatat(deepest, "Deep.bak", &status, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_NE(fstatat(deepest, "other.bak", &status, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_EQ(fstatat(deepest, "ro.bak", &status, AT_SYMLINK_NOFOLLOW), 0);
  close(deepest);
}

TEST_F(DeletionTest, NothingMatches) {
  MakeDirectory("drive/dir.bak");
  MakeFile("drive/.hidden.bak");
  ASSERT_EQ(mkfifo(Path("drive/fifo.bak").c_str(), 0666), 0);
  for (const char* path : {"D:\\missing.bak", "D:\\dir.bak", "D:\\.hidden.bak", "D:\\fifo.bak",
                           "D:\\DIR.BAK", "D:\\*.none", "D:\\.", "D:\\.."}) {
    EXPECT_EQ(Delete(path), Codes{FILE_NOT_FOUND}) << path;
  }
  EXPECT_TRUE(Exists("drive/dir.bak"));
  EXPECT_TRUE(Exists("drive/.hidden.bak"));
  EXPECT_TRUE(Exists("drive/fifo.bak"));
}

TEST_F(DeletionTest, BadNamesAndMissingDirectories) {
  MakeFile("drive/file");
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"", BAD_FILE_NAME},
      {"D:\\*\\x.bak", BAD_FILE_NAME},
      {"D:\\a?\\x.bak", BAD_FILE_NAME},
      {"D:\\x\".bak", BAD_FILE_NAME},
      {"D:\\x\r.bak", BAD_FILE_NAME},
      {"D:\\", BAD_FILE_NAME},
      {"D:", BAD_FILE_NAME},
      {"D:\\nodir\\x.bak", PATH_NOT_FOUND},
      {"D:\\file\\x.bak", PATH_NOT_FOUND},
      {"Q:\\x.bak", PATH_NOT_FOUND},
      {"Q:x.bak", DEVICE_UNAVAILABLE},
      {"D:\\" + std::string(300, 'n') + ".bak", BAD_FILE_NAME},
  };
  for (const Case& test : cases) EXPECT_EQ(Delete(Text(test.path)), Codes{test.code}) << test.path;
  EXPECT_TRUE(Exists("drive/file"));
}

// Host names may hold "*" and "?": the listing gives them back as they are, and such a name
// means that one file, not every name it would match.
TEST_F(DeletionTest, WildcardBytesOfARealName) {
  MakeFile("drive/a?.bak");
  MakeFile("drive/ab.bak");
  MakeFile("drive/*.bak");
  EXPECT_EQ(Delete("D:\\a?.bak"), Codes{});
  EXPECT_FALSE(Exists("drive/a?.bak"));
  EXPECT_TRUE(Exists("drive/ab.bak"));
  EXPECT_EQ(Delete("D:\\*.bak"), Codes{});
  EXPECT_FALSE(Exists("drive/*.bak"));
  EXPECT_TRUE(Exists("drive/ab.bak"));
}

TEST_F(DeletionTest, FileOpenOnAChannel) {
  MakeFile("tirloska.log", "old");
  MakeFile("tirloska.dat", "C:\\X.BAK\r\n");
  MakeFile("drive/other.bak");
  OpenForAppend("tirloska.log", 1);
  OpenForReading("tirloska.dat", 2);
  // A second name for the open log, made once it was open (a file with two names is not
  // opened as the log).
  ASSERT_EQ(link(Path("tirloska.log").c_str(), Path("drive/log.bak").c_str()), 0);
  EXPECT_EQ(Delete("tirloska.log"), Codes{FILE_ALREADY_OPEN});
  EXPECT_EQ(Delete("TIRLOSKA.DAT"), Codes{FILE_ALREADY_OPEN});
  EXPECT_EQ(Delete("D:\\log.bak"), Codes{FILE_ALREADY_OPEN});  // the same file, linked
  EXPECT_EQ(Delete("D:\\*.bak"), Codes{FILE_NOT_FOUND});       // one name, never a pattern
  EXPECT_TRUE(Exists("tirloska.log"));
  EXPECT_TRUE(Exists("tirloska.dat"));
  EXPECT_TRUE(Exists("drive/log.bak"));
  EXPECT_TRUE(Exists("drive/other.bak"));
  CloseAll();
  EXPECT_EQ(Delete("tirloska.dat"), Codes{});
  EXPECT_FALSE(Exists("tirloska.dat"));
}

// What the program wrote is on disk before a file goes: the log shows the path first.
TEST_F(DeletionTest, LogIsWrittenOutBeforeAnyDeletion) {
  MakeFile("drive/a.bak");
  OpenForAppend("tirloska.log", 1);
  WriteText(1, "D:\\a.bak...............");
  const auto logSoFar = [this] { return ReadFile("tirloska.log"); };
  EXPECT_EQ(logSoFar(), "");
  EXPECT_EQ(Delete("D:\\a.bak"), Codes{});
  EXPECT_EQ(logSoFar(), "D:\\a.bak...............");
  WriteLine(1, "Deleted");
  EXPECT_EQ(Delete("D:\\missing.bak"), Codes{FILE_NOT_FOUND});
  EXPECT_EQ(logSoFar(), "D:\\a.bak...............Deleted\r\n");
  CloseAll();
  EXPECT_EQ(ReadFile("tirloska.log"), "D:\\a.bak...............Deleted\r\n");
}

// When the log cannot be written out, nothing is deleted.
TEST_F(DeletionTest, FailedWriteOutDeletesNothing) {
  MakeFile("drive/a.bak");
  Mounts small;
  if (!FullDrive(small, 'E', "full")) GTEST_SKIP() << "cannot mount a tmpfs here";
  OpenForAppend("E:\\full.log", 1);
  WriteText(1, "D:\\a.bak...............");
  EXPECT_EQ(Delete("D:\\a.bak"), Codes{DISK_FULL});
  EXPECT_TRUE(Exists("drive/a.bak"));
  EXPECT_EQ(Delete("D:\\a.bak"), Codes{});  // the failed channel is closed
  EXPECT_FALSE(Exists("drive/a.bak"));
}

TEST_F(DeletionTest, ReadOnlyFileSystem) {
  MakeDirectory("source");
  MakeFile("source/a.bak");
  Mounts readOnly;
  if (!readOnly.ReadOnlyBind(Path("source"), Path("ro"))) GTEST_SKIP() << "cannot bind-mount";
  SetDrive('R', "ro");
  EXPECT_EQ(Delete("R:\\a.bak"), Codes{PERMISSION_DENIED});
  EXPECT_EQ(Delete("R:\\A.BAK"), Codes{FILE_NOT_FOUND});  // not there at that spelling
  EXPECT_TRUE(Exists("source/a.bak"));
}

// On a drive ".." stops at the root, as on DOS; a relative name's ".." never climbs above
// the current directory: such a path is not there.
TEST_F(DeletionTest, RelativeNamesNeverClimbAboveTheCurrentDirectory) {
  MakeDirectory("cwd/sub");
  MakeDirectory("etc");
  MakeFile("x.bak");
  MakeFile("etc/x.bak");
  MakeFile("cwd/y.bak");
  MakeFile("cwd/z.bak");
  ASSERT_EQ(chdir(Path("cwd").c_str()), 0);
  for (const char* path : {"..\\x.bak", "..\\..\\etc\\x.bak", "..\\etc\\x.bak",
                           "sub\\..\\..\\x.bak", ".\\..\\*.bak", "\\..\\x.bak"}) {
    EXPECT_EQ(Delete(path), Codes{PATH_NOT_FOUND}) << path;
  }
  OpenForReading("..\\x.bak", 1);
  EXPECT_EQ(TakeCodes(), Codes{PATH_NOT_FOUND});
  EXPECT_EQ(Delete("sub\\..\\y.bak"), Codes{});  // back down into the current directory
  EXPECT_EQ(Delete(".\\z.bak"), Codes{});
  EXPECT_TRUE(Exists("x.bak"));
  EXPECT_TRUE(Exists("etc/x.bak"));
  EXPECT_FALSE(Exists("cwd/y.bak"));
  EXPECT_FALSE(Exists("cwd/z.bak"));
}

TEST_F(DeletionTest, RelativeNamesFollowTheCurrentDirectory) {
  MakeDirectory("one");
  MakeDirectory("two");
  MakeFile("one/x.dat");
  MakeFile("two/x.dat");
  ASSERT_EQ(chdir(Path("one").c_str()), 0);
  EXPECT_EQ(Delete("x.dat"), Codes{});
  ASSERT_EQ(chdir(Path("two").c_str()), 0);
  EXPECT_EQ(Delete("X.DAT"), Codes{});
  EXPECT_FALSE(Exists("one/x.dat"));
  EXPECT_FALSE(Exists("two/x.dat"));
}
}  // namespace
