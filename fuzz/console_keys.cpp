// The key decoder over arbitrary terminal bytes, fed in pieces as reads deliver them; and the
// same bytes as a host name on its way to the screen.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the locale's encoding and where the input is cut into reads.
  const std::uint8_t control = data[0];
  KeyDecoder decoder(control & 1 ? LocaleCharset::SingleByte("ISO-8859-1") : LocaleCharset::Utf8());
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
  // A name gives one cell for each character or stray byte: never more cells than bytes,
  // and ASCII stays as it is.
  LocaleCharset charset =
      control & 1 ? LocaleCharset::SingleByte("ISO-8859-1") : LocaleCharset::Utf8();
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string cells = charset.NameToCp437(name);
  if (cells.size() > name.size()) std::abort();
  for (std::size_t at = 0; at < cells.size() && cells.size() == name.size(); ++at) {
    if (static_cast<std::uint8_t>(name[at]) < 0x80 && cells[at] != name[at]) std::abort();
  }
  return 0;
}
