#include "platform/console/name_glyphs.h"

bool PlainAscii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

const std::vector<Glyph>& NameGlyphs::Of(std::string_view name) {
  encoding_.Characters(name, characters_);
  glyphs_.clear();
  for (const HostCharacter& character : characters_) {
    if (character.width == NOT_SHOWN) {
      glyphs_.push_back(Glyph{U'?'});
      continue;
    }
    if (character.width > 0) {
      Glyph glyph{character.character};
      glyph.width = static_cast<std::uint8_t>(character.width);
      glyphs_.push_back(glyph);
      continue;
    }
    if (glyphs_.empty()) glyphs_.push_back(Glyph{U' '});
    for (char32_t& mark : glyphs_.back().marks) {
      if (mark == 0) {
        mark = character.character;
        break;
      }
    }
  }
  return glyphs_;
}
