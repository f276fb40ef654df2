#include "platform/console/terminal_text.h"

#include <algorithm>
#include <utility>

#include "platform/console/cp437.h"

namespace {
// Box drawing's straight lines, across and down, light and heavy, whole and dashed.
constexpr char32_t ACROSS[] = {0x2500, 0x2501, 0x2504, 0x2505, 0x2508, 0x2509, 0x254C, 0x254D,
                               0x2550, 0x2574, 0x2576, 0x2578, 0x257A, 0x257C, 0x257E};
constexpr char32_t DOWN[] = {0x2502, 0x2503, 0x2506, 0x2507, 0x250A, 0x250B, 0x254E, 0x254F,
                             0x2551, 0x2575, 0x2577, 0x2579, 0x257B, 0x257D, 0x257F};

bool OneOf(char32_t character, std::span<const char32_t> set) {
  return std::find(set.begin(), set.end(), character) != set.end();
}
}  // namespace

char NearestAscii(char32_t character) {
  if (character < 0x80) return static_cast<char>(character);
  if (character == 0x00A0) return ' ';  // no-break space
  if (character >= 0x2500 && character <= 0x257F) {
    // Box drawing: the straight lines keep their direction; corners, tees and crosses
    // become '+'.
    if (OneOf(character, ACROSS)) return '-';
    if (OneOf(character, DOWN)) return '|';
    return '+';
  }
  return '?';
}

TerminalText::TerminalText(HostEncoding encoding) : encoding_(std::move(encoding)) {
  for (int code = 0; code < 256; ++code) {
    std::string& glyph = cp437_[static_cast<std::size_t>(code)];
    const char32_t character = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    if (!encoding_.Encode(character, glyph)) glyph = NearestAscii(character);
  }
}

void TerminalText::Append(char32_t character, const std::array<char32_t, Glyph::MAX_MARKS>& marks,
                          std::string& out) const {
  if (character == 0) return;  // the right half of a wide character
  if (!encoding_.Encode(character, out)) {
    out += NearestAscii(character);
    return;  // marks on a fallback would sit on the wrong character
  }
  for (const char32_t mark : marks) {
    if (mark == 0) break;
    encoding_.Encode(mark, out);
  }
}

void TerminalText::AppendGlyphs(std::span<const Glyph> glyphs, std::string& out) const {
  for (const Glyph& glyph : glyphs) Append(glyph.character, glyph.marks, out);
}

void TerminalText::AppendCp437(std::string_view bytes, std::string& out) const {
  for (const char byte : bytes) out += cp437_[static_cast<unsigned char>(byte)];
}

std::string TerminalText::Cp437(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size());
  AppendCp437(bytes, out);
  return out;
}
