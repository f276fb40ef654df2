// A tree that changes under the program, and trees at the edges of what the host allows:
// whatever happens, nothing outside the listing is deleted, every file the log calls
// "Deleted" is gone and every other file is still there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/program_run.h"

namespace fs = std::filesystem;

namespace {
const std::string SHUTDOWN = "unknown error, shutting down";
const std::string DOTS = "...............";
const std::string DELETED = DOTS + "Deleted\r\n";

class TreeChangeTest : public ::testing::Test {
 protected:
  std::set<std::string> FilesOn(const std::string& top) const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (!entry.is_directory()) files.insert(entry.path().string());
    }
    return files;
  }

  ProgramFixture fixture;
};

// A listed path that no longer leads to a deletable file of the drive by the time its turn
// comes. A file that is gone, or a path that leaves the drive, ends the run through the trap
// at that path; a refused file is logged and the pass goes on.
TEST_F(TreeChangeTest, ListedPathChangedOrOutOfReach) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // on the drive; a trailing "!" makes it read-only
    std::string listing;
    std::string change;               // shell commands after the listing ({d}: the drive)
    std::string logBody;              // what the pass logs after its header
    bool completes;                   // the trailer follows; else the run shuts down there
    std::vector<std::string> kept;    // relative to the fixture's root
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {"a listed file that was never there",
       {"here.bak", "later.bak"},
       "C:\\here.bak\r\nC:\\gone.bak\r\nC:\\later.bak\r\n",
       "",
       "C:\\here.bak" + DELETED + "C:\\gone.bak" + DOTS,
       false,
       {"drive/later.bak"},
       {"drive/here.bak"}},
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
      {"a file made read-only before its turn",
       {"a.bak", "b.bak"},
       "C:\\a.bak\r\nC:\\b.bak\r\n",
       "chmod 444 '{d}/a.bak'",
       "C:\\a.bak" + DOTS + " SYSTEM FILE, Not Deleted!\r\nC:\\b.bak" + DELETED,
       true,
       {"drive/a.bak"},
       {"drive/b.bak"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ProgramFixture run;
    for (std::string file : test.files) {
      const bool readOnly = !file.empty() && file.back() == '!';
      if (readOnly) file.pop_back();
      run.MakeFile(file, "x", readOnly);
    }
    std::string change = test.change;
    for (std::size_t at; (at = change.find("{d}")) != std::string::npos;) {
      change.replace(at, 3, run.drive());
    }
    const std::string comspec = run.FakeInterpreter(test.listing);
    std::ofstream(comspec, std::ios::app) << change << "\n";
    const ProgramResult result = run.Run({"c"}, "", {{"COMSPEC", comspec}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(run.Log(), PassHeader() + test.logBody + (test.completes ? PassTrailer() : ""));
    EXPECT_EQ(result.output.find(SHUTDOWN) != std::string::npos, !test.completes)
        << result.output;
    EXPECT_EQ(result.output.find("in line 0 of module"), std::string::npos) << result.output;
    EXPECT_FALSE(run.WorkHas("tirloska.dat"));
    for (const std::string& kept : test.kept) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(run.root() + "/" + kept))) << kept;
    }
    for (const std::string& gone : test.gone) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(run.root() + "/" + gone))) << gone;
    }
    if (std::string(test.what) == "a listed file that was never there") {
      // The path that stops the run is on the progress row when the message comes.
      EXPECT_NE(result.output.find("  processing.............. C:\\gone.bak" + SHUTDOWN),
                std::string::npos)
          << result.output;
      EXPECT_EQ(result.output.find("TIRLOSKA.LOG in"), std::string::npos);  // no closing notice
    }
  }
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
  EXPECT_EQ(fixture.Log(), PassHeader() + "C:\\top.bak" + DELETED + dosPath + DELETED +
                               PassTrailer());
  EXPECT_FALSE(fixture.DriveHas(relative));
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
  for (std::size_t end; (end = log.find(DELETED, at)) != std::string::npos; at = end + DELETED.size()) {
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
