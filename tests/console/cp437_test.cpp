// Code page 437: the glyph of every byte, and the locale's text on its way in.

#include "platform/console/cp437.h"

#include "platform/console/terminal_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// Checks the table against iconv as an independent source. Codes below 0x80 are left out, since
// the control codes have glyphs here, which the next test covers.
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
    // iconv advances both pointers and lowers both counts, so they are set up afresh for each
    // byte.
    ASSERT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft),
              static_cast<std::size_t>(-1));
    // UTF-32LE puts the low byte first whatever the host's byte order: 0x82 comes out as E9 00 00
    // 00, which is U+00E9.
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
  const TerminalText utf8 = TerminalText::Utf8();
  for (const Case& test : cases) {
    EXPECT_EQ(utf8.Cp437(std::string(1, static_cast<char>(test.code))), test.utf8)
        << int{test.code};
  }
  EXPECT_EQ(utf8.Cp437("a\x82\x01"), "a\u00E9\u263A");
}

TEST(Cp437Test, EveryGlyphMapsBack) {
  // Starts at 1 because codes 0x00 and 0x20 both show as a blank, so a blank cannot lead back to
  // both.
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
  // The three bytes of the euro sign are one character and give one "?", not three.
  EXPECT_EQ(utf8.ToCp437("\xe2\x82\xac!"), "?!");  // no glyph
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xc3 escape.
  EXPECT_EQ(utf8.ToCp437("\xc3"
                         "b"),
            "?b");                             // broken sequence, next byte kept
  EXPECT_EQ(utf8.ToCp437("a\xe2\x82"), "a?");  // cut short at the end
  // Control codes pass through as the same bytes; they are not looked up as glyphs.
  EXPECT_EQ(utf8.ToCp437(std::string("\t\x01", 2)), std::string("\t\x01", 2));
  // The same é that took two bytes in UTF-8 is the single byte E9 here, and again becomes 0x82.
  LocaleCharset latin = LocaleCharset(HostEncoding::OfCodeset("ISO-8859-1"));
  EXPECT_EQ(latin.ToCp437("\xe9\xc7"), "\x82\x80");
}

}  // namespace
