#pragma once
// How the screen's cells are written out, on the terminal and in the pages (and to the
// printer): in the locale's encoding, as platform/host_text.h writes it. The program's own
// code page 437 glyphs that the encoding cannot write fall back to the nearest ASCII (box
// drawing to +, - and |, a no-break space to a blank, anything else to '?'), so that the C
// locale gets ASCII alone and an 8-bit locale never a byte from 80h to 9Fh.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/console/screen_model.h"
#include "platform/host_text.h"

class TerminalText {
 public:
  explicit TerminalText(HostEncoding encoding);
  // UTF-8, whatever the user's locale (the tests' terminal).
  static TerminalText Utf8() { return TerminalText(HostEncoding::OfCodeset("UTF-8")); }

  const HostEncoding& Encoding() const { return encoding_; }
  // What `cell` shows: nothing for the right half of a wide character, which its left half
  // covers.
  void AppendCell(const ModelCell& cell, std::string& out) const {
    if (cell.character < 0x80 && cell.marks[0] == 0) {
      if (cell.width != 0) out += static_cast<char>(cell.character);
      return;
    }
    Append(cell.character, cell.marks, out);
  }
  void AppendGlyphs(std::span<const Glyph> glyphs, std::string& out) const;
  // Code page 437 text (the program's own) as it shows.
  void AppendCp437(std::string_view bytes, std::string& out) const;
  std::string Cp437(std::string_view bytes) const;

 private:
  void Append(char32_t character, const std::array<char32_t, Glyph::MAX_MARKS>& marks,
              std::string& out) const;

  HostEncoding encoding_;
  std::array<std::string, 256> cp437_;  // each code page 437 glyph as written
};

// The nearest ASCII to `character`, for an encoding that cannot write it.
char NearestAscii(char32_t character);
