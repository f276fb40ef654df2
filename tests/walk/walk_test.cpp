/*
 * Runs the tree walk, the opening of drive directories, the lookup of one entry and the listing
 * output against real files, links, pipes and mounts made through the support fixture. A recording
 * client turns the walk's callbacks into short strings, so a test compares one whole list of
 * events with the list it expects. Inode numbers differ from run to run, so where order depends on
 * them the expected lists are built at run time with InListingOrder. Tests that need a mount skip
 * themselves when mounting is refused.
 */
#include "platform/walk/walk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/tree_fixture.h"

namespace {

namespace fs = std::filesystem;

// Writes down every call of the walk, one line each.
class Recorder final : public WalkClient {
 public:
  bool Matches(std::string_view name) override {
    // Noted before the verdict, so names that are turned down, such as notes.txt, show up here
    // too.
    asked.emplace_back(name);
    // The length check must come first: for a shorter name size() - 4 wraps round and substr
    // throws. The comparison is case-sensitive.
    return name.size() >= 4 && name.substr(name.size() - 4) == ".bak";
  }
  void File(std::string_view name) override { events.push_back("F " + std::string(name)); }
  bool Enter(std::string_view name) override {
    events.push_back("E " + std::string(name));
    // Runs before the answer is returned, so a test can change the tree between the walk finding a
    // directory and going into it.
    if (onEnter) onEnter(name);
    // An empty refuse lets every directory be entered; otherwise a directory of that name is
    // refused at whatever depth it lies.
    return refuse.empty() || name != refuse;
  }
  void NotRead(std::string_view reason) override { events.push_back("N " + std::string(reason)); }
  void Leave() override { events.emplace_back("L"); }

  // "F name" is a reported file, "E name" a directory offered for entry, "N reason" a directory
  // that could not be read, and "L" the end of an entered one.
  std::vector<std::string> events;
  std::vector<std::string> asked;
  std::string refuse;
  std::function<void(std::string_view)> onEnter;
};

DriveDirectory Open(const std::string& root, const std::vector<std::string>& names = {}) {
  DriveDirectory directory;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. After a failure the caller still gets the directory object.
  EXPECT_EQ(OpenDriveDirectory(root, names, directory), Resolution::FOUND);
  return directory;
}

std::vector<std::string> Walk(const std::string& root, const WalkOptions& options = {}) {
  Recorder recorder;
  WalkTree(Open(root), recorder, options);
  return recorder.events;
}

// A tree with a bit of everything that the walk must sort out.
void MixedTree(const TreeFixture& tree) {
  tree.File("b.bak");
  tree.File("A.bak");
  tree.File("a.bak");
  // A lone byte that is not valid UTF-8: names must pass through as raw bytes.
  tree.File("\xE9.bak");
  tree.File("notes.txt");
  // Ends in .bak like the others, yet is expected neither in the events nor among the names asked
  // about.
  tree.File(".hidden.bak");
  tree.File("sub/z.bak");
  tree.File("sub/deeper/y.bak");
  tree.File("Sub2/x.bak");
  tree.File(".git/h.bak");
  tree.Directory("empty");
  // A link to a directory is treated as a file: its name is asked about, and it is not entered.
  tree.Link("to-sub", "sub");
  tree.Link("link.bak", "notes.txt");
  tree.Link("dangling.bak", "nowhere");
  // Following this link would lead back into loop again and again.
  tree.Link("loop/self", ".");
  tree.Fifo("f.bak");
}

// What the walk of MixedTree reports: each directory's files, then its subdirectories, in
// the order of their inode numbers; `refused` is entered but not gone into.
std::vector<std::string> MixedEvents(const TreeFixture& tree, const std::string& refused = "") {
  std::vector<std::string> events;
  const auto files = [&](const std::string& directory, const std::vector<std::string>& names) {
    // The names are sorted per directory, since files of one directory are reported together
    // before any of its subdirectories.
    for (const std::string& name : InListingOrder(tree.Path(directory), names)) {
      events.push_back("F " + name);
    }
  };
  files(".", {"A.bak", "a.bak", "b.bak", "dangling.bak", "link.bak", "\xE9.bak"});
  for (const std::string& name : InListingOrder(tree.root(), {"Sub2", "empty", "loop", "sub"})) {
    events.push_back("E " + name);
    // A refused directory leaves an "E" with no matching "L", and nothing from below it.
    if (name == refused) continue;
    if (name == "Sub2") files("Sub2", {"x.bak"});
    if (name == "sub") {
      files("sub", {"z.bak"});
      events.emplace_back("E deeper");
      files("sub/deeper", {"y.bak"});
      events.emplace_back("L");
    }
    // Directories with nothing to report, empty and loop, still give "E" directly followed by "L".
    events.emplace_back("L");
  }
  return events;
}

TEST(Walk, FilesFirstThenSubdirectoriesInInodeOrder) {
  TreeFixture tree;
  MixedTree(tree);
  EXPECT_EQ(Walk(tree.root()), MixedEvents(tree));
}

TEST(Walk, TwoNamesOfOneFileComeTogetherInByteOrder) {
  // Hard links share one inode: its names come in byte order, at that inode's place.
  TreeFixture tree;
  tree.File("m.bak");
  tree.File("c.bak");
  ASSERT_EQ(::link(tree.Path("m.bak").c_str(), tree.Path("k.bak").c_str()), 0);
  ASSERT_EQ(::link(tree.Path("m.bak").c_str(), tree.Path("z.bak").c_str()), 0);
  std::vector<std::string> expected;
  // Only m.bak is looked up because k.bak and z.bak share its inode. The result is either k, m, z,
  // c or c, k, m, z, depending on which inode number is lower.
  for (const std::string& name : InListingOrder(tree.root(), {"m.bak", "c.bak"})) {
    if (name == "m.bak") {
      expected.insert(expected.end(), {"F k.bak", "F m.bak", "F z.bak"});
    } else {
      expected.push_back("F " + name);
    }
  }
  EXPECT_EQ(Walk(tree.root()), expected);
}

TEST(Walk, AsksOnlyAboutVisibleFilesAndLinks) {
  TreeFixture tree;
  MixedTree(tree);
  Recorder recorder;
  WalkTree(Open(tree.root()), recorder);
  // Sorted because the order of asking follows inode numbers, and this test is only about which
  // names are asked.
  std::sort(recorder.asked.begin(), recorder.asked.end());
  const std::vector<std::string> expected = {"A.bak",    "a.bak",     "b.bak", "dangling.bak",
                                             "link.bak", "notes.txt", "self",  "to-sub",
                                             "x.bak",    "y.bak",     "z.bak", "\xE9.bak"};
  EXPECT_EQ(recorder.asked, expected);
}

TEST(Walk, EntryTypesFromStatGiveTheSameWalk) {
  TreeFixture tree;
  MixedTree(tree);
  WalkOptions options;
  options.ignoreEntryTypes = true;
  EXPECT_EQ(Walk(tree.root(), options), MixedEvents(tree));
}

TEST(Walk, AFileWithAMountOnItIsNotListed) {
  // A file bind-mounted over another belongs to that mount: it is left out as a mounted
  // directory is, whether the mount table tells it or each file's own mount does.
  TreeFixture tree;
  tree.File("drive/a.bak");
  tree.File("drive/b.bak");
  tree.File("drive/sub/c.bak");
  tree.File("drive/sub/d.bak");
  tree.File("outside/other.bak", "other");
  Mounts mounts;
  if (!mounts.Bind(tree.Path("outside/other.bak"), tree.Path("drive/b.bak")) ||
      !mounts.Bind(tree.Path("outside/other.bak"), tree.Path("drive/sub/c.bak"))) {
    GTEST_SKIP() << "cannot mount here (mount(2) refused)";
  }
  // Proves that the mount really covers b.bak; otherwise the walk would be tested on an ordinary
  // file.
  ASSERT_EQ(tree.Read("drive/b.bak"), "other");
  // One covered file lies at the starting directory and one a level down, each beside a plain file
  // that must still be listed.
  const std::vector<std::string> expected = {"F a.bak", "E sub", "F d.bak", "L"};
  for (const bool ignoreMountTable : {false, true}) {
    // Fresh options for each round, so ignoreEntryTypes set at the end of one does not carry over.
    // Each mount table setting is thus walked twice.
    WalkOptions options;
    options.ignoreMountTable = ignoreMountTable;
    EXPECT_EQ(Walk(tree.Path("drive"), options), expected) << ignoreMountTable;
    options.ignoreEntryTypes = true;
    EXPECT_EQ(Walk(tree.Path("drive"), options), expected) << ignoreMountTable;
  }
}

TEST(Walk, RefusedDirectoryIsNotEntered) {
  TreeFixture tree;
  MixedTree(tree);
  Recorder recorder;
  recorder.refuse = "sub";
  WalkTree(Open(tree.root()), recorder);
  EXPECT_EQ(recorder.events, MixedEvents(tree, "sub"));
}

TEST(Walk, StartsBelowTheRoot) {
  TreeFixture tree;
  MixedTree(tree);
  Recorder recorder;
  WalkTree(Open(tree.root(), {"sub"}), recorder);
  // The starting directory itself gets neither "E" nor "L"; only what lies below it is reported.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"F z.bak", "E deeper", "F y.bak", "L"}));
}

// A deep and bushy tree: chains of directories with files at every level.
void DeepTree(const TreeFixture& tree, int depth) {
  std::string path;
  for (int level = 0; level < depth; ++level) {
    // The path grows by one level each round: depth 2 gives d0/f.bak, d0/side/s.bak, d0/e1/f.bak
    // and d0/e1/side/s.bak. Every level but the last therefore has two subdirectories, so the walk
    // must come back to a parent after finishing a branch.
    path += level % 2 == 0 ? 'd' : 'e';
    path += std::to_string(level) + "/";
    tree.File(path + "f.bak");
    tree.File(path + "side/s.bak");
  }
}

TEST(Walk, FewDescriptorsGiveTheSameWalk) {
  TreeFixture tree;
  // 70 levels are far more than the largest limit below, 16, so no limit lets the whole chain stay
  // open.
  DeepTree(tree, 70);
  const std::vector<std::string> unlimited = Walk(tree.root());
  // Checks the reference walk itself, one f.bak per level; otherwise two walks cut short alike
  // would pass as equal.
  ASSERT_EQ(std::count(unlimited.begin(), unlimited.end(), "F f.bak"), 70);
  for (const std::size_t limit : {2u, 3u, 4u, 7u, 16u}) {
    WalkOptions options;
    options.openDirectoryLimit = limit;
    EXPECT_EQ(Walk(tree.root(), options), unlimited) << limit;
  }
}

TEST(Walk, DirectoryReplacedWhileItsDescriptorWasGivenUpIsAbandoned) {
  TreeFixture tree;
  DeepTree(tree, 6);
  // Visited after the chain below d0 is done when it comes after the chain's next level (by
  // their inode numbers); else it is listed before the swap.
  tree.File("d0/zz/late.bak");
  const bool lateAfter = InListingOrder(tree.Path("d0"), {"e1", "zz"}).back() == "zz";
  Recorder recorder;
  recorder.onEnter = [&](std::string_view name) {
    if (name != "d4") return;
    // d0's descriptor has been given up by now; swap d0 for another directory.
    fs::rename(tree.Path("d0"), tree.Path("old"));
    tree.File("d0/zz/other.bak");
  };
  WalkOptions options;
  options.openDirectoryLimit = 2;
  WalkTree(Open(tree.root()), recorder, options);
  const auto notRead = std::find(recorder.events.begin(), recorder.events.end(),
                                 "N replaced while it was being listed");
  EXPECT_NE(notRead, recorder.events.end());
  // If zz comes after e1, it is still waiting when d0 is swapped and its file is lost; if it comes
  // before, late.bak was already reported once.
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "F late.bak"),
            lateAfter ? 0 : 1);
  // The new d0 has a zz as well, so carrying on by name alone would report this file from the
  // wrong directory.
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "F other.bak"), 0);
  EXPECT_EQ(recorder.events.back(), "L");
}

TEST(Walk, DirectoryGoneBeforeItsTurnIsSkipped) {
  TreeFixture tree;
  tree.File("a/x.bak");
  tree.File("b/y.bak");
  tree.File("c/z.bak");
  // Entering the first of them in listing order, the second is removed and the third
  // replaced by a link.
  const std::vector<std::string> order = InListingOrder(tree.root(), {"a", "b", "c"});
  const std::map<std::string, std::string> files = {{"a", "x.bak"}, {"b", "y.bak"}, {"c", "z.bak"}};
  Recorder recorder;
  recorder.onEnter = [&](std::string_view name) {
    // Acts on the first directory only, when the other two have been listed but not yet entered.
    if (name != order[0]) return;
    fs::remove_all(tree.Path(order[1]));
    fs::rename(tree.Path(order[2]), tree.Path("moved"));
    tree.Link(order[2], "moved");  // now a link: never entered
  };
  WalkTree(Open(tree.root()), recorder);
  // The removed directory and the replaced one leave no trace, not even an "N", and the renamed
  // "moved" is not picked up.
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"E " + order[0], "F " + files.at(order[0]), "L"}));
}

TEST(OpenDriveDirectory, MatchesNamesAsDosDoes) {
  TreeFixture tree;
  tree.Directory("Old/Work");
  tree.Directory("CASE");
  tree.Directory("case");
  tree.Directory("Case");
  tree.File("file");
  tree.Link("link", "Old");
  DriveDirectory directory;
  ASSERT_EQ(OpenDriveDirectory(tree.root(), {"OLD", "work"}, directory), Resolution::FOUND);
  EXPECT_EQ(directory.HostNames(), (std::vector<std::string>{"Old", "Work"}));
  ASSERT_EQ(OpenDriveDirectory(tree.root(), {"case"}, directory), Resolution::FOUND);
  EXPECT_EQ(directory.HostNames(), std::vector<std::string>{"case"});  // exact wins
  ASSERT_EQ(OpenDriveDirectory(tree.root(), {"cASE"}, directory), Resolution::FOUND);
  // No entry is spelled cASE, so the choice falls to byte order: "CASE" precedes "Case" because
  // 'A' is 0x41 and 'a' 0x61, and "case" comes last.
  EXPECT_EQ(directory.HostNames(), std::vector<std::string>{"CASE"});  // first in byte order
  EXPECT_EQ(OpenDriveDirectory(tree.root(), {"link"}, directory), Resolution::NOT_FOUND);
  EXPECT_EQ(OpenDriveDirectory(tree.root(), {"file"}, directory), Resolution::NOT_FOUND);
  EXPECT_EQ(OpenDriveDirectory(tree.root(), {"none"}, directory), Resolution::NOT_FOUND);
  // The object was open from the successful call for cASE, so a failed call must not leave the
  // earlier directory in it.
  EXPECT_FALSE(directory.IsOpen());
  // A root that is missing or is not a directory gives NO_DRIVE, while a failure below a good root
  // gives NOT_FOUND.
  EXPECT_EQ(OpenDriveDirectory(tree.Path("none"), {}, directory), Resolution::NO_DRIVE);
  EXPECT_EQ(OpenDriveDirectory(tree.Path("file"), {}, directory), Resolution::NO_DRIVE);
}

TEST(FindEntry, TellsTheKind) {
  TreeFixture tree;
  tree.File("File.bak");
  tree.Directory("Dir");
  tree.Link("link", "Dir");
  tree.Fifo("pipe");
  const DriveDirectory root = Open(tree.root());
  EXPECT_EQ(FindEntry(root, "file.BAK").kind, host::DosKind::FILE);
  EXPECT_EQ(FindEntry(root, "file.BAK").hostName, "File.bak");
  EXPECT_EQ(FindEntry(root, "dir").kind, host::DosKind::DIRECTORY);
  // The link points to a directory but counts as a file, in line with the walk, which does not
  // enter links.
  EXPECT_EQ(FindEntry(root, "LINK").kind, host::DosKind::FILE);
  EXPECT_EQ(FindEntry(root, "pipe").kind, host::DosKind::SYSTEM);
  EXPECT_EQ(FindEntry(root, "none").kind, std::nullopt);
  EXPECT_EQ(FindEntry(root, "a/b").kind, std::nullopt);
}

TEST(ListingOutput, LongOutputArrivesWhole) {
  TreeFixture tree;
  std::string expected;
  {
    ListingOutput output;
    std::string reason;
    ASSERT_TRUE(output.OpenFile(Open(tree.root()), "list.dat", false, reason)) << reason;
    for (int i = 0; i < 20000; ++i) {
      // Lines run from 18 to 22 bytes, 428890 in all, so line ends fall at shifting places in the
      // buffer.
      const std::string line = "C:\\dir\\file" + std::to_string(i) + ".bak\r\n";
      output.Append(line);
      expected += line;
    }
    // A single piece longer than the buffer and, with the extra 7 bytes, not a multiple of its
    // size.
    const std::string big(3 * ListingOutput::BUFFER_SIZE + 7, 'x');  // past the buffer
    output.Append(big);
    expected += big;
    ASSERT_TRUE(output.Finish(reason)) << reason;
  }
  EXPECT_EQ(tree.Read("list.dat"), expected);
}

TEST(ListingOutput, TruncatesOrAppendsTheEntryOfAnyCase) {
  TreeFixture tree;
  tree.File("LIST.DAT", "old contents\r\n");
  std::string reason;
  {
    ListingOutput output;
    ASSERT_TRUE(output.OpenFile(Open(tree.root()), "list.dat", true, reason));
    output.Append("more\r\n");
    ASSERT_TRUE(output.Finish(reason));
  }
  EXPECT_EQ(tree.Read("LIST.DAT"), "old contents\r\nmore\r\n");
  {
    ListingOutput output;
    ASSERT_TRUE(output.OpenFile(Open(tree.root()), "list.dat", false, reason));
    // Nothing was appended, so opening and finishing alone must leave the file empty.
    ASSERT_TRUE(output.Finish(reason));
  }
  EXPECT_EQ(tree.Read("LIST.DAT"), "");
  // The existing entry was reused under its own spelling; no second file was made beside it.
  EXPECT_FALSE(tree.Exists("list.dat"));
}

TEST(ListingOutput, TruncatingReplacesALinkAndAppendingRefusesIt) {
  TreeFixture tree;
  tree.File("outside/precious", "keep");
  tree.File("drive/inside", "old");
  tree.Link("drive/out.dat", "../outside/precious");
  tree.Link("drive/in.dat", "inside");
  const DriveDirectory drive = Open(tree.Path("drive"));
  std::string reason;
  for (const char* name : {"out.dat", "in.dat"}) {
    ListingOutput appending;
    EXPECT_FALSE(appending.OpenFile(drive, name, true, reason)) << name;
    // The system's text for ELOOP: appending does not go through a link, whether it leads out of
    // the drive or stays inside.
    EXPECT_EQ(reason, "Too many levels of symbolic links") << name;
    ListingOutput truncating;
    ASSERT_TRUE(truncating.OpenFile(drive, name, false, reason)) << reason;
    truncating.Append("new");
    ASSERT_TRUE(truncating.Finish(reason)) << reason;
    EXPECT_EQ(tree.Read(std::string("drive/") + name), "new") << name;
    // Needed besides the read above, which follows links and would also find "new" if the target
    // had been overwritten.
    EXPECT_FALSE(fs::is_symlink(tree.Path(std::string("drive/") + name))) << name;
  }
  EXPECT_EQ(tree.Read("outside/precious"), "keep");
  EXPECT_EQ(tree.Read("drive/inside"), "old");
}

TEST(ListingOutput, FailedWriteIsReported) {
  TreeFixture tree;
  tree.Directory("full");
  Mounts mounts;
  if (!mounts.Tmpfs(tree.Path("full"), "4k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  ListingOutput output;
  std::string reason;
  // The directory is opened after the mount; a descriptor taken earlier would refer to the
  // directory underneath it.
  ASSERT_TRUE(output.OpenFile(Open(tree.Path("full")), "list.dat", false, reason)) << reason;
  // 12288 bytes cannot fit into a 4k file system. Append gives no result to check here, so the
  // error has to surface in Finish.
  output.Append(std::string(3 * 4096, 'x'));
  EXPECT_FALSE(output.Finish(reason));
  EXPECT_EQ(reason, "No space left on device");
}

}  // namespace
