#pragma once
// Code page 437, the PC's character set, and the locale's encoding on the host side.
// Every byte of the screen is a CP437 glyph; the host terminal and files speak the locale's
// encoding (normally UTF-8), so text crosses between them here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host_text.h"

// The Unicode character that shows byte `code` (01h-1Fh and 7Fh are the PC's glyphs, not
// controls; 00h shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t code);
// The same glyph as UTF-8.
std::string_view Cp437Utf8(std::uint8_t code);
// The byte whose glyph is `character`; nothing when code page 437 has no such glyph.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);
std::string Cp437ToUtf8(std::string_view bytes);

// Typed text into Unicode characters, one byte at a time as keys arrive, by the locale's
// encoding (platform/host_text.h decides what the bytes are).
class LocaleCharset {
 public:
  enum class Step { MORE, CHARACTER, INVALID, BROKEN };

  explicit LocaleCharset(HostEncoding encoding) : encoding_(std::move(encoding)) {}
  // The encoding of the user's locale (LC_ALL, LC_CTYPE, LANG).
  static LocaleCharset FromEnvironment() { return LocaleCharset(HostEncoding::User()); }
  static LocaleCharset Utf8() { return LocaleCharset(HostEncoding::OfCodeset("UTF-8")); }
  // An encoding by its iconv name; ASCII when iconv does not know it.
  static LocaleCharset SingleByte(const char* name) {
    return LocaleCharset(HostEncoding::OfCodeset(name));
  }

  // Feeds one byte; on CHARACTER, `character` holds the decoded one. INVALID: the bytes so
  // far make no character. BROKEN: an incomplete sequence was cut short by this byte, which
  // was not taken and must be fed again.
  Step Feed(std::uint8_t byte, char32_t& character);
  // True while a multi-byte sequence is incomplete.
  bool Partial() const { return pendingLength_ > 0; }
  void Reset() { pendingLength_ = 0; }

  // Host text to CP437 (the command tail); a character without a glyph there becomes '?'.
  std::string ToCp437(std::string_view host) const;
  // A host name (a path as the file system holds it) to CP437, one byte for each character
  // it names, so that a layout counts what shows: the character's glyph, '?' where CP437
  // has none, and a byte that is not valid in the encoding as its own glyph.
  std::string NameToCp437(std::string_view host) const;

 private:
  HostEncoding encoding_;
  std::array<char, 4> pending_{};  // the bytes of a character not yet complete
  std::size_t pendingLength_ = 0;
};
