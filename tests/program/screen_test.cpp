// The real binary in a real pseudo-terminal: the screens cell by cell with their colours,
// the keys a user presses, and the terminal as it is given back after every kind of end.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/pty_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int BLACK = 0, BLUE = 1, GREY = 7, YELLOW = 14, WHITE = 15;

class ScreenTest : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> Start(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& env = {}) {
    return fixture.InTerminal(arguments, env);
  }

  // `directories` directories d0, d1, ... on the drive, each with `files` empty .bak files.
  void MakeBackupTree(int directories, int files) {
    for (int d = 0; d < directories; ++d) {
      const std::string dir = fixture.drive() + "/d" + std::to_string(d);
      fs::create_directory(dir);
      for (int f = 0; f < files; ++f) std::ofstream(dir + "/f" + std::to_string(f) + ".bak");
    }
  }

  // Exit status 0 and the terminal given back: modes, visible cursor.
  static void ExpectCleanEnd(PtySession& session) {
    EXPECT_EQ(session.WaitExit(), 0);
    EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
    EXPECT_TRUE(session.CursorVisible());
  }

  static void ExpectCells(const PtySession& session, int row, int first, int last, int foreground,
                          int background) {
    for (int column = first; column <= last; ++column) {
      const ScreenCell cell = session.Cell(row, column);
      EXPECT_EQ(cell.foreground, foreground) << "row " << row << " column " << column;
      EXPECT_EQ(cell.background, background) << "row " << row << " column " << column;
    }
  }

  // The closing notice: four full-width yellow-on-blue rows from `row` on, its two lines
  // centred.
  static void ExpectNotice(const PtySession& session, int row) {
    for (int r = row; r < row + 4; ++r) ExpectCells(session, r, 1, 80, YELLOW, BLUE);
    EXPECT_EQ(session.Row(row), "");
    EXPECT_EQ(session.Row(row + 1),
              "     Tirloska has finished. Every file it deleted is named in TIRLOSKA.LOG");
    EXPECT_EQ(session.Row(row + 2),
              "    in the current directory; files it could not delete are still in place.");
    EXPECT_EQ(session.Row(row + 3), "");
  }

  ProgramFixture fixture;
};

TEST_F(ScreenTest, PromptConfirmationAndAbortedEnding) {
  auto session = Start({});
  ASSERT_TRUE(session->WaitFor([&] {
    return session->Row(12).find("quit?") != std::string::npos && session->CursorRow() == 12 &&
           session->CursorColumn() == 70;
  })) << session->Screen();
  EXPECT_TRUE(session->CursorVisible());

  // The title: bright white on blue in columns 1 to 17, the rest of the rows as cleared.
  EXPECT_EQ(session->Row(1), ".Tirloska v1.2");
  EXPECT_EQ(session->Row(3), "COMPILED 05-18-95");
  EXPECT_EQ(session->Row(2).size(), 17U);
  for (int row = 1; row <= 3; ++row) {
    ExpectCells(*session, row, 1, 17, WHITE, BLUE);
    ExpectCells(*session, row, 18, 80, GREY, BLACK);
  }
  EXPECT_EQ(session->Row(4), "");
  EXPECT_EQ(session->Row(5), "");
  EXPECT_EQ(session->Row(6),
            "      This program will search all directories on a specified drive for ALL");
  EXPECT_EQ(session->Row(10), "  are processed.");
  ExpectCells(*session, 6, 7, 10, WHITE, BLACK);
  EXPECT_EQ(session->Row(12),
            "     What drive would you like to process, or [ENTER] alone to quit?");
  ExpectCells(*session, 12, 6, 46, WHITE, BLACK);
  ExpectCells(*session, 12, 47, 47, YELLOW, BLACK);
  ExpectCells(*session, 12, 48, 52, WHITE, BLACK);
  ExpectCells(*session, 12, 53, 53, YELLOW, BLACK);
  ExpectCells(*session, 12, 54, 69, WHITE, BLACK);

  session->Send("c\r");
  ASSERT_TRUE(session->WaitFor([&] {
    return session->Row(12).find("[Y/N] ?") != std::string::npos && session->CursorColumn() == 58;
  })) << session->Screen();
  EXPECT_EQ(session->Row(12), "                  You want to process drive C:   [Y/N] ?");
  ExpectCells(*session, 12, 19, 57, YELLOW, BLACK);
  EXPECT_EQ(session->Row(13), "");
  EXPECT_EQ(session->CursorRow(), 12);

  session->Send("n\r");
  ExpectCleanEnd(*session);
  EXPECT_EQ(session->Row(1), "Program aborted, no drives were processed!");
  ExpectCells(*session, 1, 1, 42, GREY, BLACK);
  ExpectNotice(*session, 2);
  EXPECT_EQ(session->CursorRow(), 6);
  EXPECT_EQ(session->CursorColumn(), 1);
  EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
}

TEST_F(ScreenTest, InvalidDriveScreenAndItsLogGroup) {
  auto session = Start({});
  ASSERT_TRUE(session->WaitForText("quit?"));
  session->Send("5\r");
  ExpectCleanEnd(*session);
  EXPECT_EQ(session->Row(1), "5: is not a valid DOS drive.");
  EXPECT_EQ(session->Row(2), "No Files Processed");
  ExpectCells(*session, 1, 1, 28, WHITE, BLACK);
  ExpectCells(*session, 2, 1, 18, WHITE, BLACK);
  ExpectNotice(*session, 3);
  EXPECT_EQ(fixture.Log(), InvalidDriveGroup("5"));
}

TEST_F(ScreenTest, NoFilesEndingWithTheInterpretersMessagesKeptOffTheScreen) {
  // Q names no drive: the interpreter says so on its standard error, which is this
  // terminal too, and lists nothing.
  auto session = Start({"q"});
  ExpectCleanEnd(*session);
  EXPECT_EQ(session->Row(1), "NO .BAK files were found on the drive Q:");
  EXPECT_EQ(session->Row(2), "Or invalid Drive specified");
  ExpectCells(*session, 1, 1, 40, GREY, BLACK);
  ExpectNotice(*session, 3);
  // What the interpreter said comes once, after the terminal is given back (the last
  // sequence shows the cursor), never among the screen's cells.
  const std::string& output = session->Output();
  const std::size_t said = output.find("Invalid drive");
  EXPECT_NE(said, std::string::npos);
  EXPECT_EQ(output.find("Invalid drive", said + 1), std::string::npos);
  EXPECT_GT(said, output.rfind("\x1b[?25h"));
  EXPECT_EQ(fixture.Log(), NoFilesGroup('Q'));
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
}

TEST_F(ScreenTest, TruecolorAndNoColor) {
  {
    auto session = Start({}, {"COLORTERM=truecolor"});
    ASSERT_TRUE(session->WaitForText("quit?"));
    ExpectCells(*session, 1, 1, 17, WHITE, BLUE);  // the harness maps VGA RGB back to DOS
    ExpectCells(*session, 12, 47, 47, YELLOW, BLACK);
    EXPECT_NE(session->Output().find("\x1b[38;2;"), std::string::npos);
    session->Send("\r");
    ExpectCleanEnd(*session);
  }
  {
    auto session = Start({}, {"NO_COLOR=1"});
    ASSERT_TRUE(session->WaitForText("quit?"));
    EXPECT_EQ(session->Row(12),
              "     What drive would you like to process, or [ENTER] alone to quit?");
    EXPECT_TRUE(session->Cell(1, 1).defaultColors);
    EXPECT_TRUE(session->Cell(12, 47).defaultColors);
    session->Send("\r");
    ExpectCleanEnd(*session);
  }
}

TEST_F(ScreenTest, CtrlCAtTheReplyBreaksTheRun) {
  auto session = Start({});
  ASSERT_TRUE(session->WaitForText("quit?"));
  session->Send("ab\x03");
  ASSERT_TRUE(session->WaitForText("Hit any key to return to system")) << session->Screen();
  EXPECT_EQ(session->Row(12),
            "     What drive would you like to process, or [ENTER] alone to quit? ab*Break*");
  EXPECT_EQ(session->Row(13), "Hit any key to return to system");
  session->Send("x");
  ExpectCleanEnd(*session);
  EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
}

// Ctrl+Break, or a signal, while the command interpreter is still listing: the run breaks
// at once and the interpreter is ended with it.
TEST_F(ScreenTest, BreakWhileTheInterpreterRuns) {
  const std::string interpreter = fixture.root() + "/slow-comspec";
  std::ofstream(interpreter) << "#!/bin/sh\necho $$ > interpreter.pid\nexec sleep 120\n";
  ::chmod(interpreter.c_str(), 0755);
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal == 0 ? "Ctrl+C" : "SIGTERM");
    auto session = Start({"c"}, {"COMSPEC=" + interpreter});
    ASSERT_TRUE(session->WaitFor([&] { return !fixture.ReadWork("interpreter.pid").empty(); }));
    const pid_t child = std::stoi(fixture.ReadWork("interpreter.pid"));
    if (signal == 0) {
      session->Send("\x03");
      ASSERT_TRUE(session->WaitForText("Hit any key to return to system")) << session->Screen();
      session->Send(" ");
    } else {
      session->Signal(signal);
    }
    ExpectCleanEnd(*session);
    EXPECT_NE(session->Screen().find("*Break*"), std::string::npos);
    EXPECT_NE(::kill(child, 0), 0) << "the interpreter still runs";
    EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
    fixture.WriteWork("interpreter.pid", "");
  }
}

// A pass over a large tree, broken at a random moment by a key or a signal.
class InterruptedPassTest : public ScreenTest {
 protected:
  static constexpr int DIRECTORIES = 100;
  static constexpr int FILES_PER_DIRECTORY = 1000;

  void SetUp() override { MakeBackupTree(DIRECTORIES, FILES_PER_DIRECTORY); }

  std::size_t FilesLeft() const {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fixture.drive())) {
      count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
  }

  std::string HostPath(std::string dosPath) const {
    EXPECT_EQ(dosPath.rfind("C:\\", 0), 0U) << dosPath;
    dosPath.erase(0, 2);
    for (char& c : dosPath) {
      if (c == '\\') c = '/';
    }
    return fixture.drive() + dosPath;
  }

  // What the run added to the log: the header, whole lines of deleted files, and at most one
  // line in flight (the path, perhaps with its full stops) whose file may or may not be gone.
  void ExpectLogTellsTheTruth(const std::string& added, std::size_t filesBefore) {
    ASSERT_EQ(added.rfind(PassHeader(), 0), 0U) << added.substr(0, 200);
    std::istringstream lines(added.substr(PassHeader().size()));
    std::string line;
    std::size_t deleted = 0;
    bool inFlight = false;
    const std::string suffix = "...............Deleted\r";
    while (std::getline(lines, line)) {
      if (lines.eof()) {  // no line end: the line in flight
        std::string path = line;
        if (path.size() > 15 && path.compare(path.size() - 15, 15, "...............") == 0) {
          path.resize(path.size() - 15);
        }
        EXPECT_EQ(path.rfind("C:\\d", 0), 0U) << line;
        inFlight = true;
        break;
      }
      ASSERT_GT(line.size(), suffix.size()) << line;
      ASSERT_EQ(line.compare(line.size() - suffix.size(), suffix.size(), suffix), 0) << line;
      EXPECT_FALSE(fs::exists(HostPath(line.substr(0, line.size() - suffix.size())))) << line;
      ++deleted;
    }
    const std::size_t gone = filesBefore - FilesLeft();
    EXPECT_TRUE(gone == deleted || (inFlight && gone == deleted + 1))
        << "gone " << gone << ", logged " << deleted << (inFlight ? " + 1 in flight" : "");
  }
};

TEST_F(InterruptedPassTest, KeysAndSignalsAtRandomMoments) {
  struct Interruption {
    const char* name;
    int signal;  // 0: Ctrl+C typed
    bool keyPrompt;
  };
  const Interruption interruptions[] = {
      {"Ctrl+C", 0, true},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGINT", SIGINT, true},
  };
  // A fresh seed each run, printed so that a failing run can be replayed with
  // TIRLOSKA_TEST_SEED set to it.
  const char* given = std::getenv("TIRLOSKA_TEST_SEED");
  const std::uint32_t seed = given != nullptr
                                 ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10))
                                 : std::random_device{}();
  std::printf("seed %u (TIRLOSKA_TEST_SEED=%u replays it)\n", seed, seed);
  RecordProperty("seed", static_cast<int>(seed & 0x7fffffff));
  SCOPED_TRACE("TIRLOSKA_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  for (const Interruption& interruption : interruptions) {
    SCOPED_TRACE(interruption.name);
    const std::string before = fixture.Log();
    const std::size_t filesBefore = FilesLeft();
    auto session = Start({"c"});
    ASSERT_TRUE(session->WaitForText("processing", 30000)) << session->Screen();
    session->Pump(static_cast<int>(random() % 200));
    if (interruption.signal == 0) {
      session->Send("\x03");
    } else {
      session->Signal(interruption.signal);
    }
    if (interruption.keyPrompt) {
      ASSERT_TRUE(session->WaitForText("Hit any key to return to system")) << session->Screen();
      EXPECT_NE(session->Screen().find("*Break*"), std::string::npos);
      session->Send(" ");
    }
    ExpectCleanEnd(*session);
    if (!interruption.keyPrompt) {
      EXPECT_EQ(session->Screen().find("Hit any key"), std::string::npos);
    }
    const std::string log = fixture.Log();
    ASSERT_EQ(log.rfind(before, 0), 0U);
    ExpectLogTellsTheTruth(log.substr(before.size()), filesBefore);
    // A broken pass leaves its listing for the next pass to replace.
    EXPECT_TRUE(fixture.WorkHas("tirloska.dat"));
    // The next run's group starts on a line of its own only when the last one was whole;
    // start the next case from a whole line so that each case can be read on its own.
    if (!fixture.Log().empty() && fixture.Log().back() != '\n') {
      fixture.WriteWork("tirloska.log", fixture.Log() + "\r\n");
    }
  }
}

}  // namespace

namespace {

// A printer that takes nothing: printer echo on at the prompt, a pass over 20,000 files
// ends with every file handled, or at once on Ctrl+C; the stuck printer is ended here.
class StuckPrinterTest : public ScreenTest {
 protected:
  static constexpr int DIRECTORIES = 20;
  static constexpr int FILES_PER_DIRECTORY = 1000;
  static constexpr int FILES = DIRECTORIES * FILES_PER_DIRECTORY;

  void SetUp() override {
    MakeBackupTree(DIRECTORIES, FILES_PER_DIRECTORY);
    bin_ = fixture.root() + "/bin";
    fs::create_directory(bin_);
    // Never reads its input, and tells who it is so that it can be ended.
    std::ofstream(bin_ + "/lp") << "#!/bin/sh\necho $$ >> \"$LP_PIDS\"\nexec sleep 600\n";
    ::chmod((bin_ + "/lp").c_str(), 0755);
  }

  void TearDown() override {
    std::ifstream pids(fixture.root() + "/lp.pids");
    for (pid_t pid = 0; pids >> pid;) ::kill(pid, SIGKILL);
  }

  std::unique_ptr<PtySession> StartWithEchoOn() {
    auto session =
        Start({}, {"PATH=" + bin_ + ":/usr/bin:/bin", "LP_PIDS=" + fixture.root() + "/lp.pids"});
    EXPECT_TRUE(session->WaitForText("quit?")) << session->Screen();
    session->Send("\x10");  // Ctrl+P: printer echo on
    EXPECT_TRUE(session->WaitFor([&] { return !fixture.ReadWork("../lp.pids").empty(); }));
    session->Send("c\r");
    EXPECT_TRUE(session->WaitForText("[Y/N]")) << session->Screen();
    session->Send("y\r");
    return session;
  }

  std::size_t LoggedLines() const {
    const std::string log = fixture.Log();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  }

  std::string bin_;
};

TEST_F(StuckPrinterTest, APassEndsWithEveryFileHandled) {
  auto session = StartWithEchoOn();
  ASSERT_TRUE(session->WaitExit(240000).has_value()) << session->Screen();
  EXPECT_TRUE(SameTerminalModes(session->InitialModes(), session->CurrentModes()));
  EXPECT_EQ(session->Row(1), " 20000 Files Processed, See TIRLOSKA.LOG for full information!");
  const std::string log = fixture.Log();
  EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), '\n')), FILES + 3);
  for (int d = 0; d < DIRECTORIES; ++d) {
    EXPECT_TRUE(fs::is_empty(fixture.drive() + "/d" + std::to_string(d))) << d;
  }
  // What the printer could not take was dropped with the bell.
  EXPECT_NE(session->Output().find('\a'), std::string::npos);
  EXPECT_FALSE(fixture.ReadWork("../lp.pids").empty());
}

TEST_F(StuckPrinterTest, CtrlCInTheMiddleEndsAtOnce) {
  auto session = StartWithEchoOn();
  ASSERT_TRUE(session->WaitFor([&] { return LoggedLines() > 1000; }, 120000)) << session->Screen();
  session->Send("\x03");
  ASSERT_TRUE(session->WaitForText("Hit any key to return to system")) << session->Screen();
  session->Send(" ");
  ExpectCleanEnd(*session);
  EXPECT_LT(LoggedLines(), static_cast<std::size_t>(FILES));
}

// Listed paths show as the characters they name (LANG=C.UTF-8), in the cells each takes. A path
// that names no file stops the run with the path still on row 15 (or 16), so the pass screen can be
// read at its end, in a pty and in the page.
TEST_F(ScreenTest, ListedPathsShowAsTheirCharacters) {
  const auto repeat = [](const std::string& piece, int count) {
    std::string out;
    for (int at = 0; at < count; ++at) out += piece;
    return out;
  };
  struct Case {
    std::string path;   // as listed: the host's bytes
    std::string shown;  // its cells, as UTF-8
    int cells;
  };
  const Case cases[] = {
      {"C:\\caf\xc3\xa9.bak", "C:\\caf\u00e9.bak", 11},
      {"C:\\\xe2\x82\xacuro.bak", "C:\\\u20acuro.bak", 10},
      {"C:\\\xe6\x97\xa5\xe6\x9c\xac.bak", "C:\\\u65e5\u672c.bak", 11},
      {"C:\\caf\xe9.bak", "C:\\caf?.bak", 11},
      // 53 cells fit after the progress text; 54 go whole to the next row.
      {"C:\\" + repeat("\xc3\xa9", 46) + ".bak", "C:\\" + repeat("\u00e9", 46) + ".bak", 53},
      {"C:\\" + repeat("\xc3\xa9", 47) + ".bak", "C:\\" + repeat("\u00e9", 47) + ".bak", 54},
  };
  const std::string progress = "  processing..............";
  const std::string message = "unknown error, shutting down";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    // The path after the progress text or whole on the next row, and the message after it
    // where it fits in the rest of that row.
    std::vector<std::string> rows = {progress};
    if (test.cells <= 53) {
      rows.back() += " " + test.shown;
    } else {
      rows.push_back(test.shown);
    }
    const int used = test.cells <= 53 ? 27 + test.cells : test.cells;
    if (80 - used >= static_cast<int>(message.size())) {
      rows.back() += message;
    } else {
      rows.push_back(message);
    }
    const std::string interpreter = fixture.FakeInterpreter(test.path + "\r\n");
    auto session = Start({"c"}, {"COMSPEC=" + interpreter});
    ASSERT_TRUE(session->WaitExit().has_value());
    std::string page;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      EXPECT_EQ(session->Row(15 + static_cast<int>(row)), rows[row]) << session->Screen();
      page += "\n" + rows[row];
    }
    const ProgramResult piped = fixture.Run({"c"}, "", {{"COMSPEC", interpreter}});
    EXPECT_NE(piped.output.find(page + "\n"), std::string::npos) << piped.output;
    // The log keeps the bytes as listed.
    EXPECT_NE(fixture.Log().find("\r\n" + test.path + "..............."), std::string::npos);
  }
}

// The files themselves, found by the interpreter: deleted by their bytes, logged by them.
TEST_F(ScreenTest, HostNamesAreDeletedAndLoggedByTheirBytes) {
  std::string longer;
  for (int count = 0; count < 60; ++count) longer += "\xc3\xa9";
  const std::vector<std::string> names = {"caf\xc3\xa9.bak", "\xe2\x82\xacuro.bak",
                                          "\xe6\x97\xa5\xe6\x9c\xac.bak", "caf\xe9.bak",
                                          longer + ".bak"};
  for (const std::string& name : names) fixture.MakeFile(name);
  const ProgramResult result = fixture.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);
  for (const std::string& name : names) {
    EXPECT_FALSE(fixture.DriveHas(name)) << name;
    EXPECT_NE(fixture.Log().find("C:\\" + name + "...............Deleted\r\n"), std::string::npos)
        << name;
  }
  // The long one went whole to row 16, which the pass does not blank: 60 cells, not 120.
  std::string shown = "C:\\";
  for (int count = 0; count < 60; ++count) shown += "\u00e9";
  EXPECT_NE(result.output.find("\n" + shown + ".bak Deleted\n"), std::string::npos)
      << result.output;
}

// `tirloska | cat` at a terminal: the terminal keeps its modes all along (the program's
// output is a pipe, and another program on it may hold them); a reply is a line typed and
// echoed there, and Ctrl+C (SIGINT from the terminal) breaks the run.
TEST_F(ScreenTest, BehindAPipeTheTerminalKeepsItsModes) {
  for (const bool breaks : {true, false}) {
    SCOPED_TRACE(breaks ? "Ctrl+C" : "replies");
    PtySession::Options options;
    // The shell and cat let the terminal's SIGINT go by, so that what the program makes of it
    // reaches the screen.
    options.argv = {"/bin/sh", "-c", "trap '' INT; \"$0\" | cat", TIRLOSKA_BINARY};
    options.env = {"DOS_DRIVE_C=" + fixture.drive()};
    options.cwd = fixture.work();
    fixture.MakeFile("a.bak");
    PtySession session(options);
    // The question is on show before anything is typed.
    ASSERT_TRUE(session.WaitForText("quit?")) << session.Screen();
    EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
    if (breaks) {
      session.Send("c\x03");
    } else {
      session.Send("c\r");
      ASSERT_TRUE(session.WaitForText("[Y/N]")) << session.Screen();
      EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
      session.Send("y\r");
    }
    EXPECT_EQ(session.WaitExit(), 0) << session.Screen();
    EXPECT_TRUE(SameTerminalModes(session.InitialModes(), session.CurrentModes()));
    EXPECT_EQ(session.Output().find("\x1b["), std::string::npos);
    if (breaks) {
      EXPECT_NE(session.Screen().find("*Break*"), std::string::npos) << session.Screen();
      EXPECT_TRUE(fixture.DriveHas("a.bak"));
      EXPECT_FALSE(fixture.WorkHas("tirloska.log"));
    } else {
      EXPECT_FALSE(fixture.DriveHas("a.bak"));
      EXPECT_NE(session.Screen().find("1 Files Processed"), std::string::npos) << session.Screen();
    }
  }
}

}  // namespace
