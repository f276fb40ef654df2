// How cells are written out in each encoding (the program's code page 437 glyphs, with the
// nearest ASCII where the encoding has none), and how a host name becomes glyphs.

#include "platform/console/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/name_glyphs.h"

namespace {

// Every code page 437 glyph as `text` writes it, the 256 of them in a row.
std::string AllGlyphs(const TerminalText& text) {
  std::string bytes;
  for (int code = 0; code < 256; ++code) bytes += static_cast<char>(code);
  return text.Cp437(bytes);
}

TEST(TerminalTextTest, OwnGlyphsInEachEncoding) {
  const TerminalText ascii(HostEncoding::OfLocale("C"));
  const TerminalText latin1(HostEncoding::OfCodeset("ISO-8859-1"));
  const TerminalText koi8(HostEncoding::OfCodeset("KOI8-R"));
  // The C locale gets ASCII alone; an 8-bit encoding never a byte from 80h to 9Fh, even
  // where it names a glyph there (KOI8-R's box drawing), and never a control.
  for (const TerminalText* text : {&ascii, &latin1, &koi8}) {
    const std::string all = AllGlyphs(*text);
    EXPECT_EQ(all.size(), 256U);  // one byte each
    for (const char c : all) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_GE(byte, 0x20);
      EXPECT_NE(byte, 0x7F);
      EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << static_cast<int>(byte);
      if (text == &ascii) {
        EXPECT_LT(byte, 0x80);
      }
    }
  }
  struct Case {
    std::string cp437, ascii, latin1, koi8, utf8;
  };
  const Case cases[] = {
      {"caf\x82", "caf?", "caf\xe9", "caf?", "caf\u00e9"},
      // Box drawing: lines keep their direction, corners and tees become '+'. KOI8-R has
      // the double lines from A0h on, the single ones only at 80h-9Fh.
      {"\xc9\xcd\xcb\xbb", "+-++", "+-++", "\xa5\xa0\xb8\xa8", "\u2554\u2550\u2566\u2557"},
      {"\xb3\xba\xc4\xc5\xda", "||-++", "||-++", "|\xa1-++", "\u2502\u2551\u2500\u253c\u250c"},
      // Shades, the PC's glyphs of control codes and the house: '?'.
      {"\xb0\xdb\x01\x7f", "????", "????", "????", "\u2591\u2588\u263a\u2302"},
      // NUL and the no-break space show as blanks.
      {std::string("\0\xff", 2), "  ", " \xa0", "  ", " \u00a0"},
      // KOI8-R has the degree sign, but at 9Ch.
      {"\xe1\xf8", "??", "\xdf\xb0", "??", "\u00df\u00b0"},
  };
  const TerminalText utf8 = TerminalText::Utf8();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.utf8);
    EXPECT_EQ(ascii.Cp437(test.cp437), test.ascii);
    EXPECT_EQ(latin1.Cp437(test.cp437), test.latin1);
    EXPECT_EQ(koi8.Cp437(test.cp437), test.koi8);
    EXPECT_EQ(utf8.Cp437(test.cp437), test.utf8);
  }
}

// "text/width" for each glyph, marks as "+U+XXXX".
std::string Described(const std::vector<Glyph>& glyphs) {
  std::string out;
  for (const Glyph& glyph : glyphs) {
    if (!out.empty()) out += ' ';
    std::string text;
    AppendUtf8(text, glyph.character);
    out += text + "/" + std::to_string(glyph.width);
    for (const char32_t mark : glyph.marks) {
      if (mark == 0) break;
      char hex[16];
      std::snprintf(hex, sizeof hex, "+U+%04X", static_cast<unsigned>(mark));
      out += hex;
    }
  }
  return out;
}

TEST(NameGlyphsTest, AHostNameBecomesGlyphs) {
  NameGlyphs utf8(HostEncoding::OfCodeset("UTF-8"));
  struct Case {
    const char* what;
    std::string name;
    const char* glyphs;
  };
  const Case cases[] = {
      {"ASCII", "a.b", "a/1 ./1 b/1"},
      {"wide", "\xe6\x97\xa5x", "\u65e5/2 x/1"},
      {"an emoji", "\xf0\x9f\x98\x80", "\U0001F600/2"},
      {"a mark joins the character before it", "e\xcc\x81", "e/1+U+0301"},
      {"marks past three are dropped", "a\xcc\x81\xcc\x82\xcc\x83\xcc\x84",
       "a/1+U+0301+U+0302+U+0303"},
      {"a mark with nothing before it stands on a blank", "\xcc\x81x", " /1+U+0301 x/1"},
      {"a mark after a '?' joins it", "\xff\xcc\x81", "?/1+U+0301"},
      {"controls, C1 and invalid bytes are '?', each invalid byte one", "\x1b\xc2\x9b\xe2\x82z",
       "?/1 ?/1 ?/1 ?/1 z/1"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(Described(utf8.Of(test.name)), test.glyphs);
  }
  NameGlyphs latin1(HostEncoding::OfCodeset("ISO-8859-1"));
  EXPECT_EQ(Described(latin1.Of("\xe9\x9b\xc3\xa9")), "\u00e9/1 ?/1 \u00c3/1 \u00a9/1");
  NameGlyphs ascii(HostEncoding::OfLocale("C"));
  EXPECT_EQ(Described(ascii.Of("\xe9x")), "?/1 x/1");
  EXPECT_TRUE(PlainAscii("C:\\a b~.bak"));
  EXPECT_FALSE(PlainAscii("a\x7f"));
  EXPECT_FALSE(PlainAscii("\xe9"));
}

TEST(TerminalTextTest, CellsAsTheyAreWritten) {
  const TerminalText utf8 = TerminalText::Utf8();
  ScreenModel screen;
  NameGlyphs names(HostEncoding::OfCodeset("UTF-8"));
  screen.WriteGlyphs(
      names.Of("\xe6\x97\xa5"
               "e\xcc\x81"));
  std::string out;
  for (int column = 1; column <= 4; ++column) utf8.AppendCell(screen.At(1, column), out);
  // The right half of the wide character adds nothing; the mark follows its character.
  EXPECT_EQ(out, "\u65e5e\u0301 ");
  // In Latin-1 a character it cannot write falls back as a glyph would.
  const TerminalText latin1(HostEncoding::OfCodeset("ISO-8859-1"));
  out.clear();
  latin1.AppendCell(screen.At(1, 1), out);
  EXPECT_EQ(out, "?");
}

}  // namespace
