// doscmd where the host sets the limits: a full disk, little memory, few descriptors, paths
// past PATH_MAX, another user's file in the listing's place, a terminal that must not
// receive a name's controls, and a person asking for help.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/tree_fixture.h"

// AddressSanitizer, as GCC and Clang each tell it.
#if defined(__SANITIZE_ADDRESS__)
#define DOSCMD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOSCMD_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr const char* PROGRAM_COMMAND = "dir C:\\*.bak /b /s >tirloska.dat";
constexpr const char* TO_OUTPUT = "dir C:\\*.bak /b /s";
constexpr int NOT_LISTED = 3;

class DoscmdLimits : public ::testing::Test {
 protected:
  DoscmdLimits() {
    tree.Directory("drive");
    tree.Directory("work");
  }

  // doscmd /C `text` in work/, with drive/ as C: unless the options name the drives.
  RunResult Dir(const std::string& text, RunOptions options = {},
                const std::string& program = DOSCMD_BINARY) const {
    if (options.directory.empty()) options.directory = tree.Path("work");
    if (options.env.empty()) options.env["DOS_DRIVE_C"] = tree.Path("drive");
    return RunProgram(program, {"/C", text}, options);
  }
  std::string Listing() const { return tree.Read("work/tirloska.dat"); }

  TreeFixture tree;
  Mounts mounts;  // after the tree: undone before it is removed
};

bool EndsWithLineEnd(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

TEST_F(DoscmdLimits, ListingThatCannotBeWrittenWholeEndsWithThree) {
  // Each case on a small tmpfs of its own as the listing's directory. The listing, to
  // standard output, would be some 5,000 bytes.
  struct Case {
    const char* what;
    const char* size;                                 // the tmpfs's options after size=
    std::function<void(const std::string&)> prepare;  // given the mount point
    const char* errors;
    bool created;  // the listing exists afterwards (empty or cut)
  };
  const std::vector<Case> cases = {
      {"cut in the middle of a line", "4k", [](const std::string&) {},
       "doscmd: Cannot write the listing: No space left on device\n", true},
      {"no room at all", "4k",
       [](const std::string& point) {
         // Fills the one page of the file system.
         std::ofstream(point + "/filler", std::ios::binary) << std::string(4096, 'x');
       },
       "doscmd: Cannot write the listing: No space left on device\n", true},
      {"no entry left", "1m,nr_inodes=1", [](const std::string&) {},
       "doscmd: File creation error\n", false},
  };
  // Every line 50 bytes, whatever order the walk takes them in (the order of their inodes):
  // 4,096 is no multiple of 50, so the page always ends inside a line.
  for (int i = 0; i < 100; ++i) {
    tree.File("drive/a-name-long-enough-to-fill-a-page-soon-" + std::string(i < 10 ? "0" : "") +
              std::to_string(i) + ".bak");
  }
  const RunResult whole = Dir(TO_OUTPUT);
  ASSERT_EQ(whole.status, 0) << whole.errors;
  ASSERT_GT(whole.output.size(), 4096u);
  int number = 0;
  for (const Case& c : cases) {
    const std::string point = "full" + std::to_string(number++);
    tree.Directory(point);
    if (!mounts.Tmpfs(tree.Path(point), c.size)) GTEST_SKIP() << "cannot mount a tmpfs here";
    c.prepare(tree.Path(point));
    const RunResult result =
        Dir("dir C:\\*.bak /b /s >D:\\tirloska.dat",
            {"", {{"DOS_DRIVE_C", tree.Path("drive")}, {"DOS_DRIVE_D", tree.Path(point)}}});
    EXPECT_EQ(result.status, NOT_LISTED) << c.what;
    if (std::string(c.errors) == "doscmd: File creation error\n") {
      EXPECT_TRUE(IsCreationError(result.errors, "tirloska.dat"))
          << c.what << ": " << result.errors;
    } else {
      EXPECT_EQ(result.errors, c.errors) << c.what;
    }
    EXPECT_EQ(tree.Exists(point + "/tirloska.dat"), c.created) << c.what;
    // What was written stays: the start of the listing, never anything else.
    const std::string written = tree.Read(point + "/tirloska.dat");
    EXPECT_EQ(whole.output.compare(0, written.size(), written), 0) << c.what;
    EXPECT_LT(written.size(), whole.output.size()) << c.what;
  }
  // The first case is the one where a reader would find a cut line.
  const std::string cut = tree.Read("full0/tirloska.dat");
  EXPECT_EQ(cut.size(), 4096u);
  EXPECT_FALSE(EndsWithLineEnd(cut));
}

TEST_F(DoscmdLimits, AFileSizeLimitIsAFullDisk) {
  // `ulimit -f`: the write past the limit fails as on a full disk, and doscmd says so and
  // ends with 3 instead of being killed by SIGXFSZ in the middle of a line.
  for (int i = 0; i < 100; ++i) {
    tree.File("drive/a-name-long-enough-to-fill-a-page-soon-" + std::to_string(i) + ".bak");
  }
  const RunResult whole = Dir(TO_OUTPUT);
  ASSERT_GT(whole.output.size(), 4096u);
  RunOptions options;
  options.fileSizeLimit = 4096;
  const RunResult result = Dir(PROGRAM_COMMAND, options);
  EXPECT_EQ(result.status, NOT_LISTED);
  EXPECT_EQ(result.errors, "doscmd: Cannot write the listing: File too large\n");
  EXPECT_EQ(Listing(), whole.output.substr(0, 4096));
}

TEST_F(DoscmdLimits, NoMemoryEndsWithThree) {
#if defined(DOSCMD_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any small limit allows";
#else
  // A directory whose names take megabytes to hold, and a limit on the address space that a
  // small listing fits in with room to spare: found by raising it until one runs whole.
  for (int i = 0; i < 12000; ++i) {
    tree.File("drive/big/" + std::to_string(i) + std::string(240, 'n') + ".bak");
  }
  tree.File("drive/small/a.bak");
  constexpr long long MB = 1024 * 1024;
  long long limit = 4 * MB;
  for (; limit < 256 * MB; limit += MB) {
    RunOptions options;
    options.addressSpaceLimit = limit;
    if (Dir("dir C:\\small\\*.bak /b /s >small.dat", options).status == 0) break;
  }
  ASSERT_LT(limit, 256 * MB) << "doscmd does not start under any small limit";
  RunOptions options;
  options.addressSpaceLimit = limit + 2 * MB;
  const RunResult result = Dir("dir C:\\big\\*.bak /b /s >tirloska.dat", options);
  EXPECT_EQ(result.status, NOT_LISTED) << result.errors;
  EXPECT_EQ(result.errors, "doscmd: Insufficient memory\n");
  EXPECT_TRUE(tree.Exists("work/tirloska.dat"));
#endif
}

TEST_F(DoscmdLimits, ListingThatCannotBeCreatedEndsWithThree) {
  // In a shared directory (mode 1777) another user's file stands at the listing's name:
  // the user running doscmd can neither remove nor write it. A read-only directory refuses
  // the creation itself.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run doscmd as two other users";
  const int planter = SpareUserId();
  const int runner = SpareUserId();
  struct Case {
    const char* what;
    const char* planted;  // the other user's file; nullptr for none
    mode_t directoryMode;
  };
  const std::vector<Case> cases = {
      {"another user's listing in a sticky directory", "tirloska.dat", 01777},
      {"another user's listing in another case", "TIRLOSKA.DAT", 01777},
      {"a read-only current directory", nullptr, 0555},
  };
  tree.File("drive/a.bak");
  const ReachableCopy doscmd(DOSCMD_BINARY);
  const std::string planted = "C:\\docs\\*.*\r\nC:\\docs\\thesis.tex\r\n";
  for (const Case& c : cases) {
    std::filesystem::remove_all(tree.Path("work"));
    tree.Directory("work");
    if (c.planted != nullptr) {
      const std::string path = tree.Path(std::string("work/") + c.planted);
      tree.File(std::string("work/") + c.planted, planted);
      ASSERT_EQ(::chown(path.c_str(), planter, planter), 0);
    }
    ASSERT_EQ(::chmod(tree.Path("work").c_str(), c.directoryMode), 0);
    RunOptions options;
    options.userId = runner;
    const RunResult result = Dir(PROGRAM_COMMAND, options, doscmd.path());
    EXPECT_EQ(result.status, NOT_LISTED) << c.what;
    EXPECT_TRUE(IsCreationError(result.errors, "tirloska.dat") ||
                IsCreationError(result.errors, "TIRLOSKA.DAT"))
        << c.what << ": " << result.errors;
    if (c.planted != nullptr) {
      EXPECT_EQ(tree.Read(std::string("work/") + c.planted), planted) << c.what;
    } else {
      EXPECT_FALSE(tree.Exists("work/tirloska.dat")) << c.what;
    }
  }
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += name + "\\";
  return joined;
}

TEST_F(DoscmdLimits, PathsPastPathMaxAreListedUpToWhatAnItemHolds) {
  // 5,000 bytes: past PATH_MAX, listed. 40,000 bytes: more than an item can hold, left out
  // and named.
  const std::vector<std::string> longChain(20, std::string(250, 'a'));
  const std::vector<std::string> tooLongChain(160, std::string(250, 'b'));
  tree.DeepFile("drive", longChain, "long.bak");
  tree.DeepFile("drive", tooLongChain, "too-long.bak");
  struct Removal {
    const TreeFixture& tree;
    ~Removal() { tree.RemoveDeep("drive"); }
  } removal{tree};
  const std::string listed = "C:\\" + Joined(longChain) + "long.bak";
  const std::string leftOut = "C:\\" + Joined(tooLongChain) + "too-long.bak";
  ASSERT_GT(listed.size(), 4096u);
  ASSERT_GT(leftOut.size(), 32767u);
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(Listing(), listed + "\r\n");
  EXPECT_EQ(result.errors,
            "doscmd: Not listed: " + leftOut +
                ": the path is longer than the 32767 bytes a line of the listing can hold\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(DoscmdLimits, FewDescriptorsGiveTheSameListing) {
  // 30 levels, and at each a second subdirectory after the deeper one: the climb back
  // must find every level again under a limit that holds far fewer than 30.
  std::string path = "drive";
  for (int level = 0; level < 30; ++level) {
    path += "/L" + std::to_string(level);
    tree.File(path + "/a.bak");
    tree.File(path + "/z/b.bak");
  }
  const RunResult unlimited = Dir(PROGRAM_COMMAND);
  ASSERT_EQ(unlimited.status, 0) << unlimited.errors;
  const std::string expected = Listing();
  RunOptions options;
  options.descriptorLimit = 16;
  const RunResult limited = Dir(PROGRAM_COMMAND, options);
  EXPECT_EQ(limited.errors, "");
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(Listing(), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 60);
}

TEST_F(DoscmdLimits, NoControlFromANameReachesATerminal) {
  // Listed, and shown escaped on the terminal.
  const std::vector<std::string> names = {
      "del\x7F.bak",
      "csi\x9B"
      "2J.bak",  // a raw C1 byte
      "c1-csi\xC2\x9B"
      "2J.bak",  // U+009B in UTF-8
      "osc\xC2\x9D"
      "0;x.bak",          // U+009D in UTF-8
      "caf\xC3\xA9.bak",  // printable: shown as it is
      "rlo\xE2\x80\xAE"
      "gpj.bak",  // U+202E, which would show the rest reversed
  };
  for (const std::string& name : names) tree.File("drive/" + name);
  // C0 controls: left out, and named with them escaped. An OSC that would set the window
  // title, and a CSI that would clear the screen.
  tree.File("drive/esc\x1B]0;t\x07.bak");
  tree.File("drive/cr\r\x1B[2J.bak");
  PtySession session(
      {{DOSCMD_BINARY, "/C", TO_OUTPUT}, {"DOS_DRIVE_C=" + tree.Path("drive")}, tree.Path("work")});
  EXPECT_EQ(session.WaitExit(), 1);
  for (const char c : session.Output()) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE((byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte > 0x9F)) || byte == '\r' ||
                byte == '\n')
        << "byte " << static_cast<int>(byte) << " reached the terminal";
  }
  const std::string screen = session.Screen();
  const std::string note = "doscmd: Not listed: ";
  for (const std::string& shown :
       {std::string(R"(C:\\c1-csi\302\2332J.bak)"), std::string("C:\\caf\xC3\xA9.bak"),
        std::string(R"(C:\\csi\2332J.bak)"), std::string(R"(C:\\del\177.bak)"),
        std::string(R"(C:\\osc\302\2350;x.bak)"), std::string(R"(C:\\rlo\342\200\256gpj.bak)"),
        note + R"(C:\\esc\033]0;t\a.bak)", note + R"(C:\\cr\r\033[2J.bak)"}) {
    EXPECT_NE(screen.find(shown), std::string::npos) << shown << " not in\n" << screen;
  }
  // The listing in a file keeps the host's bytes.
  const RunResult result = Dir(PROGRAM_COMMAND);
  EXPECT_EQ(result.status, 1);
  std::string expected;
  for (const std::string& name : InListingOrder(tree.Path("drive"), names)) {
    expected += "C:\\" + name + "\r\n";
  }
  EXPECT_EQ(Listing(), expected);
}

TEST_F(DoscmdLimits, HelpAndVersionAnswerAtOnce) {
  tree.File("drive/a.bak");
  const std::vector<std::vector<std::string>> helps = {{}, {"--help"}, {"/?"}};
  for (const std::vector<std::string>& arguments : helps) {
    const RunResult result = RunProgram(DOSCMD_BINARY, arguments, {tree.Path("work"), {}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    const std::string usage = "Usage: doscmd /C \"dir FILESPEC /B /S [> FILE | >> FILE]\"\n";
    EXPECT_EQ(result.output.rfind(usage, 0), 0u) << result.output;
    for (const char* named : {"DOS_DRIVE_A", "DOS_DRIVE_Z", "HOME", "LANG", "LC_ALL", "--help",
                              "/?", "--version", "Exit status", "  3  "}) {
      EXPECT_NE(result.output.find(named), std::string::npos) << named;
    }
  }
  const RunResult version = RunProgram(DOSCMD_BINARY, {"--version"}, {tree.Path("work"), {}});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "doscmd " TIRLOSKA_VERSION "\n");
  EXPECT_EQ(version.errors, "");
  EXPECT_TRUE(std::filesystem::is_empty(tree.Path("work")));
}

}  // namespace
