#include "platform/console/name_glyphs.h"

bool PlainAscii(std::string_view text) {
  // Every byte looked at, without a branch for each: the compiler makes it a few vector
  // steps for a path's length (a path is printed for every file of a pass).
  unsigned char outside = 0;
  for (const char c : text) {
    outside |= static_cast<unsigned char>(static_cast<unsigned char>(c) - 0x20) >= 0x5F;
  }
  return outside == 0;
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
