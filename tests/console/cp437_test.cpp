// Code page 437: the glyph of every byte, and the locale's text on its way in.

#include "platform/console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

TEST(Cp437Test, UpperHalfAgreesWithIconv) {
  iconv_t converter = iconv_open("UTF-32LE", "CP437");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  for (int code = 0x80; code < 0x100; ++code) {
    char in[1] = {static_cast<char>(code)};
    unsigned char out[4] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = 4;
    ASSERT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft),
              static_cast<std::size_t>(-1));
    const char32_t expected = out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24);
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), expected) << std::hex << code;
  }
  iconv_close(converter);
}

TEST(Cp437Test, GlyphsOfTheControlCodes) {
  struct Case {
    std::uint8_t code;
    const char* utf8;
  };
  const Case cases[] = {{0x00, " "},      {0x01, "\u263A"}, {0x02, "\u263B"}, {0x07, "\u2022"},
                        {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x1A, "\u2192"}, {0x1B, "\u2190"},
                        {0x1F, "\u25BC"}, {0x20, " "},      {0x41, "A"},      {0x7E, "~"},
                        {0x7F, "\u2302"}, {0xB0, "\u2591"}, {0xDB, "\u2588"}, {0xFF, "\u00A0"}};
  for (const Case& test : cases) {
    EXPECT_EQ(Cp437Utf8(test.code), test.utf8) << int{test.code};
  }
  EXPECT_EQ(Cp437ToUtf8("a\x82\x01"), "a\u00E9\u263A");
}

TEST(Cp437Test, EveryGlyphMapsBack) {
  for (int code = 1; code < 256; ++code) {
    const auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_FALSE(UnicodeToCp437(0x20AC).has_value());  // the euro sign
}

TEST(Cp437Test, LocaleTextToCp437) {
  LocaleCharset utf8 = LocaleCharset::Utf8();
  EXPECT_EQ(utf8.ToCp437("abc"), "abc");
  EXPECT_EQ(utf8.ToCp437("\xc3\xa9t\xc3\xa9"), "\x82t\x82");
  EXPECT_EQ(utf8.ToCp437("\xe2\x82\xac!"), "?!");  // no glyph
  EXPECT_EQ(utf8.ToCp437("\xc3"
                         "b"),
            "?b");                             // broken sequence, next byte kept
  EXPECT_EQ(utf8.ToCp437("a\xe2\x82"), "a?");  // cut short at the end
  EXPECT_EQ(utf8.ToCp437(std::string("\t\x01", 2)), std::string("\t\x01", 2));
  LocaleCharset latin = LocaleCharset::SingleByte("ISO-8859-1");
  EXPECT_EQ(latin.ToCp437("\xe9\xc7"), "\x82\x80");
}

TEST(Cp437Test, HostNamesOneCellACharacter) {
  struct Case {
    const char* name;
    std::string host;
    std::string cells;
  };
  const Case utf8Cases[] = {
      {"glyph", "D:\\caf\xc3\xa9.bak", "D:\\caf\x82.bak"},
      {"no glyph", "\xe2\x82\xacuro", "?uro"},
      {"two without glyph", "\xe6\x97\xa5\xe6\x9c\xac.bak", "??.bak"},
      {"four bytes, no glyph", "\xf0\x9f\x98\x80x", "?x"},
      {"a Latin-1 byte", "\xe9t\xe9", "\xe9t\xe9"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a\x80"
       "b"},
      {"a sequence broken off: its bytes, then the next",
       "\xe2\x82"
       "b",
       "\xe2\x82"
       "b"},
      {"cut short at the end", "a\xc3", "a\xc3"},
      {"a surrogate is no character", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"an overlong form is no character", "\xc0\xaf", "\xc0\xaf"},
      {"control bytes stay", std::string("\x01\x7f", 2), std::string("\x01\x7f", 2)},
  };
  LocaleCharset utf8 = LocaleCharset::Utf8();
  for (const Case& test : utf8Cases) {
    EXPECT_EQ(utf8.NameToCp437(test.host), test.cells) << test.name;
  }
  EXPECT_EQ(utf8.NameToCp437(std::string(60, 'x')).size(), 60U);
  std::string sixty;
  for (int count = 0; count < 60; ++count) sixty += "\xc3\xa9";
  EXPECT_EQ(utf8.NameToCp437(sixty), std::string(60, '\x82'));
  // A single-byte encoding: its characters, and a byte it leaves undefined as its glyph.
  LocaleCharset latin = LocaleCharset::SingleByte("ISO-8859-15");
  EXPECT_EQ(latin.NameToCp437("caf\xe9 \xa4"), "caf\x82 ?");  // the euro sign has no glyph
  LocaleCharset ascii = LocaleCharset::SingleByte("ANSI_X3.4-1968");
  EXPECT_EQ(ascii.NameToCp437("\xe9"), "\xe9");
}

}  // namespace
