#pragma once
// Code page 437, the PC's character set, and typed text on its way into it. The program's own
// texts are CP437 bytes; the host terminal speaks the locale's encoding, so typed text
// crosses into CP437 here (and the screen's cells on their way out in terminal_text.h).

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
// The byte whose glyph is `character`; nothing when code page 437 has no such glyph.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// Typed text into Unicode characters, one byte at a time as keys arrive, by the locale's
// encoding (platform/host_text.h decides what the bytes are).
class LocaleCharset {
 public:
  enum class Step { MORE, CHARACTER, INVALID, BROKEN };

  explicit LocaleCharset(HostEncoding encoding) : encoding_(std::move(encoding)) {}
  // The encoding of the user's locale (LC_ALL, LC_CTYPE, LANG).
  static LocaleCharset FromEnvironment() { return LocaleCharset(HostEncoding::User()); }
  static LocaleCharset Utf8() { return LocaleCharset(HostEncoding::OfCodeset("UTF-8")); }

  // Feeds one byte; on CHARACTER, `character` holds the decoded one. INVALID: the bytes so
  // far make no character. BROKEN: an incomplete sequence was cut short by this byte, which
  // was not taken and must be fed again.
  Step Feed(std::uint8_t byte, char32_t& character);
  // True while a multi-byte sequence is incomplete.
  bool Partial() const { return pendingLength_ > 0; }
  void Reset() { pendingLength_ = 0; }

  // Host text to CP437 (the command tail); a character without a glyph there becomes '?'.
  std::string ToCp437(std::string_view host) const;

 private:
  HostEncoding encoding_;
  std::array<char, 4> pending_{};  // the bytes of a character not yet complete
  std::size_t pendingLength_ = 0;
};
