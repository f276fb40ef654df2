// The real binary in a pseudo-terminal under the C locale, an 8-bit one (Latin-1, made for
// the test) and UTF-8: what reaches the terminal is in the locale's encoding on every
// screen (the C locale gets ASCII alone, an 8-bit one never a byte from 80h to 9Fh), listed
// names show as the characters they name on row 15 and in the pages, and the progress row
// counts the cells they take.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host_text.h"
#include "tests/program/program_run.h"
#include "tests/support/locales.h"
#include "tests/support/pty_session.h"

namespace {

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int at = 0; at < count; ++at) out += piece;
  return out;
}

const char* const WIDE = "\xe6\x97\xa5";  // 日, two cells

// A listed name and what its path shows as in each locale (as UTF-8), with its cells there.
struct NameCase {
  const char* what;
  std::string name;
  std::string shown[3];  // in the C locale, Latin-1 and UTF-8
  int cells[3];

  const std::string& In(TestLocale locale) const { return shown[static_cast<int>(locale)]; }
  int CellsIn(TestLocale locale) const { return cells[static_cast<int>(locale)]; }
};

const NameCase NAMES[] = {
    {"caf\u00e9.bak",
     "caf\xc3\xa9.bak",
     {"caf??.bak", "caf\u00c3\u00a9.bak", "caf\u00e9.bak"},
     {9, 9, 8}},
    {"\\xbc0;x\\xbd.bak",
     "\xbc"
     "0;x\xbd.bak",
     {"?0;x?.bak", "\u00bc0;x\u00bd.bak", "?0;x?.bak"},
     {9, 9, 9}},
    {"caf\\xe9.bak (Latin-1)", "caf\xe9.bak", {"caf?.bak", "caf\u00e9.bak", "caf?.bak"}, {8, 8, 8}},
    {"\u043e\u0442\u0447\u0451\u0442.bak",
     "\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.bak",
     {"??????????.bak", "\u00d0\u00be\u00d1?\u00d1?\u00d1?\u00d1?.bak",
      "\u043e\u0442\u0447\u0451\u0442.bak"},
     {14, 14, 9}},
    {"\u65e5\u672c\u8a9e.bak",
     "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.bak",
     {"?????????.bak", "\u00e6?\u00a5\u00e6?\u00ac\u00e8\u00aa?.bak", "\u65e5\u672c\u8a9e.bak"},
     {13, 13, 10}},
    {"an emoji",
     "\xf0\x9f\x98\x80.bak",
     {"????.bak", "\u00f0???.bak", "\U0001F600.bak"},
     {8, 8, 6}},
    {"e and a combining acute",
     "e\xcc\x81.bak",
     {"e??.bak", "e\u00cc?.bak", "e\u0301.bak"},
     {7, 7, 5}},
    // A bidirectional control would make the name read as another ("rlogpj.bak" shown as
    // "rlo" and "kab.jpg" reversed): never shown as itself.
    {"a right-to-left override, U+202E",
     "rlo\xe2\x80\xaegpj.bak",
     {"rlo???gpj.bak", "rlo\u00e2?\u00aegpj.bak", "rlo?gpj.bak"},
     {13, 13, 11}},
    {"52 cells ending in a wide character",
     Repeat("a", 47) + WIDE,
     {Repeat("a", 47) + "???", Repeat("a", 47) + "\u00e6?\u00a5", Repeat("a", 47) + "\u65e5"},
     {50, 50, 49}},
};

class LocaleTest : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> Start(TestLocale locale, const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& env) {
    return fixture.InTerminal(arguments, env, locale == TestLocale::LATIN1);
  }

  Latin1Locale latin1;
  ProgramFixture fixture;
};

// Every screen of a run: the title, the introduction and prompt, the confirmation, the pass
// over real files with such names, the summary and the closing notice; the refusal of a
// drive letter typed in the locale; a break at the prompt, and its key prompt.
TEST_F(LocaleTest, EveryScreenIsInTheLocalesEncoding) {
  ForEachLocale(latin1, [&](TestLocale locale, const std::vector<std::string>& env) {
    // The names of backup files among them, as real files.
    int files = 0;
    for (const NameCase& name : NAMES) {
      if (!name.name.ends_with(".bak")) continue;
      fixture.MakeFile(name.name);
      ++files;
    }
    auto run = Start(locale, {}, env);
    ASSERT_TRUE(run->WaitForText("quit?")) << run->Screen();
    run->Send("c\r");
    ASSERT_TRUE(run->WaitForText("[Y/N]")) << run->Screen();
    run->Send("y\r");
    ASSERT_EQ(run->WaitExit(), 0) << run->Screen();
    const std::string summary = std::to_string(files) + " Files Processed";
    EXPECT_NE(run->Screen().find(summary), std::string::npos) << run->Screen();
    EXPECT_EQ(ForbiddenByte(locale, run->Output()), "");
    for (const NameCase& name : NAMES) {
      if (name.name.ends_with(".bak")) {
        EXPECT_FALSE(fixture.DriveHas(name.name)) << name.what;
      }
    }

    // é as the drive letter on the command line, in the locale's encoding: code page 437's
    // é where the locale has it, else '?', in the message of the ending it takes.
    const std::string e = locale == TestLocale::LATIN1 ? "\xe9" : "\xc3\xa9";
    auto refused = Start(locale, {e}, env);
    ASSERT_EQ(refused->WaitExit(), 0);
    const std::string letter = locale == TestLocale::C ? "?" : "\u00e9";
    EXPECT_NE(refused->Screen().find(letter + ":"), std::string::npos) << refused->Screen();
    EXPECT_EQ(ForbiddenByte(locale, refused->Output()), "");

    auto broken = Start(locale, {}, env);
    ASSERT_TRUE(broken->WaitForText("quit?")) << broken->Screen();
    broken->Send(e + "\x03");
    ASSERT_TRUE(broken->WaitForText("Hit any key to return to system")) << broken->Screen();
    // Typed, é shows where the locale has it; in the C locale it is no character (the bell).
    const std::string typed = locale == TestLocale::C ? "" : "\u00e9";
    EXPECT_NE(broken->Screen().find("? " + typed + "*Break*"), std::string::npos)
        << broken->Screen();
    broken->Send(" ");
    ASSERT_EQ(broken->WaitExit(), 0);
    EXPECT_EQ(ForbiddenByte(locale, broken->Output()), "");
  });
  if (!latin1.ok()) GTEST_SKIP() << "no Latin-1 locale: " << latin1.why();
}

// Row 15 with each name, held there by a listed path that names no file: the run ends on
// the failure it gives, so the pass screen can be read at its end. The same rows are in
// the page, in the locale's encoding.
TEST_F(LocaleTest, Row15ShowsEachNameInEachLocale) {
  const std::string progress = "  processing..............";
  const std::string message = "unknown error, shutting down";
  ForEachLocale(latin1, [&](TestLocale locale, const std::vector<std::string>& env) {
    for (const NameCase& name : NAMES) {
      SCOPED_TRACE(name.what);
      const std::string interpreter = fixture.FakeInterpreter("C:\\" + name.name + "\r\n");
      std::vector<std::string> withComspec = env;
      withComspec.push_back("COMSPEC=" + interpreter);
      auto session = Start(locale, {"c"}, withComspec);
      ASSERT_EQ(session->WaitExit(), 0);
      const int cells = 3 + name.CellsIn(locale);
      ASSERT_LE(cells, 53);
      std::string row = progress + " C:\\" + name.In(locale);
      std::string below;
      (80 - 27 - cells >= static_cast<int>(message.size()) ? row : below) += message;
      EXPECT_EQ(session->Row(15), row);
      // The reason follows on standard error once the terminal is given back, on the row
      // after the screen's last.
      if (!below.empty()) {
        EXPECT_EQ(session->Row(16), below);
      }
      const int reasonRow = below.empty() ? 16 : 17;
      EXPECT_EQ(session->Row(reasonRow).rfind("tirloska: cannot delete ", 0), 0u)
          << session->Row(reasonRow);
      RecordProperty(std::string(NameOf(locale)) + " " + name.what, session->Row(15));
      EXPECT_EQ(ForbiddenByte(locale, session->Output()), "");

      std::map<std::string, std::string> pipedEnv = {{"COMSPEC", interpreter}};
      for (const std::string& pair : env) {
        pipedEnv[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      }
      const ProgramResult piped = fixture.Run({"c"}, "", pipedEnv);
      std::string page = "\n" + row + "\n" + (below.empty() ? "" : below + "\n");
      if (locale == TestLocale::LATIN1) page = Latin1Bytes(page);
      EXPECT_NE(piped.output.find(page), std::string::npos) << piped.output;
      EXPECT_EQ(ForbiddenByte(locale, piped.output), "");
      // The log keeps the bytes as listed.
      EXPECT_NE(fixture.Log().find("\r\nC:\\" + name.name + "..............."), std::string::npos);
    }
  });
  if (!latin1.ok()) GTEST_SKIP() << "no Latin-1 locale: " << latin1.why();
}

// The progress row and the row below it, cell by cell, for names with wide characters at
// the 53-cell edge and at the screen's edge (UTF-8).
TEST_F(LocaleTest, TheProgressRowCountsCellsOfWideCharacters) {
  // The cells from column 1: ASCII one a character; a wide character, then "" in its right
  // half.
  const auto cells = [](std::vector<std::pair<std::string, bool>> pieces) {
    std::vector<std::string> out;
    for (const auto& [text, wide] : pieces) {
      if (wide) {
        out.push_back(text);
        out.push_back("");
      } else {
        for (const char c : text) out.emplace_back(1, c);
      }
    }
    out.resize(80, " ");
    return out;
  };
  const std::string progress = "  processing.............. ";
  const std::string message = "unknown error, shutting down";
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> row15, row16;  // the message, where it does not fit, on row 17
  };
  const Case cases[] = {
      {"53 cells, the wide character in columns 79 and 80", "C:\\" + Repeat("a", 48) + WIDE,
       cells({{progress + "C:\\" + Repeat("a", 48), false}, {WIDE, true}}),
       cells({{message, false}})},
      {"54 cells: whole to row 16", "C:\\" + Repeat("a", 49) + WIDE, cells({{progress, false}}),
       cells({{"C:\\" + Repeat("a", 49), false}, {WIDE, true}})},
      {"a wide character that would straddle column 80 of row 16 goes to row 17",
       "C:\\" + Repeat("a", 76) + WIDE + "b", cells({{progress, false}}),
       cells({{"C:\\" + Repeat("a", 76), false}})},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string interpreter = fixture.FakeInterpreter(test.path + "\r\n");
    auto session = Start(TestLocale::UTF8, {"c"}, {"COMSPEC=" + interpreter});
    ASSERT_EQ(session->WaitExit(), 0);
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE(column);
      EXPECT_EQ(session->Cell(15, column).text, test.row15[column - 1]);
      EXPECT_EQ(session->Cell(16, column).text, test.row16[column - 1]);
    }
  }
  // The last: row 17 holds the wide character, the rest of the name and the message.
  const std::string interpreter = fixture.FakeInterpreter(cases[2].path + "\r\n");
  auto session = Start(TestLocale::UTF8, {"c"}, {"COMSPEC=" + interpreter});
  ASSERT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(session->Row(17), std::string(WIDE) + "b" + message);
  EXPECT_EQ(session->Cell(17, 1).width, 2);
  EXPECT_EQ(session->Cell(17, 3).text, "b");
}

}  // namespace
