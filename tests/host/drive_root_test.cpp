// A drive's root: its path followed once, a link there included; whether the path still
// leads to it; and the directories beneath it, never through a link nor onto another mount.

#include "platform/host/drive_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/mounts.h"
#include "tests/support/tree_fixture.h"

namespace {

namespace fs = std::filesystem;

// The identity of the directory at `path` as it stands now.
host::DirectoryIdentity IdentityAt(const std::string& path) {
  const host::Fd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(fd.Valid()) << path;
  const host::Result<host::DirectoryIdentity> identity = host::IdentityOf(fd.Get());
  EXPECT_TRUE(identity.Ok()) << path;
  return identity.Value();
}

// The identity of the directory that `names` lead to beneath `root`.
host::Result<host::DirectoryIdentity> Beneath(const host::DriveRoot& root,
                                              const std::vector<std::string>& names) {
  std::string hostPath;
  const host::Fd fd(root.OpenDirectory(names, O_PATH, hostPath));
  if (!fd.Valid()) return host::Error("open", ENOENT);
  return host::IdentityOf(fd.Get());
}

// The drive is "drive", reached through the link "root": after each change to the path the
// root is still the directory opened, and the path leads there or not.
TEST(DriveRoot, ItsPathIsFollowedOnceAndCheckedAgainOnRequest) {
  struct Case {
    const char* change;
    std::function<void(const TreeFixture&)> make;
    bool stillAt;
  };
  const Case cases[] = {
      {"nothing changed", [](const TreeFixture&) {}, true},
      {"the link turned to another directory",
       [](const TreeFixture& tree) {
         fs::remove(tree.Path("root"));
         tree.Link("root", "other");
       },
       false},
      {"the directory moved and another made in its place",
       [](const TreeFixture& tree) {
         fs::rename(tree.Path("drive"), tree.Path("moved"));
         tree.Directory("drive/sub");
       },
       false},
      {"the directory moved, the link left dangling",
       [](const TreeFixture& tree) { fs::rename(tree.Path("drive"), tree.Path("moved")); }, false},
      {"the link replaced by the directory itself",
       [](const TreeFixture& tree) {
         fs::remove(tree.Path("root"));
         fs::rename(tree.Path("drive"), tree.Path("root"));
       },
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.change);
    TreeFixture tree;
    tree.Directory("drive/sub");
    tree.Directory("other/sub");
    tree.Link("root", "drive");
    const host::DirectoryIdentity drive = IdentityAt(tree.Path("drive"));
    const host::DirectoryIdentity sub = IdentityAt(tree.Path("drive/sub"));
    host::DriveRoot root;
    ASSERT_TRUE(root.Open(tree.Path("root"), O_PATH).Ok());
    EXPECT_TRUE(host::SameDirectory(root.Identity(), drive));
    test.make(tree);
    EXPECT_EQ(root.StillAt(tree.Path("root")), test.stillAt);
    // Whatever became of the path, the drive is the directory that was opened.
    const host::Result<host::DirectoryIdentity> below = Beneath(root, {"sub"});
    ASSERT_TRUE(below.Ok());
    EXPECT_TRUE(host::SameDirectory(below.Value(), sub));
  }
  EXPECT_FALSE(host::DriveRoot().StillAt("/"));  // never opened
}

TEST(DriveRoot, OpensDirectoriesBeneathItAsDosNamesThem) {
  TreeFixture tree;
  tree.Directory("Sub/Deep");
  tree.File("file");
  tree.Link("link", "Sub");
  tree.Link("Sub/up", "..");
  host::DriveRoot root;
  ASSERT_TRUE(root.Open(tree.root(), O_RDONLY).Ok());
  struct Case {
    std::vector<std::string> names;
    host::Spelling spelling;
    int error;             // 0: opened
    std::string hostPath;  // where opened
  };
  const Case cases[] = {
      {{}, host::Spelling::ANY_CASE, 0, ""},
      {{"sub", "DEEP"}, host::Spelling::ANY_CASE, 0, "Sub/Deep"},
      {{"sub"}, host::Spelling::EXACT, ENOENT, ""},
      {{"link"}, host::Spelling::ANY_CASE, ELOOP, ""},
      {{"Sub", "up"}, host::Spelling::ANY_CASE, ELOOP, ""},
      {{"file"}, host::Spelling::ANY_CASE, ENOTDIR, ""},
      {{"none", "Deep"}, host::Spelling::ANY_CASE, ENOENT, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.names.empty() ? std::string("(the root)") : test.names.back());
    std::string hostPath;
    const host::Result<int> opened =
        root.OpenDirectory(test.names, O_RDONLY, hostPath, test.spelling);
    const host::Fd fd(opened);
    EXPECT_EQ(opened.Ok() ? 0 : opened.Error().Number(), test.error);
    EXPECT_EQ(hostPath, test.hostPath);
  }
  host::DriveRoot none;
  EXPECT_TRUE(none.Open(tree.Path("none"), O_PATH).FailedWith(ENOENT));
  EXPECT_TRUE(none.Open(tree.Path("file"), O_PATH).FailedWith(ENOTDIR));
  EXPECT_FALSE(none.IsOpen());
}

// A mount is never part of the drive: one over the root's path makes it lead elsewhere (the
// same directory, seen through another mount), one beneath it is not entered.
TEST(DriveRoot, AnotherMountIsNotTheDrive) {
  TreeFixture tree;
  tree.Directory("drive/mnt");
  Mounts mounts;
  host::DriveRoot root;
  ASSERT_TRUE(root.Open(tree.Path("drive"), O_PATH).Ok());
  // The tmpfs first, on the root's own mount; then the bind over the root's path, which
  // takes no mount below it along.
  if (!mounts.Tmpfs(tree.Path("drive/mnt"), "64k") ||
      !mounts.Bind(tree.Path("drive"), tree.Path("drive"))) {
    GTEST_SKIP() << "cannot mount here (mount(2) refused)";
  }
  EXPECT_FALSE(root.StillAt(tree.Path("drive")));
  std::string hostPath;
  const host::Result<int> opened = root.OpenDirectory({"mnt"}, O_PATH, hostPath);
  const host::Fd fd(opened);
  EXPECT_TRUE(opened.FailedWith(EXDEV));
}

}  // namespace
