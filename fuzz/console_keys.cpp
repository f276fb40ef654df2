// The key decoder over arbitrary terminal bytes, fed in pieces as reads deliver them; and the
// same bytes as a host name on its way to the screen, in UTF-8, Latin-1 and ASCII.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/console/name_glyphs.h"
#include "platform/console/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the locale's encoding and where the input is cut into reads.
  const std::uint8_t control = data[0];
  static const LocaleCharset latin1 = LocaleCharset(HostEncoding::OfCodeset("ISO-8859-1"));
  static const LocaleCharset utf8 = LocaleCharset::Utf8();
  KeyDecoder decoder(control & 1 ? latin1 : utf8);
  std::vector<Key> keys;
  const std::size_t piece = (control >> 1) % 16 + 1;
  for (std::size_t at = 1; at < size; at += piece) {
    for (std::size_t i = at; i < at + piece && i < size; ++i) decoder.Feed(data[i], keys);
    // Now and then nothing more comes in time.
    if ((control & 0x80) != 0 && decoder.Pending()) decoder.Flush(keys);
  }
  decoder.Flush(keys);
  if (decoder.Pending()) std::abort();
  // Every byte gives at most one key, plus one for a sequence cut short at the end.
  if (keys.size() > size) std::abort();
  for (const Key& key : keys) {
    if (key.kind != KeyKind::CHARACTER && key.byte != 0) std::abort();
  }
  // A name gives at most one glyph a byte, each one or two cells, with no control in it,
  // and printable ASCII stays as it is. Written for the terminal, the C locale gets ASCII
  // alone and Latin-1 no byte from 80h to 9Fh.
  // Made once: each reads the locale's tables.
  static const HostEncoding encodings[] = {HostEncoding::OfCodeset("UTF-8"),
                                           HostEncoding::OfCodeset("ISO-8859-1"),
                                           HostEncoding::OfLocale("C")};
  static const TerminalText texts[] = {TerminalText(encodings[0]), TerminalText(encodings[1]),
                                       TerminalText(encodings[2])};
  const HostEncoding& encoding = encodings[(control >> 5) % 3];
  NameGlyphs names(encoding);
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<Glyph>& glyphs = names.Of(name);
  if (glyphs.size() > name.size()) std::abort();
  for (const Glyph& glyph : glyphs) {
    if (glyph.width < 1 || glyph.width > 2) std::abort();
    if (glyph.character < 0x20 || (glyph.character >= 0x7F && glyph.character <= 0x9F)) {
      std::abort();
    }
  }
  if (PlainAscii(name)) {
    for (std::size_t at = 0; at < name.size(); ++at) {
      if (glyphs[at].character != static_cast<unsigned char>(name[at])) std::abort();
    }
  }
  std::string written;
  texts[(control >> 5) % 3].AppendGlyphs(glyphs, written);
  for (const char c : written) {
    const auto byte = static_cast<unsigned char>(c);
    if (!encoding.Utf8() && byte >= 0x80 && byte <= 0x9F) std::abort();
    if (!encoding.Utf8() && (control >> 5) % 3 == 2 && byte >= 0x80) std::abort();
  }
  return 0;
}
