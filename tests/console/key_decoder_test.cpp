// The terminal's byte sequences and the keys they are.

#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each kind but CHARACTER is expected with a zero second member, so the tables below name such a
// key by its kind alone.
Key K(KeyKind kind) { return Key{kind, 0}; }
// The byte is the code page 437 code of the character, not what the terminal sent: é arrives as C3
// A9 in UTF-8 and is expected as C(0x82).
Key C(std::uint8_t byte) { return Key{KeyKind::CHARACTER, byte}; }

// A new decoder for each call, so nothing pending from one case reaches the next. The flush stands
// for the end of the input: a lone Esc gives no key from Feed and becomes ESCAPE only here.
std::vector<Key> Decode(const std::string& bytes, bool flush = true) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(bytes, keys);
  if (flush) decoder.Flush(keys);
  return keys;
}

// `bytes` is built from a plain literal, so a zero byte in it would end the string early. `keys`
// is the whole result in order, flush included.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(KeyDecoderTest, Sequences) {
  // The number after the semicolon is one plus the modifiers (Shift 1, Alt 2, Ctrl 4): 5 is Ctrl,
  // 6 is Ctrl+Shift, 3 is Alt. Literals are split before an "a" because a hex escape would take it
  // as one more digit. A broken lead byte costs one NO_GLYPH and leaves the letter after it
  // intact, while the overlong pair C0 AF is one NO_GLYPH for both bytes.
  const Case cases[] = {
      {"letters", "aZ9 ~", {C('a'), C('Z'), C('9'), C(' '), C('~')}},
      {"CR is Enter", "\r", {K(KeyKind::ENTER)}},
      {"LF is Enter", "\n", {K(KeyKind::ENTER)}},
      {"CR LF is one Enter", "\r\n", {K(KeyKind::ENTER)}},
      {"LF LF is two", "\n\n", {K(KeyKind::ENTER), K(KeyKind::ENTER)}},
      {"Tab", "\t", {K(KeyKind::TAB)}},
      {"Backspace 7F", "\x7f", {K(KeyKind::BACKSPACE)}},
      {"Backspace 08", "\x08", {K(KeyKind::BACKSPACE)}},
      {"Ctrl+C", "\x03", {K(KeyKind::BREAK)}},
      {"Ctrl+S", "\x13", {K(KeyKind::PAUSE)}},
      {"Ctrl+P", "\x10", {K(KeyKind::PRINT_ECHO)}},
      {"other control", "\x01\x02", {K(KeyKind::UNUSABLE), K(KeyKind::UNUSABLE)}},
      {"Ctrl+Z", "\x1a", {K(KeyKind::SUSPEND)}},
      {"arrows", "\x1b[D\x1b[C\x1b[A", {K(KeyKind::LEFT), K(KeyKind::RIGHT), K(KeyKind::UNUSABLE)}},
      {"application arrows", "\x1bOD\x1bOC", {K(KeyKind::LEFT), K(KeyKind::RIGHT)}},
      {"Home and End, xterm", "\x1b[H\x1b[F", {K(KeyKind::HOME), K(KeyKind::END)}},
      {"Home and End, application", "\x1bOH\x1bOF", {K(KeyKind::HOME), K(KeyKind::END)}},
      {"Home and End, vt", "\x1b[1~\x1b[4~", {K(KeyKind::HOME), K(KeyKind::END)}},
      {"Home and End, rxvt", "\x1b[7~\x1b[8~", {K(KeyKind::HOME), K(KeyKind::END)}},
      {"Ins and Del", "\x1b[2~\x1b[3~", {K(KeyKind::INSERT), K(KeyKind::DEL)}},
      {"Ctrl+Left and Ctrl+Right",
       "\x1b[1;5D\x1b[1;5C",
       {K(KeyKind::CTRL_LEFT), K(KeyKind::CTRL_RIGHT)}},
      {"Ctrl+Shift+Left counts as Ctrl+Left", "\x1b[1;6D", {K(KeyKind::CTRL_LEFT)}},
      {"Alt+Left is Left", "\x1b[1;3D", {K(KeyKind::LEFT)}},
      {"old xterm Ctrl+arrows", "\x1b[5D\x1b[5C", {K(KeyKind::CTRL_LEFT), K(KeyKind::CTRL_RIGHT)}},
      {"rxvt Ctrl+arrows", "\x1bOd\x1bOc", {K(KeyKind::CTRL_LEFT), K(KeyKind::CTRL_RIGHT)}},
      {"Ctrl+End, xterm", "\x1b[1;5F", {K(KeyKind::CTRL_END)}},
      {"Ctrl+End, vt", "\x1b[4;5~\x1b[8;5~", {K(KeyKind::CTRL_END), K(KeyKind::CTRL_END)}},
      {"Ctrl+End, rxvt", "\x1b[8^", {K(KeyKind::CTRL_END)}},
      {"function keys",
       "\x1bOP\x1bOS\x1b[15~\x1b[24~\x1b[1;2P\x1b[[A\x1b[11^",
       {K(KeyKind::FUNCTION), K(KeyKind::FUNCTION), K(KeyKind::FUNCTION), K(KeyKind::FUNCTION),
        K(KeyKind::FUNCTION), K(KeyKind::FUNCTION), K(KeyKind::FUNCTION)}},
      {"Pause key", "\x1b[57362u", {K(KeyKind::PAUSE)}},
      {"page keys have no use", "\x1b[5~\x1b[6~", {K(KeyKind::UNUSABLE), K(KeyKind::UNUSABLE)}},
      {"unknown final", "\x1b[1;5Z", {K(KeyKind::UNUSABLE)}},
      {"private parameters", "\x1b[?1;2c", {K(KeyKind::UNUSABLE)}},
      {"Esc alone", "\x1b", {K(KeyKind::ESCAPE)}},
      {"Esc and a letter", "\x1bx", {K(KeyKind::ESCAPE), C('x')}},
      {"Esc Esc", "\x1b\x1b", {K(KeyKind::ESCAPE), K(KeyKind::ESCAPE)}},
      {"Esc then Ctrl+C", "\x1b\x03", {K(KeyKind::ESCAPE), K(KeyKind::BREAK)}},
      {"sequence cut by a control byte", "\x1b[1\x03", {K(KeyKind::UNUSABLE), K(KeyKind::BREAK)}},
      {"incomplete sequence at the end", "\x1b[1;", {K(KeyKind::UNUSABLE)}},
      {"UTF-8 to code page 437",
       "\xc3\xa9\xc3\x87\xe2\x96\x91\xc2\xa0",
       {C(0x82), C(0x80), C(0xB0), C(0xFF)}},
      {"the PC glyphs of control codes", "\xe2\x98\xba\xe2\x8c\x82", {C(0x01), C(0x7F)}},
      {"no glyph in code page 437",
       "\xe2\x82\xac"
       "a",
       {K(KeyKind::NO_GLYPH), C('a')}},
      {"broken UTF-8",
       "\xc3"
       "a\xff",
       {K(KeyKind::NO_GLYPH), C('a'), K(KeyKind::NO_GLYPH)}},
      {"overlong UTF-8", "\xc0\xaf", {K(KeyKind::NO_GLYPH)}},
      {"incomplete UTF-8 at the end", "\xe2\x82", {K(KeyKind::NO_GLYPH)}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Whole lists are compared, so an extra, missing or misplaced key fails too, and the loop
    // still goes on to the other cases.
    EXPECT_EQ(Decode(test.bytes), test.keys);
  }
}

TEST(KeyDecoderTest, IncompleteSequencesWaitForMoreBytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // No flush here: the byte may be the Esc key or the start of a sequence, so it is held and no
  // key is given yet.
  decoder.Feed("\x1b", keys);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_TRUE(keys.empty());
  decoder.Feed("[1;5", keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("D", keys);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(keys, std::vector<Key>{K(KeyKind::CTRL_LEFT)});
  // Emptied so that the last comparison covers the second sequence alone.
  keys.clear();
  // The first two of the three bytes of ░ (E2 96 91), as when a read ends inside a character.
  decoder.Feed("\xe2\x96", keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("\x91", keys);
  EXPECT_EQ(keys, std::vector<Key>{C(0xB0)});
}

TEST(KeyDecoderTest, SingleByteLocale) {
  // Latin-1 é is E9h, which is 82h in code page 437.
  KeyDecoder decoder(LocaleCharset(HostEncoding::OfCodeset("ISO-8859-1")));
  std::vector<Key> keys;
  // Each byte is a character of its own in this charset, so both keys come without a flush; in
  // UTF-8, E9 A4 would be the unfinished start of one character.
  decoder.Feed("\xe9\xa4", keys);
  // The outer parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(keys, (std::vector<Key>{C(0x82), K(KeyKind::NO_GLYPH)}));  // ¤ has no glyph
}

// A single "1" before the "~" would be Home, but a hundred digits fit no built-in integer. Just
// the first key is fixed; what follows it is left open.
TEST(KeyDecoderTest, OverlongParametersAreNoKey) {
  const std::vector<Key> keys = Decode("\x1b[" + std::string(100, '1') + "~");
  // Must stop the test when it fails, since front() of an empty vector is undefined.
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), K(KeyKind::UNUSABLE));
}

}  // namespace
