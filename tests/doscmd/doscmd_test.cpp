// doscmd as the program meets it: the real binary, started as "doscmd /C TEXT" in a working
// directory, with DOS_DRIVE_* naming drives that are real directory trees.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tree_fixture.h"

namespace {

constexpr int NOBODY = 65534;

// doscmd /C `text` in work/ of `tree`, with drive/ as C: unless `env` names the drives.
RunResult DirIn(const TreeFixture& tree, const std::string& text,
                std::map<std::string, std::string> env = {}, int userId = -1) {
  if (env.empty()) env["DOS_DRIVE_C"] = tree.Path("drive");
  return RunProgram(DOSCMD_BINARY, {"/C", text}, {tree.Path("work"), env, userId});
}

class Doscmd : public ::testing::Test {
 protected:
  Doscmd() {
    tree.Directory("drive");
    tree.Directory("work");
  }

  RunResult Dir(const std::string& text, std::map<std::string, std::string> env = {},
                int userId = -1) const {
    return DirIn(tree, text, std::move(env), userId);
  }
  std::string Listing() const { return tree.Read("work/tirloska.dat"); }

  TreeFixture tree;
  Mounts mounts;  // after the tree: undone before it is removed
};

constexpr const char* PROGRAM_COMMAND = "dir C:\\*.bak /b /s >tirloska.dat";

// The listing of these lines of drive/ (C:) in the order doscmd lists them, each ended by
// CR LF: worked out from the tree's inode numbers, which the host gives.
std::string InOrder(const TreeFixture& tree, std::vector<std::string> lines) {
  std::string listing;
  for (const std::string& line : DrivePathsInListingOrder(tree.Path("drive"), std::move(lines))) {
    listing += line + "\r\n";
  }
  return listing;
}

// One listing doscmd makes on a tree of its own: what the tree holds, the command, and the
// listing it leaves with exit status 0 and nothing on standard error.
struct ListingCase {
  const char* name;                                        // the test's
  std::vector<std::string> files;                          // empty files under the tree
  std::vector<std::pair<std::string, std::string>> links;  // link, target
  std::vector<std::string> fifos;
  std::vector<std::string> directories;
  const char* oldListing;  // what work/tirloska.dat holds before; nullptr: no such file
  std::vector<std::string> arguments;
  // The drives and the home, each a directory of the tree; none: drive/ is C:.
  std::map<std::string, std::string> env;
  const char* listedTo;  // the file of the listing under the tree; "": standard output
  // Its lines without their CR LF, written in the walk's order (after what an appending
  // redirection found there), which the tree's inode numbers set.
  std::vector<std::string> listing;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

const ListingCase LISTINGS[] = {
    {"ListsEveryMatchingFileOfTheDrive",
     {"drive/b.bak", "drive/A.BAK", "drive/a.Bak", "drive/x.tar.bak", "drive/keep.txt", "drive/bak",
      "drive/.hidden.bak", "drive/.git/objects/o.bak", "drive/sub/z.bak", "drive/sub/Deeper/y.BAK",
      "drive/Sub2/w.bak", "drive/co,ma.bak", "drive/caf\xC3\xA9.bak", "drive/dir,x/in.bak",
      "drive/sp ace/a b.bak"},
     {{"drive/link-dir", "sub"}, {"drive/linked.bak", "keep.txt"}, {"drive/loop/again", ".."}},
     {"drive/f.bak"},
     {},
     nullptr,
     {"/C", PROGRAM_COMMAND},
     {},
     "work/tirloska.dat",
     {"C:\\A.BAK", "C:\\a.Bak", "C:\\b.bak", "C:\\caf\xC3\xA9.bak", "\"C:\\co,ma.bak\"",
      "C:\\linked.bak", "C:\\x.tar.bak", "C:\\Sub2\\w.bak", "\"C:\\dir,x\\in.bak\"",
      "C:\\sp ace\\a b.bak", "C:\\sub\\z.bak", "C:\\sub\\Deeper\\y.BAK"}},
    {"NamesWithWildcardsAreListedAsTheyAre",
     {"drive/star*.bak", "drive/what?.bak", "drive/*.bak", "drive/sub/a,*.bak",
      "drive/sub/b? .ba "},
     {},
     {},
     {},
     nullptr,
     {"/C", "dir C:\\*.ba? /b /s >tirloska.dat"},
     {},
     "work/tirloska.dat",
     {"C:\\*.bak", "C:\\star*.bak", "C:\\what?.bak", "\"C:\\sub\\a,*.bak\"",
      "\"C:\\sub\\b? .ba \""}},
    {"PathEndingInABlankIsQuoted",
     {"drive/tail ", "drive/plain"},
     {},
     {},
     {},
     nullptr,
     {"/C", "dir C:\\*.* /s /b > tirloska.dat"},
     {},
     "work/tirloska.dat",
     {"C:\\plain", "\"C:\\tail \""}},
    {"DriveLettersAndDirectoryNamesIgnoreCase",
     {"drive/Old/Work/a.bak", "drive/Old/Work/Inner/b.bak", "drive/Old/c.bak"},
     {},
     {},
     {},
     nullptr,
     {"/C", "dir d:\\old\\WORK\\*.BAK /b /s >tirloska.dat"},
     {{"DOS_DRIVE_D", "drive"}},
     "work/tirloska.dat",
     {"D:\\Old\\Work\\a.bak", "D:\\Old\\Work\\Inner\\b.bak"}},
    {"DirectoryNamedAloneIsListedWhole",
     {"drive/sub/a.bak", "drive/sub/b.txt", "drive/sub/in/c", "drive/other.txt"},
     {},
     {},
     {},
     nullptr,
     {"/C", "dir C:\\SUB /b /s >tirloska.dat"},
     {},
     "work/tirloska.dat",
     {"C:\\sub\\a.bak", "C:\\sub\\b.txt", "C:\\sub\\in\\c"}},
    // With no DOS_DRIVE_* set at all, C: is the home directory.
    {"DefaultDriveIsTheHomeDirectory",
     {"drive/a.bak", "drive/sub/b.BAK", "drive/c.txt"},
     {},
     {},
     {},
     nullptr,
     {"/C", "dir C:\\*.bak /b /s"},
     {{"HOME", "drive"}},
     "",
     {"C:\\a.bak", "C:\\sub\\b.BAK"}},
    {"DotDotStaysOnTheDrive",
     {"drive/a.bak", "outside.bak"},
     {},
     {},
     {},
     nullptr,
     {"/C", "dir C:\\..\\..\\*.bak /b /s >tirloska.dat"},
     {},
     "work/tirloska.dat",
     {"C:\\a.bak"}},
    {"CommandSplitOverArgumentsAndToStandardOutput",
     {"drive/a.bak", "drive/s/b.bak"},
     {},
     {},
     {},
     nullptr,
     {"/c", "DIR", "/S", "C:\\*.BAK", "/B"},
     {{"DOS_DRIVE_C", "drive"}},
     "",
     {"C:\\a.bak", "C:\\s\\b.bak"}},
    {"AppendingRedirection",
     {"drive/a.bak"},
     {},
     {},
     {},
     "C:\\old.bak\r\n",
     {"/C", "dir C:\\*.bak /b /s >> tirloska.dat"},
     {},
     "work/tirloska.dat",
     {"C:\\a.bak"}},
    {"RedirectionToADrive",
     {"drive/a.bak"},
     {},
     {},
     {"other/Out"},
     nullptr,
     {"/C", "dir C:\\*.bak /b /s >E:\\out\\list.dat"},
     {{"DOS_DRIVE_C", "drive"}, {"DOS_DRIVE_E", "other"}},
     "other/Out/list.dat",
     {"C:\\a.bak"}},
};

class DoscmdListing : public ::testing::TestWithParam<ListingCase> {
 protected:
  TreeFixture tree;
};

TEST_P(DoscmdListing, IsWhatTheCommandAsks) {
  const ListingCase& c = GetParam();
  tree.Directory("drive");
  tree.Directory("work");
  for (const std::string& file : c.files) tree.File(file);
  for (const auto& [link, target] : c.links) tree.Link(link, target);
  for (const std::string& fifo : c.fifos) tree.Fifo(fifo);
  for (const std::string& directory : c.directories) tree.Directory(directory);
  if (c.oldListing != nullptr) tree.File("work/tirloska.dat", c.oldListing);
  std::map<std::string, std::string> env;
  for (const auto& [name, directory] : c.env) env[name] = tree.Path(directory);
  if (env.empty()) env["DOS_DRIVE_C"] = tree.Path("drive");
  const RunResult result = RunProgram(DOSCMD_BINARY, c.arguments, {tree.Path("work"), env, -1});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  const std::string listing =
      std::string(c.oldListing != nullptr ? c.oldListing : "") + InOrder(tree, c.listing);
  if (std::string(c.listedTo).empty()) {
    EXPECT_EQ(result.output, listing);
  } else {
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(tree.Read(c.listedTo), listing);
  }
}

INSTANTIATE_TEST_SUITE_P(Listings, DoscmdListing, ::testing::ValuesIn(LISTINGS),
                         [](const ::testing::TestParamInfo<ListingCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Doscmd, DeepTreeIsListedWhole) {
  // Deeper than the descriptors held open at once: the upper directories are opened again
  // on the way back up.
  constexpr int DEPTH = 300;
  std::string path = "drive";
  std::string dosPath = "C:";
  std::vector<std::string> expected;
  for (int level = 0; level < DEPTH; ++level) {
    const std::string name = std::string("L").append(std::to_string(level));
    path += "/" + name;
    dosPath += "\\" + name;
    tree.File(path + "/a.bak");
    expected.push_back(dosPath + "\\a.bak");
  }
  tree.File("drive/L0/z/last.bak");
  tree.File("drive/zz.bak/first.bak");
  tree.File("drive/zz.bak/sub/second.bak");
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(result.status, 0) << result.errors;
  expected.insert(expected.end(),
                  {"C:\\L0\\z\\last.bak", "C:\\zz.bak\\first.bak", "C:\\zz.bak\\sub\\second.bak"});
  EXPECT_EQ(Listing(), InOrder(tree, expected));
}

TEST_F(Doscmd, BigDirectoryIsListedInInodeOrder) {
  constexpr int ENTRIES = 30000;
  std::vector<std::string> names;
  for (int i = 0; i < ENTRIES; ++i) {
    // Made out of byte order, spread over the alphabet; every tenth made again after the
    // rest, so that its inode is another one than its place among them would give.
    std::string name(1, "qAzb_M"[i % 6]);
    name.append(std::to_string(i * 7919 % ENTRIES)).append(i % 3 == 0 ? ".txt" : ".bak");
    tree.File("drive/big/" + name);
    if (i % 3 != 0) names.push_back(name);
  }
  for (std::size_t i = 0; i < names.size(); i += 10) {
    ASSERT_EQ(::unlink(tree.Path("drive/big/" + names[i]).c_str()), 0);
  }
  for (std::size_t i = 0; i < names.size(); i += 10) tree.File("drive/big/" + names[i]);
  std::vector<std::string> ordered = InListingOrder(tree.Path("drive/big"), names);
  std::string expected;
  for (const std::string& name : ordered) expected += "C:\\big\\" + name + "\r\n";
  std::sort(ordered.begin(), ordered.end());
  std::string inByteOrder;
  for (const std::string& name : ordered) inByteOrder += "C:\\big\\" + name + "\r\n";
  ASSERT_NE(expected, inByteOrder);  // the test tells the two orders apart
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), expected);
}

TEST_F(Doscmd, NamesThatCannotBeOneItemAreLeftOutAndNamed) {
  tree.File("drive/good.bak");
  tree.File("drive/cr\r.bak");
  tree.File("drive/lf\n.bak");
  tree.File("drive/eof\x1A.bak");
  tree.File("drive/tab\there.bak");
  tree.File("drive/esc\x1B.bak");
  tree.File("drive/say\"hi\".bak");
  tree.File("drive/back\\slash.bak");
  tree.File("drive/back\\dir/inside.bak");
  tree.File("drive/odd\rdir/inside.bak");
  tree.File("drive/wild*dir/inside.bak");
  tree.File("drive/odd\rdir/notes.txt");
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(Listing(), "C:\\good.bak\r\n");
  // Each named once, on a line of its own, with the byte that keeps it out and why. A name
  // with a control is shown escaped, as ls -b shows it, its backslashes doubled; so is one
  // with a backslash, which is written \134 so as not to pass for a separator.
  const std::string note = "doscmd: Not listed: ";
  const std::string lineEnd =
      ": its name holds a line end, which would end its line of the listing\n";
  // Named in the walk's order, which the host's inode numbers set: compared as a set.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> split;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      split.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    std::sort(split.begin(), split.end());
    return split;
  };
  EXPECT_EQ(
      lines(result.errors),
      lines(note + R"(C:\\back\134slash.bak)" +
            ": its name holds a backslash, which the listing would read as a separator\n" + note +
            R"(C:\\cr\r.bak)" + lineEnd + note + R"(C:\\eof\032.bak)" +
            ": its name holds 1Ah, which would end the listing\n" + note + R"(C:\\esc\033.bak)" +
            ": its name holds control character 1Bh, and a DOS name holds none\n" + note +
            R"(C:\\lf\n.bak)" + lineEnd + note + "C:\\say\"hi\".bak" +
            ": its name holds a double quote, which a line of the listing cannot keep\n" + note +
            R"(C:\\tab\there.bak)" +
            ": its name holds a tab, and a DOS name holds no control character\n" + note +
            R"(C:\\back\134dir\\inside.bak)" +
            ": a directory on its path holds a backslash, which the listing would read as "
            "a separator\n" +
            note + R"(C:\\odd\rdir\\inside.bak)" +
            ": a directory on its path holds a line end, which would end its line of the "
            "listing\n" +
            note + "C:\\wild*dir\\inside.bak" +
            ": a directory on its path holds *, which the deletion would take for a "
            "wildcard\n"));
  EXPECT_EQ(result.status, 1);
}

TEST_F(Doscmd, NothingToListGivesAnEmptyListing) {
  // Each case on a tree of its own; an old listing is always there before.
  struct Case {
    const char* what;
    std::vector<const char*> files;  // under drive/
    const char* text;
  };
  const std::vector<Case> cases = {
      {"no match", {"keep.txt"}, PROGRAM_COMMAND},
      {"an empty drive", {}, PROGRAM_COMMAND},
      {"a missing directory", {"a.bak"}, "dir C:\\nowhere\\*.bak /b /s >tirloska.dat"},
      {"a file as a directory", {"a.bak"}, "dir C:\\a.bak\\*.bak /b /s >tirloska.dat"},
      {"a link as a directory", {"a.bak"}, "dir C:\\link\\*.bak /b /s >tirloska.dat"},
      {"an empty part", {"a.bak"}, "dir C:\\a\\\\*.bak /b /s >tirloska.dat"},
  };
  for (const Case& c : cases) {
    const TreeFixture own;
    own.Directory("drive");
    own.Directory("work");
    for (const char* file : c.files) own.File(std::string("drive/") + file);
    own.Link("drive/link", ".");
    own.File("work/tirloska.dat", "C:\\old.bak\r\n");
    const RunResult result = DirIn(own, c.text);
    EXPECT_TRUE(own.Exists("work/tirloska.dat")) << c.what;
    EXPECT_EQ(own.Read("work/tirloska.dat"), "") << c.what;
    EXPECT_EQ(result.errors, "doscmd: File not found\n") << c.what;
    EXPECT_EQ(result.status, 1) << c.what;
  }
}

TEST_F(Doscmd, MissingDriveGivesAnEmptyListing) {
  tree.File("drive/a.bak");
  struct Case {
    const char* text;
    std::map<std::string, std::string> env;
    std::string hint;  // after the DOS message on its line, as the program words it
  };
  const std::string how = "; set DOS_DRIVE_C to an absolute directory\n";
  const std::vector<Case> cases = {
      {"dir Q:\\*.bak /b /s >tirloska.dat",
       {},
       "drive Q: is not defined; set DOS_DRIVE_Q to an absolute directory\n"},
      {"dir 1:\\*.bak /b /s >tirloska.dat", {}, "drive letters are A to Z\n"},
      {PROGRAM_COMMAND,
       {{"DOS_DRIVE_C", tree.Path("none")}, {"DOS_DRIVE_D", tree.Path("drive")}},
       "drive C: is not defined: DOS_DRIVE_C=" + tree.Path("none") +
           " is not a directory: No such file or directory" + how},
      {PROGRAM_COMMAND,
       {{"DOS_DRIVE_C", "relative/path"}, {"DOS_DRIVE_D", tree.Path("drive")}},
       "drive C: is not defined: DOS_DRIVE_C=relative/path is not an absolute "
       "directory" +
           how},
      {PROGRAM_COMMAND, {{"DOS_DRIVE_D", tree.Path("drive")}}, "drive C: is not defined" + how},
      // A control in the value never reaches the terminal.
      {PROGRAM_COMMAND,
       {{"DOS_DRIVE_C", "a\x1b]0;t\x07"}, {"DOS_DRIVE_D", tree.Path("drive")}},
       "drive C: is not defined: DOS_DRIVE_C=a\\033]0;t\\007 is not an absolute "
       "directory" +
           how},
  };
  for (const Case& c : cases) {
    tree.File("work/tirloska.dat", "old");
    const RunResult result = Dir(c.text, c.env);
    EXPECT_EQ(Listing(), "") << c.text;
    EXPECT_EQ(result.errors, "doscmd: Invalid drive specification: " + c.hint) << c.text;
    EXPECT_EQ(result.status, 1);
  }
  // A redirection to a drive that is not defined: no listing, and the same hint.
  const RunResult result = Dir("dir C:\\*.bak /b /s >Q:\\tirloska.dat");
  EXPECT_EQ(result.errors,
            "doscmd: File creation error: "
            "drive Q: is not defined; set DOS_DRIVE_Q to an absolute directory\n");
  EXPECT_EQ(result.status, 3);
}

TEST_F(Doscmd, BadCommandRunsNothing) {
  // Nothing is run whatever the text says; a redirection in it is still set up first, as a
  // command interpreter does, so the file it names is left new and empty.
  struct Case {
    std::string text;
    const char* created;  // the file the redirection leaves empty; nullptr for none
  };
  const std::vector<Case> cases = {
      {"del C:\\*.bak", nullptr},
      {"touch ../work/x", nullptr},
      {"dir C:\\*.bak /b /s | del C:\\a.bak", nullptr},
      {"dir C:\\*.bak /b >tirloska.dat", "tirloska.dat"},
      {"dir C:\\*.bak /b /s /p >tirloska.dat", "tirloska.dat"},
      {"dir C:\\*.bak /b /s >tirloska.dat & touch x", "tirloska.dat"},
      {"dir C:\\*.bak /b /s >new.dat extra", "new.dat"},
      {"dir \"C:\\*.bak\" /b /s >new.dat", "new.dat"},
      {"del C:\\*.bak >tirloska.dat", "tirloska.dat"},
      // Drive letters that the interpreter refuses, from the program's own command.
      {"dir |:\\*.bak /b /s >tirloska.dat", "tirloska.dat"},
      {"dir \x7F:\\*.bak /b /s >tirloska.dat", "tirloska.dat"},
      {"dir <:\\*.bak /b /s >tirloska.dat", "tirloska.dat"},
  };
  tree.File("drive/a.bak");
  tree.File("drive/keep.txt");
  for (const Case& c : cases) {
    tree.File("work/tirloska.dat", "C:\\keep.txt\r\n");  // a stale listing
    const RunResult result = Dir(c.text);
    EXPECT_EQ(result.errors, "doscmd: Bad command or file name\n") << c.text;
    EXPECT_NE(result.status, 0) << c.text;
    EXPECT_EQ(result.output, "") << c.text;
    if (c.created == nullptr) {
      EXPECT_EQ(Listing(), "C:\\keep.txt\r\n") << c.text;
    } else {
      EXPECT_EQ(tree.Read(std::string("work/") + c.created), "") << c.text;
      if (std::string(c.created) != "tirloska.dat") {
        EXPECT_EQ(Listing(), "C:\\keep.txt\r\n") << c.text;
      }
      std::filesystem::remove(tree.Path(std::string("work/") + c.created));
    }
  }
  EXPECT_TRUE(tree.Exists("drive/a.bak"));
  EXPECT_TRUE(tree.Exists("drive/keep.txt"));
  EXPECT_FALSE(tree.Exists("work/x"));
}

TEST_F(Doscmd, ArgumentsOtherThanSlashCAreNoCommand) {
  tree.File("drive/a.bak");
  const std::map<std::string, std::string> env = {{"DOS_DRIVE_C", tree.Path("drive")}};
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"dir C:\\*.bak /b /s"}, {"/K", "dir C:\\*.bak /b /s"}}) {
    const RunResult result = RunProgram(DOSCMD_BINARY, arguments, {tree.Path("work"), env, -1});
    EXPECT_EQ(result.errors, "doscmd: Bad command or file name\n");
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.status, 0);
  }
}

// A listing names the files of private directories: the file a redirection makes is
// readable and writable by its user alone, whatever the umask; an existing file appended
// to keeps its mode.
TEST_F(Doscmd, CreatedListingIsPrivate) {
  tree.File("drive/a.bak");
  tree.File("work/kept.dat");
  ::chmod(tree.Path("work/kept.dat").c_str(), 0640);
  const mode_t mask = ::umask(0);
  for (const char* text : {"dir C:\\*.bak /b /s >tirloska.dat", "dir C:\\*.bak /b /s >>new.dat",
                           "dir C:\\*.bak /b /s >>kept.dat"}) {
    EXPECT_EQ(Dir(text).status, 0) << text;
  }
  ::umask(mask);
  const auto modeOf = [&](const char* name) {
    struct stat status {};
    EXPECT_EQ(::stat(tree.Path(std::string("work/") + name).c_str(), &status), 0) << name;
    return status.st_mode & 07777;
  };
  EXPECT_EQ(modeOf("tirloska.dat"), 0600u);
  EXPECT_EQ(modeOf("new.dat"), 0600u);
  EXPECT_EQ(modeOf("kept.dat"), 0640u);
}

TEST_F(Doscmd, RedirectionThatCannotBeMadeRunsNothing) {
  tree.File("drive/a.bak");
  tree.Directory("work/adir");
  for (const char* text : {"dir C:\\*.bak /b /s >adir", "dir C:\\*.bak /b /s >nodir\\list.dat",
                           "dir C:\\*.bak /b /s >Q:\\list.dat", "dir C:\\*.bak /b /s >*.dat",
                           "dir C:\\*.bak /b /s >>>list.dat", "dir C:\\*.bak /b /s >"}) {
    const RunResult result = Dir(text);
    EXPECT_TRUE(IsCreationError(result.errors)) << text << ": " << result.errors;
    EXPECT_NE(result.status, 0);
  }
  EXPECT_TRUE(tree.Exists("work/adir/."));
  EXPECT_FALSE(tree.Exists("work/list.dat"));
}

TEST_F(Doscmd, EveryRedirectionIsSetUpEvenWhenOneFails) {
  // A drive letter ">" makes a second redirection before the program's own: that one
  // cannot be made, but the listing is still replaced by a new, empty file.
  tree.File("drive/a.bak");
  tree.File("work/tirloska.dat", "C:\\keep.txt\r\n");
  const RunResult result = Dir("dir >:\\*.bak /b /s >tirloska.dat");
  EXPECT_TRUE(IsCreationError(result.errors)) << result.errors;
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(Listing(), "");
}

// What stood at the listing's name before, and what it is afterwards.
struct StoodThere {
  const char* what;
  std::function<void(const TreeFixture&)> make;
};

TEST_F(Doscmd, RedirectionLeavesANewRegularFileWhateverStoodThere) {
  const std::vector<StoodThere> cases = {
      {"an old listing",
       [](const TreeFixture& t) { t.File("work/tirloska.dat", "C:\\keep.txt\r\n"); }},
      {"a symbolic link to the log",
       [](const TreeFixture& t) { t.Link("work/tirloska.dat", "tirloska.log"); }},
      {"a dangling symbolic link",
       [](const TreeFixture& t) { t.Link("work/tirloska.dat", "../made"); }},
      {"a hard link to an outside file",
       [](const TreeFixture& t) {
         std::filesystem::create_hard_link(t.Path("outside"), t.Path("work/tirloska.dat"));
       }},
      {"a FIFO", [](const TreeFixture& t) { t.Fifo("work/tirloska.dat"); }},
      {"the listing in another case",
       [](const TreeFixture& t) { t.File("work/TIRLOSKA.DAT", "old"); }},
  };
  const std::string history = "12-31-1999  history of earlier runs\r\n";
  for (const StoodThere& c : cases) {
    const TreeFixture own;
    own.File("drive/a.bak");
    own.File("drive/keep.txt");
    own.File("work/tirloska.log", history);
    own.File("outside", "outside file");
    c.make(own);
    // Waits for doscmd to exit: a FIFO opened for writing would hold it there.
    const RunResult result = DirIn(own, PROGRAM_COMMAND);
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.errors;
    const std::string name =
        own.Exists("work/TIRLOSKA.DAT") ? "work/TIRLOSKA.DAT" : "work/tirloska.dat";
    struct stat status {};
    ASSERT_EQ(::lstat(own.Path(name).c_str(), &status), 0) << c.what;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << c.what;
    EXPECT_EQ(status.st_nlink, 1u) << c.what;
    EXPECT_EQ(own.Read(name), "C:\\a.bak\r\n") << c.what;
    EXPECT_EQ(own.Read("work/tirloska.log"), history) << c.what;
    EXPECT_EQ(own.Read("outside"), "outside file") << c.what;
    EXPECT_FALSE(own.Exists("made")) << c.what;
  }
}

TEST_F(Doscmd, AppendingNeverFollowsALinkNorOpensAFifo) {
  tree.File("drive/a.bak");
  tree.File("work/tirloska.log", "history\r\n");
  tree.Link("work/linked.dat", "tirloska.log");
  tree.Fifo("work/fifo.dat");
  for (const char* text : {"dir C:\\*.bak /b /s >>linked.dat", "dir C:\\*.bak /b /s >>fifo.dat"}) {
    const RunResult result = Dir(text);  // returns once doscmd has exited
    EXPECT_TRUE(IsCreationError(result.errors)) << text << ": " << result.errors;
    EXPECT_NE(result.status, 0) << text;
  }
  EXPECT_EQ(tree.Read("work/tirloska.log"), "history\r\n");
}

TEST_F(Doscmd, ListingThatCannotBeWrittenIsAFailure) {
  // A listing larger than the one page of a small file system.
  for (int i = 0; i < 100; ++i) {
    tree.File("drive/a-name-long-enough-to-fill-a-page-soon-" + std::to_string(i) + ".bak");
  }
  tree.Directory("full");
  if (!mounts.Tmpfs(tree.Path("full"), "4k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const RunResult result =
      Dir("dir C:\\*.bak /b /s >D:\\list.dat",
          {{"DOS_DRIVE_C", tree.Path("drive")}, {"DOS_DRIVE_D", tree.Path("full")}});
  EXPECT_EQ(result.errors, "doscmd: Cannot write the listing: No space left on device\n");
  EXPECT_NE(result.status, 0);
}

TEST_F(Doscmd, OtherMountsInsideTheDriveAreNotEntered) {
  // A tmpfs, a bind mount of a directory outside the drive on the same file system as the
  // drive (the same st_dev: only the mount id tells it apart), and a file bind-mounted over
  // one of the drive's (the program could not delete it: the host refuses with EBUSY).
  tree.File("drive/a.bak");
  tree.File("drive/b.bak", "b");
  tree.File("drive/mnt/under.bak");   // hidden by the tmpfs
  tree.File("drive/bind/under.bak");  // hidden by the bind mount
  tree.File("drive/z/last.bak");
  tree.File("outside/secret.bak");
  tree.File("outside/in/deep.bak");
  if (!mounts.Tmpfs(tree.Path("drive/mnt")) ||
      !mounts.Bind(tree.Path("outside"), tree.Path("drive/bind")) ||
      !mounts.Bind(tree.Path("outside/secret.bak"), tree.Path("drive/b.bak"))) {
    GTEST_SKIP() << "cannot mount here (mount(2) refused)";
  }
  tree.File("drive/mnt/mounted.bak");
  ASSERT_TRUE(tree.Exists("drive/bind/secret.bak"));
  ASSERT_EQ(tree.Read("drive/b.bak"), "");
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Listing(), "C:\\a.bak\r\nC:\\z\\last.bak\r\n");
  for (const char* below :
       {"dir C:\\mnt\\*.bak /b /s >below.dat", "dir C:\\bind\\*.bak /b /s >below.dat",
        "dir C:\\BIND\\in\\*.bak /b /s >below.dat", "dir C:\\bind /b /s >below.dat"}) {
    const RunResult listed = Dir(below);
    EXPECT_EQ(tree.Read("work/below.dat"), "") << below;
    EXPECT_EQ(listed.errors, "doscmd: File not found\n") << below;
  }
}

TEST_F(Doscmd, UnreadableDirectoryIsNamedAndTheWalkGoesOn) {
  tree.File("drive/a.bak");
  tree.File("drive/locked/hidden.bak");
  tree.File("drive/z/last.bak");
  ::chmod(tree.Path("drive/locked").c_str(), 0);
  ::chmod(tree.Path("work").c_str(), 0777);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run doscmd as another user";
  // As another user, who may not reach a private build directory: a copy of its own.
  const ReachableCopy doscmd(DOSCMD_BINARY);
  const RunResult result =
      RunProgram(doscmd.path(), {"/C", PROGRAM_COMMAND},
                 {tree.Path("work"), {{"DOS_DRIVE_C", tree.Path("drive")}}, NOBODY});
  EXPECT_EQ(Listing(), "C:\\a.bak\r\nC:\\z\\last.bak\r\n");
  EXPECT_EQ(result.errors, "doscmd: Cannot read directory C:\\locked: Permission denied\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(Doscmd, FaultPlanOfTheProgramDoesNotReachIt) {
  // doscmd runs in the program's environment; the program's fault plan is not its own.
  // doscmd links the plain host calls in every build: the fault seam, which reads the
  // plan's variable by name, is not in the binary at all.
  std::ifstream file(DOSCMD_BINARY, std::ios::binary);
  const std::string binary{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(binary.empty());
  EXPECT_EQ(binary.find("TIRLOSKA_FAULT"), std::string::npos);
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
