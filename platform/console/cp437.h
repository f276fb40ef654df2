#pragma once
// Code page 437, the PC's character set, and the locale's encoding on the host side.
// Every byte of the screen is a CP437 glyph; the host terminal and files speak the locale's
// encoding (normally UTF-8), so text crosses between them here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_text.h"

// The Unicode character that shows byte `code` (01h-1Fh and 7Fh are the PC's glyphs, not
// controls; 00h shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t code);
// The same glyph as UTF-8.
std::string_view Cp437Utf8(std::uint8_t code);
// The byte whose glyph is `character`; nothing when code page 437 has no such glyph.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);
std::string Cp437ToUtf8(std::string_view bytes);

// Decodes the host's text, one byte at a time, into Unicode characters: UTF-8, or a
// single-byte encoding whose upper half is read once through iconv.
class LocaleCharset {
 public:
  enum class Step { MORE, CHARACTER, INVALID, BROKEN };

  // The encoding of the user's locale (LC_ALL, LC_CTYPE, LANG), without touching the
  // program's own locale.
  static LocaleCharset FromEnvironment();
  static LocaleCharset Utf8();
  // A single-byte encoding by its iconv name; ASCII with an empty upper half when iconv
  // does not know it.
  static LocaleCharset SingleByte(const char* name);

  // Feeds one byte; on CHARACTER, `character` holds the decoded one. INVALID: the bytes so
  // far make no character. BROKEN: an incomplete sequence was cut short by this byte, which
  // was not taken and must be fed again.
  Step Feed(std::uint8_t byte, char32_t& character);
  // True while a multi-byte sequence is incomplete.
  bool Partial() const { return needed_ > 0; }
  void Reset() { needed_ = 0; }

  // Host text to CP437; a character without a glyph there becomes '?'.
  std::string ToCp437(std::string_view host);
  // A host name (a path as the file system holds it) to CP437, one byte for each character
  // it names, so that a layout counts what shows: the character's glyph, '?' where CP437
  // has none, and a byte that is not valid in the encoding as its own glyph.
  std::string NameToCp437(std::string_view host);

 private:
  bool utf8_ = true;
  std::array<char32_t, 128> upper_{};  // single-byte: 80h-FFh, 0 where undefined
  int needed_ = 0;
  char32_t partial_ = 0;
  char32_t minimum_ = 0;
};
