// Trees at the edges of what the host allows: few descriptors, paths past PATH_MAX, names
// holding every byte. The run deletes exactly what its log calls deleted, and every other
// file is still there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/program/other_users.h"
#include "tests/program/program_run.h"

namespace fs = std::filesystem;

namespace {
const std::string DOTS = "...............";
const std::string DELETED = DOTS + "Deleted\r\n";

class HostLimitsTest : public ::testing::Test {
 protected:
  static std::set<std::string> FilesOn(const std::string& top) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (!entry.is_directory()) files.insert(entry.path().string());
    }
    return files;
  }

  ProgramFixture fixture;
};

// Under `ulimit -n 16` the run closes what it holds earlier rather than fail, and the
// channels and the interpreter's start still work: over a 30-level tree it deletes, keeps
// and logs exactly what it does without the limit, with a listing given as it is or one
// that doscmd writes, walking the tree under the same limit.
TEST_F(HostLimitsTest, SmallDescriptorLimit) {
  // Each level holds two files to delete, a read-only one and one that is no *.bak file;
  // doscmd lists a directory's files before the levels below it, as the listing given.
  std::string listing;
  std::vector<std::pair<std::string, std::string>> levels;  // host and DOS paths
  std::vector<std::string> files;
  std::string directory;
  std::string dosDirectory = "C:";
  for (int level = 1; level <= 30; ++level) {
    // Appended in two steps: GCC 12 warns falsely (-Wrestrict) on "x" + std::string&&.
    directory += level == 1 ? "L" : "/L";
    directory += std::to_string(level);
    dosDirectory += "\\L" + std::to_string(level);
    levels.emplace_back(directory, dosDirectory);
    for (const char* name : {"a.bak", "b.bak", "r.bak"}) {
      files.push_back(directory + "/" + name);
      listing += dosDirectory + "\\" + name + "\r\n";
    }
    files.push_back(directory + "/keep.txt");
  }
  // r.bak, read-only, and keep.txt, never listed, stay.
  const auto stays = [](const std::string& file) {
    return file.ends_with("/r.bak") || file.ends_with("/keep.txt");
  };
  struct Case {
    const char* what;
    bool givenListing;  // the listing above from a stand-in interpreter; else doscmd's own
  };
  const Case cases[] = {{"a listing given", true}, {"the listing of doscmd", false}};
  for (const Case& test : cases) {
    std::map<rlim_t, std::string> logs;
    for (const rlim_t limit : {rlim_t{0}, rlim_t{16}}) {
      SCOPED_TRACE(std::string(test.what) + ", descriptor limit " + std::to_string(limit));
      ProgramFixture run;
      for (const std::string& file : files) run.MakeFile(file, "x", file.ends_with("/r.bak"));
      Launch launch{TIRLOSKA_BINARY, {"c"}, run.work(), {{"DOS_DRIVE_C", run.drive()}}, {}, {}, {}};
      if (test.givenListing) launch.env["COMSPEC"] = run.FakeInterpreter(listing);
      if (limit != 0) launch.files = limit;
      // The log follows the listing: the one given, or doscmd's, each level's files in their
      // inode order.
      std::string logBody;
      for (const auto& [host, dos] : levels) {
        std::vector<std::string> names = {"a.bak", "b.bak", "r.bak"};
        if (!test.givenListing) names = InListingOrder(run.drive() + "/" + host, names);
        for (const std::string& name : names) {
          logBody += dos + "\\" + name + DOTS +
                     (name[0] == 'r' ? " SYSTEM FILE, Not Deleted!\r\n" : "Deleted\r\n");
        }
      }
      const ProgramResult result = RunProgram(launch);
      EXPECT_EQ(result.exitStatus, 0) << result.output;
      EXPECT_NE(result.output.find("90 Files Processed"), std::string::npos)
          << result.output << result.errors;
      logs[limit] = run.Log();
      EXPECT_EQ(run.Log(), PassHeader() + logBody + PassTrailer()) << result.errors;
      for (const std::string& file : files) EXPECT_EQ(run.DriveHas(file), stays(file)) << file;
    }
    // The same log with the limit as without; doscmd's on two trees, whose inodes may
    // order a level's files otherwise, holds the same lines.
    const auto lines = [&](const std::string& log) {
      std::vector<std::string> split;
      for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = std::min(log.find("\r\n", at), log.size());
        split.push_back(log.substr(at, end - at));
        at = end + 2;
      }
      if (!test.givenListing) std::sort(split.begin(), split.end());
      return split;
    };
    EXPECT_EQ(lines(logs[0]), lines(logs[16])) << test.what;
  }
}

// A path of 5,000 bytes, past PATH_MAX: listed, logged and deleted like any other.
TEST_F(HostLimitsTest, PathPastPathMax) {
  std::string dosPath = "C:";
  int deepest = ::open(fixture.drive().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (char tag = 'a'; tag <= 'y'; ++tag) {  // 25 directories of 200 bytes
    const std::string part = std::string(199, 'p') + tag;
    ASSERT_EQ(::mkdirat(deepest, part.c_str(), 0755), 0);
    const int next = ::openat(deepest, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(deepest);
    deepest = next;
    ASSERT_GE(deepest, 0);
    dosPath += "\\" + part;
  }
  for (const char* name : {"deep.bak", "kept.txt"}) {
    const int file = ::openat(deepest, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
  }
  fixture.MakeFile("top.bak");
  dosPath += "\\deep.bak";
  ASSERT_GT(dosPath.size(), 5000U);
  const std::string comspec = fixture.FakeInterpreter("C:\\top.bak\r\n" + dosPath + "\r\n");
  const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", comspec}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fixture.Log(),
            PassHeader() + "C:\\top.bak" + DELETED + dosPath + DELETED + PassTrailer());
  struct stat status {};
  EXPECT_NE(::fstatat(deepest, "deep.bak", &status, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_EQ(::fstatat(deepest, "kept.txt", &status, AT_SYMLINK_NOFOLLOW), 0);
  ::close(deepest);
}

TEST_F(HostLimitsTest, PathOfFourThousandBytes) {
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
  EXPECT_EQ(fixture.Log(),
            PassHeader() + "C:\\top.bak" + DELETED + dosPath + DELETED + PassTrailer());
  EXPECT_FALSE(fixture.DriveHas(relative));
}

// Every byte the host allows in a name. Whatever the listing makes of them, the run deletes
// exactly what its log calls deleted, and the files the program can name are deleted.
TEST_F(HostLimitsTest, NamesHoldingEveryByte) {
  std::set<std::string> plain;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == '/') continue;
    const std::string name = std::string("n") + static_cast<char>(byte) + "x.bak";
    fixture.MakeFile(name);
    const bool controlOrSpecial =
        byte < 32 || byte == 127 || byte == '"' || byte == '\\' || byte == '*' || byte == '?';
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
  for (std::size_t end; (end = log.find(DELETED, at)) != std::string::npos;
       at = end + DELETED.size()) {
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
