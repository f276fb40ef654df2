// Host text as the locale reads it: the UTF-8 decoder, the characters and cells of host
// text in UTF-8, 8-bit and ASCII encodings, what a terminal may be sent, and host text made
// printable for standard error.

#include "platform/host_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Status = Decoded::Status;

TEST(HostTextTest, Utf8Decoder) {
  struct Case {
    const char* what;
    std::string bytes;
    Status status;
    int length;
    char32_t character;
  };
  const Case cases[] = {
      {"ASCII", "a", Status::CHARACTER, 1, U'a'},
      {"two bytes", "\xc3\xa9x", Status::CHARACTER, 2, U'\u00e9'},
      {"three bytes", "\xe6\x97\xa5", Status::CHARACTER, 3, U'\u65e5'},
      {"four bytes", "\xf0\x9f\x98\x80", Status::CHARACTER, 4, U'\U0001F600'},
      {"the last character", "\xf4\x8f\xbf\xbf", Status::CHARACTER, 4, U'\U0010FFFF'},
      {"a lone continuation byte", "\x80z", Status::INVALID, 1, 0},
      {"a byte that begins nothing", "\xff", Status::INVALID, 1, 0},
      {"cut short by the end", "\xe2\x82", Status::INCOMPLETE, 2, 0},
      {"a lead byte alone at the end", "\xf0", Status::INCOMPLETE, 1, 0},
      {"cut short by a byte that continues nothing", "\xe2\x82z", Status::INVALID, 2, 0},
      {"overlong", "\xc0\xaf", Status::INVALID, 2, 0},
      {"overlong in three", "\xe0\x80\xaf", Status::INVALID, 3, 0},
      {"a surrogate", "\xed\xa0\x80", Status::INVALID, 3, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", Status::INVALID, 4, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const Decoded decoded = DecodeUtf8(test.bytes);
    EXPECT_EQ(decoded.status, test.status);
    EXPECT_EQ(decoded.length, test.length);
    EXPECT_EQ(decoded.character, test.character);
  }
  // The encoder writes back what the decoder reads, at every length.
  for (const char32_t character : {U'a', U'\u00e9', U'\u65e5', U'\U0001F600'}) {
    std::string bytes;
    AppendUtf8(bytes, character);
    const Decoded decoded = DecodeUtf8(bytes);
    EXPECT_EQ(decoded.character, character);
    EXPECT_EQ(decoded.length, bytes.size());
  }
}

// Each character of `text` as "cells:bytes", '-' for one that does not show.
std::string Cells(const HostEncoding& encoding, const std::string& text) {
  std::vector<HostCharacter> characters;
  encoding.Characters(text, characters);
  std::string out;
  for (const HostCharacter& character : characters) {
    if (!out.empty()) out += ' ';
    out += character.width == NOT_SHOWN ? "-" : std::to_string(character.width);
    out += ':' + std::to_string(character.length);
  }
  return out;
}

TEST(HostTextTest, CellsOfEachCharacterInUtf8) {
  const HostEncoding utf8 = HostEncoding::OfLocale("C.UTF-8");
  if (!utf8.Utf8()) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  struct Case {
    const char* what;
    std::string text;
    const char* cells;
  };
  const Case cases[] = {
      {"ASCII", "ab", "1:1 1:1"},
      {"Cyrillic", "\xd0\xbe\xd1\x82", "1:2 1:2"},
      {"East Asian wide", "\xe6\x97\xa5\xe6\x9c\xac", "2:3 2:3"},
      {"an emoji", "\xf0\x9f\x98\x80", "2:4"},
      {"a combining mark joins", "e\xcc\x81", "1:1 0:2"},
      {"C0 and DEL", "\x1b\x7f", "-:1 -:1"},
      {"C1 as UTF-8", "\xc2\x9b", "-:2"},
      // ALM, LRM, RLM, LRE..RLO (U+202E the override), LRI..PDI: they reorder what follows.
      {"bidirectional controls", "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae",
       "-:2 -:3 -:3 -:3 -:3"},
      {"bidirectional isolates", "\xe2\x81\xa6\xe2\x81\xa9", "-:3 -:3"},
      {"next to them, shown", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xaa", "0:3 1:3 0:3"},
      {"each invalid byte on its own", "\xe2\x82z\xff", "-:1 -:1 1:1 -:1"},
      {"a surrogate, byte by byte", "\xed\xa0\x80", "-:1 -:1 -:1"},
      {"no character at this code point", "\xcd\xb8", "-:2"},  // U+0378, unassigned
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(Cells(utf8, test.text), test.cells);
  }
  // The same from the codeset's name, without the user's locale.
  EXPECT_EQ(Cells(HostEncoding::OfCodeset("UTF-8"), "\xe6\x97\xa5"), "2:3");
}

TEST(HostTextTest, CellsOfEachCharacterIn8BitAndAscii) {
  const HostEncoding latin1 = HostEncoding::OfCodeset("ISO-8859-1");
  EXPECT_FALSE(latin1.Utf8());
  // é and ÿ show; 80h-9Fh (C1) do not; UTF-8 bytes are two Latin-1 characters.
  EXPECT_EQ(Cells(latin1, "\xe9\xff\x85\x9b"), "1:1 1:1 -:1 -:1");
  EXPECT_EQ(Cells(latin1, "\xc3\xa9"), "1:1 1:1");
  // KOI8-R names box drawing at 80h-9Fh, but an 8-bit terminal takes those bytes for
  // controls: never shown, never written.
  const HostEncoding koi8 = HostEncoding::OfCodeset("KOI8-R");
  EXPECT_EQ(Cells(koi8, "\x80\x9b\xc1"), "-:1 -:1 1:1");
  std::string out;
  EXPECT_FALSE(koi8.Encode(U'\u2500', out));  // ─ is 80h in KOI8-R
  EXPECT_TRUE(koi8.Encode(U'\u044e', out));   // ю is C0h
  EXPECT_EQ(out, "\xc0");
  // ASCII, as the C locale has it: nothing beyond 7Fh.
  for (const HostEncoding& ascii :
       {HostEncoding::OfLocale("C"), HostEncoding::OfLocale("POSIX"),
        HostEncoding::OfLocale("no_SUCH.locale"), HostEncoding::OfCodeset("EUC-JP")}) {
    EXPECT_FALSE(ascii.Utf8());
    EXPECT_EQ(Cells(ascii, "a\xc3\xa9\xa4\xa2"), "1:1 -:1 -:1 -:1 -:1");
    std::string written;
    EXPECT_FALSE(ascii.Encode(U'\u00e9', written));
    EXPECT_EQ(written, "");
  }
}

TEST(HostTextTest, DecodeForTypedText) {
  const HostEncoding latin1 = HostEncoding::OfCodeset("ISO-8859-1");
  const Decoded e = latin1.Decode("\xe9");
  EXPECT_EQ(e.status, Status::CHARACTER);
  EXPECT_EQ(e.character, U'\u00e9');
  EXPECT_EQ(HostEncoding::OfLocale("C").Decode("\xe9").status, Status::INVALID);
  EXPECT_EQ(HostEncoding::OfCodeset("UTF-8").Decode("\xc3").status, Status::INCOMPLETE);
}

TEST(HostTextTest, EncodeForTheTerminal) {
  struct Case {
    HostEncoding encoding;
    char32_t character;
    const char* written;  // null: cannot be written
  };
  const Case cases[] = {
      {HostEncoding::OfCodeset("UTF-8"), U'\u00e9', "\xc3\xa9"},
      {HostEncoding::OfCodeset("UTF-8"), U'\u2554', "\xe2\x95\x94"},
      {HostEncoding::OfCodeset("UTF-8"), U'\u009b', nullptr},  // C1 is a control everywhere
      {HostEncoding::OfCodeset("UTF-8"), U'\x1b', nullptr},
      {HostEncoding::OfCodeset("ISO-8859-1"), U'\u00e9', "\xe9"},
      {HostEncoding::OfCodeset("ISO-8859-1"), U'\u00a0', "\xa0"},
      {HostEncoding::OfCodeset("ISO-8859-1"), U'\u2554', nullptr},
      {HostEncoding::OfCodeset("ISO-8859-15"), U'\u20ac', "\xa4"},
      {HostEncoding::OfLocale("C"), U'A', "A"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<unsigned>(test.character));
    std::string out = "x";
    EXPECT_EQ(test.encoding.Encode(test.character, out), test.written != nullptr);
    EXPECT_EQ(out, std::string("x") + (test.written != nullptr ? test.written : ""));
  }
}

TEST(HostTextTest, PrintableTextEscapesWhatDoesNotShow) {
  struct Case {
    HostEncoding encoding;
    std::string text;
    std::string printable;
  };
  const Case cases[] = {
      {HostEncoding::OfCodeset("UTF-8"), "a\tb\n", "a\tb\n"},
      {HostEncoding::OfCodeset("UTF-8"), "t\x1b]0;x\x07", R"(t\033]0;x\007)"},
      {HostEncoding::OfCodeset("UTF-8"), "caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},
      {HostEncoding::OfCodeset("UTF-8"),
       "\xc2\x9b"
       "2J\xe2\x82",
       R"(\302\2332J\342\202)"},
      {HostEncoding::OfCodeset("ISO-8859-1"), "caf\xe9\x9b",
       R"(caf)"
       "\xe9"
       R"(\233)"},
      {HostEncoding::OfLocale("C"), "caf\xc3\xa9\x7f", R"(caf\303\251\177)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.printable);
    EXPECT_EQ(EscapedText(test.text, EscapeMode::MESSAGE, test.encoding), test.printable);
  }
}

// A message keeps its lines; a name is escaped whole as `ls -b` writes it.
TEST(HostTextTest, MessagesAndNamesEscapedEachInTheirMode) {
  struct Case {
    std::string text;
    bool utf8;
    std::string message;  // EscapeMode::MESSAGE
    std::string name;     // EscapeMode::NAME
  };
  const Case cases[] = {
      {"plain name.bak", true, "plain name.bak", "plain name.bak"},
      {"caf\xc3\xa9 \xe6\x97\xa5.bak", true, "caf\xc3\xa9 \xe6\x97\xa5.bak",
       "caf\xc3\xa9 \xe6\x97\xa5.bak"},
      {"two\nlines\tand a tab", true, "two\nlines\tand a tab", "two\\nlines\\tand a tab"},
      {"back\\slash", true, "back\\slash", "back\\\\slash"},
      {"\x1b]0;title\x07", true, "\\033]0;title\\007", "\\033]0;title\\a"},
      {"bell\a bs\b ff\f cr\r vt\v del\x7f", true,
       "bell\\007 bs\\010 ff\\014 cr\\015 vt\\013 del\\177",
       "bell\\a bs\\b ff\\f cr\\r vt\\v del\\177"},
      {"csi\xc2\x9b"
       "2J invalid\xff cut\xe6\x97",
       true, "csi\\302\\2332J invalid\\377 cut\\346\\227",
       "csi\\302\\2332J invalid\\377 cut\\346\\227"},
      {"gpj\xe2\x80\xae.bak", true, "gpj\\342\\200\\256.bak", "gpj\\342\\200\\256.bak"},
      // A single-byte encoding: 80h to 9Fh are its C1 controls, the rest its characters.
      {"latin\xe9 c1\x9b", false, "latin\xe9 c1\\233", "latin\xe9 c1\\233"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HostEncoding encoding = HostEncoding::OfCodeset(c.utf8 ? "UTF-8" : "ISO-8859-1");
    EXPECT_EQ(EscapedText(c.text, EscapeMode::MESSAGE, encoding), c.message);
    EXPECT_EQ(EscapedText(c.text, EscapeMode::NAME, encoding), c.name);
  }
}

// doscmd's DOS paths: as they are while every character shows, else escaped whole as a name
// (an escaped one always begins "X:\\"); a name inside an escaped path has its backslash as
// its octal, so that it cannot pass for a separator.
TEST(HostTextTest, DosPathsEscapedWholeOnlyWhereNeeded) {
  struct Case {
    std::string text;
    std::string inC;     // DOS_PATH in the C locale
    std::string inUtf8;  // DOS_PATH in C.UTF-8
  };
  const Case cases[] = {
      // Every character shows: as it is, backslashes and all.
      {R"(C:\sub\a b,c.bak)", R"(C:\sub\a b,c.bak)", R"(C:\sub\a b,c.bak)"},
      // The letter escapes, and octal for the other C0 bytes and DEL.
      {"C:\\a\rb\n\t\a\b\f\v.bak", R"(C:\\a\rb\n\t\a\b\f\v.bak)", R"(C:\\a\rb\n\t\a\b\f\v.bak)"},
      {"C:\\\x1B]0;x\x1A\x7F\x01", R"(C:\\\033]0;x\032\177\001)", R"(C:\\\033]0;x\032\177\001)"},
      // UTF-8: shown in C.UTF-8, bytes not valid in C.
      {"C:\\caf\xC3\xA9.bak", R"(C:\\caf\303\251.bak)", "C:\\caf\xC3\xA9.bak"},
      // C1 controls, as UTF-8 and as raw bytes; a cut-off sequence.
      {"C:\\\xC2\x9B"
       "2J\xC2\x9D",
       R"(C:\\\302\2332J\302\235)", R"(C:\\\302\2332J\302\235)"},
      {"C:\\\x9B\xE9\xC3", R"(C:\\\233\351\303)", R"(C:\\\233\351\303)"},
      // Two backslashes together would read as an escaped text: escaped too.
      {"C:\\\\x.bak", R"(C:\\\\x.bak)", R"(C:\\\\x.bak)"},
  };
  const HostEncoding inC = HostEncoding::OfLocale("C");
  const HostEncoding utf8 = HostEncoding::OfLocale("C.UTF-8");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.inC);
    EXPECT_EQ(EscapedText(test.text, EscapeMode::DOS_PATH, inC), test.inC);
    if (utf8.Utf8()) {
      EXPECT_EQ(EscapedText(test.text, EscapeMode::DOS_PATH, utf8), test.inUtf8);
    }
  }
  EXPECT_EQ(EscapedText("back\\slash", EscapeMode::DOS_PATH_PART, inC), R"(back\134slash)");
  EXPECT_EQ(EscapedText("odd\r\\dir\x1B", EscapeMode::DOS_PATH_PART, inC), R"(odd\r\134dir\033)");
  if (!utf8.Utf8()) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
}

// One line of the program's own stays one line whatever the host name in it holds.
TEST(HostTextTest, OneLineStaysOneLine) {
  const HostEncoding utf8 = HostEncoding::OfCodeset("UTF-8");
  EXPECT_EQ(EscapedText("kept /d/a\nb\tc.bak: why", EscapeMode::LINE, utf8),
            R"(kept /d/a\nb\tc.bak: why)");
  EXPECT_EQ(EscapedText("D:\\*.bak \x1b]0;x\x07 caf\xc3\xa9", EscapeMode::LINE, utf8),
            "D:\\*.bak \\033]0;x\\007 caf\xc3\xa9");
}

TEST(HostTextTest, TheUserEncodingFollowsTheEnvironment) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
  setenv("LC_ALL", "C.UTF-8", 1);
  const bool utf8 = HostEncoding::User().Utf8();
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(HostEncoding::User().Utf8());
  unsetenv("LC_ALL");
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(HostEncoding::User().Utf8(), utf8);
  setenv("LC_CTYPE", "POSIX", 1);  // LC_CTYPE before LANG
  EXPECT_FALSE(HostEncoding::User().Utf8());
  unsetenv("LC_CTYPE");
  unsetenv("LANG");
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
}

}  // namespace
