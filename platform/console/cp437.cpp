/*
 * Maps characters between Unicode and code page 437. The reverse lookup searches the forward one,
 * so a change to a glyph table changes both directions. LocaleCharset builds on this: Feed gathers
 * typed bytes until the decoder finds a character, while ToCp437 converts whole strings and leaves
 * Feed's pending bytes alone.
 */
#include "platform/console/cp437.h"

namespace {
// 00h-7Fh: the PC's glyphs for the control codes and the house at 7Fh; ASCII between.
constexpr char32_t LOWER_GLYPHS[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t HOUSE = 0x2302;
constexpr char32_t UPPER_GLYPHS[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) {
  if (code < 0x20) return LOWER_GLYPHS[code];
  if (code < 0x7F) return code;
  if (code == 0x7F) return HOUSE;
  return UPPER_GLYPHS[code - 0x80];
}

// Printable ASCII maps to itself; any other character is searched for code by code. U+00E9, for
// example, is UPPER_GLYPHS[2], so it gives 82h. A control code such as U+000D is no glyph in the
// tables and gives nothing.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  // Code 0 can be left out: its blank is U+0020, which has already returned as 20h.
  for (int code = 1; code < 256; ++code) {
    if (code >= 0x20 && code < 0x7F) continue;
    if (Cp437ToUnicode(static_cast<std::uint8_t>(code)) == character) {
      return static_cast<std::uint8_t>(code);
    }
  }
  return std::nullopt;
}

// On entry pendingLength_ is below 4, since only MORE leaves bytes behind and only while there is
// room, so the store stays inside the array. In UTF-8, C3h gives MORE, then A9h gives CHARACTER
// with U+00E9.
LocaleCharset::Step LocaleCharset::Feed(std::uint8_t byte, char32_t& character) {
  pending_[pendingLength_++] = static_cast<char>(byte);
  const Decoded decoded = encoding_.Decode(std::string_view(pending_.data(), pendingLength_));
  switch (decoded.status) {
    case Decoded::Status::INCOMPLETE:
      if (pendingLength_ < pending_.size()) return Step::MORE;
      break;  // no character is longer: the decoder says so before this
    case Decoded::Status::CHARACTER:
      pendingLength_ = 0;
      character = decoded.character;
      return Step::CHARACTER;
    case Decoded::Status::INVALID:
      break;
  }
  // The bytes before this one began a character that this one does not continue: they are
  // reported, and this byte is fed again.
  const bool broken = decoded.length < pendingLength_;
  // Emptied for both outcomes, so the next byte fed starts a new character.
  pendingLength_ = 0;
  return broken ? Step::BROKEN : Step::INVALID;
}

std::string LocaleCharset::ToCp437(std::string_view host) const {
  std::string out;
  out.reserve(host.size());
  while (!host.empty()) {
    const Decoded decoded = encoding_.Decode(host);
    if (decoded.status != Decoded::Status::CHARACTER) {
      // A sequence cut off by the end of the text lands here too, not only invalid bytes.
      out += '?';
    } else if (decoded.character < 0x20 || decoded.character == 0x7F) {
      // Control bytes pass unchanged: they are the same codes in both worlds.
      out += static_cast<char>(decoded.character);
    } else {
      out += static_cast<char>(UnicodeToCp437(decoded.character).value_or('?'));
    }
    // The loop relies on a length of at least 1 even for undecodable bytes; with 0 it would never
    // end.
    host.remove_prefix(decoded.length);
  }
  return out;
}
