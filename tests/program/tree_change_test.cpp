// A tree that changes under the program, and trees at the edges of what the host allows:
// whatever happens, nothing outside the listing is deleted, every file the log calls
// "Deleted" is gone and every other file is still there.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/program/program_run.h"

namespace fs = std::filesystem;

namespace {

class TreeChangeTest : public ::testing::Test {
 protected:
  // A command interpreter that lists `listing`, then runs `change` (shell commands, in the
  // working directory) before the program reads the listing.
  std::string ChangingInterpreter(const std::string& listing, const std::string& change) {
    const std::string script = fixture.FakeInterpreter(listing);
    std::ofstream(script, std::ios::app) << change << "\n";
    return script;
  }

  std::set<std::string> FilesOn(const std::string& top) const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (!entry.is_directory()) files.insert(entry.path().string());
    }
    return files;
  }

  ProgramFixture fixture;
};

TEST_F(TreeChangeTest, DirectorySwappedForALinkOutOfTheDrive) {
  const std::string outside = fixture.root() + "/outside";
  fs::create_directories(outside);
  std::ofstream(outside + "/a.bak") << "not on the drive";
  fixture.MakeFile("sub/a.bak");
  const std::string comspec = ChangingInterpreter(
      "C:\\sub\\a.bak\r\n", "mv '" + fixture.drive() + "/sub' '" + fixture.drive() +
                                "/sub.old' && ln -s '" + outside + "' '" + fixture.drive() + "/sub'");
  const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", comspec}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(fs::exists(outside + "/a.bak"));
  EXPECT_TRUE(fixture.DriveHas("sub.old/a.bak"));
  // The path no longer leads to a file on the drive: the run stops at it.
  EXPECT_EQ(fixture.Log(), PassHeader() + "C:\\sub\\a.bak...............");
  EXPECT_NE(result.output.find("unknown error, shutting down"), std::string::npos);
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
}

TEST_F(TreeChangeTest, FileMadeReadOnlyBeforeItsTurnStays) {
  fixture.MakeFile("a.bak");
  fixture.MakeFile("b.bak");
  const std::string comspec =
      ChangingInterpreter("C:\\a.bak\r\nC:\\b.bak\r\n", "chmod 444 '" + fixture.drive() + "/a.bak'");
  const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", comspec}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(), PassHeader() + "C:\\a.bak............... SYSTEM FILE, Not Deleted!\r\n" +
                               "C:\\b.bak...............Deleted\r\n" + PassTrailer());
  EXPECT_TRUE(fixture.DriveHas("a.bak"));
  EXPECT_FALSE(fixture.DriveHas("b.bak"));
}

TEST_F(TreeChangeTest, FileRemovedBeforeItsTurnStopsTheRunThere) {
  fixture.MakeFile("a.bak");
  fixture.MakeFile("b.bak");
  fixture.MakeFile("c.bak");
  const std::string comspec = ChangingInterpreter("C:\\a.bak\r\nC:\\b.bak\r\nC:\\c.bak\r\n",
                                                  "rm '" + fixture.drive() + "/b.bak'");
  const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", comspec}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(),
            PassHeader() + "C:\\a.bak...............Deleted\r\n" + "C:\\b.bak...............");
  EXPECT_FALSE(fixture.DriveHas("a.bak"));
  EXPECT_TRUE(fixture.DriveHas("c.bak"));
}

TEST_F(TreeChangeTest, PathOfFourThousandBytes) {
  std::string relative;
  while (relative.size() < 3900) relative += std::string(190, 'd') + "/";
  relative += "Deep File.bak";
  fixture.MakeFile(relative);
  fixture.MakeFile("top.bak");
  const ProgramResult result = fixture.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);
  std::string dosPath = "C:\\" + relative;
  for (char& c : dosPath) {
    if (c == '/') c = '\\';
  }
  EXPECT_GT(dosPath.size(), 4000U);
  EXPECT_EQ(fixture.Log(), PassHeader() + "C:\\top.bak...............Deleted\r\n" + dosPath +
                               "...............Deleted\r\n" + PassTrailer());
  EXPECT_FALSE(fixture.DriveHas(relative));
}

// A tmpfs over a directory while it lives, where the machine lets us mount: making a million
// files there takes a third of the time it takes on disk.
class ScratchMount {
 public:
  explicit ScratchMount(const std::string& path) : path_(path) {
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=2g") == 0;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(TreeChangeTest, DirectoryOfAMillionEntries) {
  const ScratchMount scratch(fixture.drive());
  const std::string big = fixture.drive() + "/big";
  fs::create_directory(big);
  for (int i = 0; i < 1000000; ++i) {
    const std::string name = big + "/f" + std::to_string(i) + (i % 100000 == 7 ? ".BAK" : ".txt");
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const ProgramResult result = fixture.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);
  // Ten matches, in byte order of their names.
  std::string expected = PassHeader();
  std::set<std::string> names;
  for (int i = 7; i < 1000000; i += 100000) names.insert(std::string("f").append(std::to_string(i)).append(".BAK"));
  for (const std::string& name : names) expected += "C:\\big\\" + name + "...............Deleted\r\n";
  expected += PassTrailer();
  EXPECT_EQ(fixture.Log(), expected);
  for (const std::string& name : names) EXPECT_FALSE(fs::exists(big + "/" + name));
  EXPECT_TRUE(fs::exists(big + "/f8.txt"));
  EXPECT_TRUE(fs::exists(big + "/f999999.txt"));
}

// Every byte the host allows in a name. Whatever the listing makes of them, the run deletes
// exactly what its log calls deleted, and the files the program can name are deleted.
TEST_F(TreeChangeTest, NamesHoldingEveryByte) {
  std::set<std::string> plain;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == '/') continue;
    const std::string name = std::string("n") + static_cast<char>(byte) + "x.bak";
    fixture.MakeFile(name);
    const bool controlOrSpecial = byte < 32 || byte == 127 || byte == '"' || byte == '\\' ||
                                  byte == '*' || byte == '?';
    if (!controlOrSpecial) plain.insert(name);
  }
  fixture.MakeFile("zz.bak");
  const std::set<std::string> before = FilesOn(fixture.drive());
  const ProgramResult result = fixture.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);

  // Take the log apart: each line is a path, 15 full stops and "Deleted".
  const std::string log = fixture.Log();
  ASSERT_EQ(log.rfind(PassHeader(), 0), 0U);
  std::set<std::string> deleted;
  std::size_t at = PassHeader().size();
  const std::string status = "...............Deleted\r\n";
  for (std::size_t end; (end = log.find(status, at)) != std::string::npos; at = end + status.size()) {
    std::string path = log.substr(at, end - at);
    ASSERT_EQ(path.rfind("C:\\", 0), 0U) << path;
    deleted.insert(fixture.drive() + "/" + path.substr(3));
  }
  EXPECT_EQ(log.substr(at), PassTrailer()) << "the run did not reach its end";
  const std::set<std::string> after = FilesOn(fixture.drive());
  for (const std::string& file : before) {
    EXPECT_EQ(after.count(file), deleted.count(file) == 0 ? 1U : 0U) << file;
  }
  for (const std::string& name : plain) {
    EXPECT_EQ(deleted.count(fixture.drive() + "/" + name), 1U) << name;
  }
  EXPECT_EQ(deleted.count(fixture.drive() + "/zz.bak"), 1U);
}

}  // namespace
