#include "platform/host_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

struct HostEncoding::Tables {
  bool utf8 = false;
  // UTF-8: the locale whose wcwidth tells the cells (null: none, and nothing beyond ASCII
  // shows). It lives as long as the tables.
  std::shared_ptr<std::remove_pointer_t<locale_t>> widths;
  // A single-byte encoding: what bytes 80h-FFh name, 0 where nothing.
  std::array<char32_t, 128> upper{};
  // The reverse, for the bytes a terminal may be sent (A0h-FFh), ordered by character.
  std::vector<std::pair<char32_t, std::uint8_t>> written;
};

namespace {
bool IsUtf8Name(const char* name) {
  return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}

// What is never shown as itself, in every encoding: the controls C0, DEL and C1, and the
// bidirectional controls (ALM, LRM, RLM, the embeddings, overrides and isolates), which
// reorder the text around them so that one name could be made to read as another.
bool Control(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F) || character == 0x061C ||
         character == 0x200E || character == 0x200F ||
         (character >= 0x202A && character <= 0x202E) ||
         (character >= 0x2066 && character <= 0x2069);
}

std::shared_ptr<std::remove_pointer_t<locale_t>> Owned(locale_t locale) {
  if (locale == static_cast<locale_t>(nullptr)) return nullptr;
  return {locale, [](locale_t owned) { freelocale(owned); }};
}

std::shared_ptr<HostEncoding::Tables> Utf8Tables(
    std::shared_ptr<std::remove_pointer_t<locale_t>> widths) {
  auto tables = std::make_shared<HostEncoding::Tables>();
  tables->utf8 = true;
  tables->widths = std::move(widths);
  return tables;
}

// What each byte from 80h on names in `codeset`, read once through iconv. An encoding with
// characters of several bytes (a byte that begins one but is cut short alone) is left as
// ASCII: its bytes are no characters of their own.
std::shared_ptr<HostEncoding::Tables> SingleByteTables(const char* codeset) {
  auto tables = std::make_shared<HostEncoding::Tables>();
  iconv_t converter = iconv_open("UTF-32LE", codeset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return tables;
  bool multiByte = false;
  for (int byte = 0x80; byte < 0x100 && !multiByte; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const std::size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    if (done == static_cast<std::size_t>(-1)) {
      multiByte = errno == EINVAL;
      continue;
    }
    if (outLeft == sizeof out - 4) {
      tables->upper[static_cast<std::size_t>(byte - 0x80)] =
          static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    }
  }
  iconv_close(converter);
  if (multiByte) {
    tables->upper.fill(0);
    return tables;
  }
  for (int byte = 0xA0; byte < 0x100; ++byte) {
    const char32_t character = tables->upper[static_cast<std::size_t>(byte - 0x80)];
    if (character != 0 && !Control(character)) {
      tables->written.emplace_back(character, static_cast<std::uint8_t>(byte));
    }
  }
  std::sort(tables->written.begin(), tables->written.end());
  return tables;
}

// The environment that decides the user's locale, as one text.
std::string LocaleVariables() {
  std::string key;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"}) {
    const char* value = std::getenv(name);
    key += value != nullptr ? value : "\x01";
    key += '\0';
  }
  return key;
}
}  // namespace

Decoded DecodeUtf8(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return {Decoded::Status::CHARACTER, 1, lead};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {Decoded::Status::INVALID, 1, 0};  // a continuation byte, or F8h-FFh
  }
  std::size_t got = 1;
  while (got < length && got < bytes.size() && (at(got) & 0xC0) == 0x80) {
    value = (value << 6) | (at(got) & 0x3F);
    ++got;
  }
  const auto count = static_cast<std::uint8_t>(got);
  if (got < length) {
    // Cut short: by the end of the bytes, or by a byte that continues nothing.
    return {got == bytes.size() ? Decoded::Status::INCOMPLETE : Decoded::Status::INVALID, count, 0};
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {Decoded::Status::INVALID, count, 0};
  }
  return {Decoded::Status::CHARACTER, count, value};
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

HostEncoding HostEncoding::User() {
  // Never destroyed: the messages on standard error are written from an exit handler too,
  // which may run after the program's statics are gone.
  struct Cache {
    std::string variables;
    std::shared_ptr<const Tables> user;
  };
  static Cache* const cache = new Cache;
  std::string now = LocaleVariables();
  if (cache->user == nullptr || now != cache->variables) {
    cache->user = OfLocale("").tables_;
    cache->variables = std::move(now);
  }
  return HostEncoding(cache->user);
}

HostEncoding HostEncoding::OfLocale(const char* name) {
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return OfCodeset("ANSI_X3.4-1968");
  const char* codeset = nl_langinfo_l(CODESET, locale);
  if (IsUtf8Name(codeset)) return HostEncoding(Utf8Tables(Owned(locale)));
  HostEncoding encoding(SingleByteTables(codeset));
  freelocale(locale);
  return encoding;
}

HostEncoding HostEncoding::OfCodeset(const char* codeset) {
  if (IsUtf8Name(codeset)) {
    return HostEncoding(
        Utf8Tables(Owned(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))));
  }
  return HostEncoding(SingleByteTables(codeset));
}

bool HostEncoding::Utf8() const { return tables_->utf8; }

Decoded HostEncoding::Decode(std::string_view bytes) const {
  if (tables_->utf8) return DecodeUtf8(bytes);
  const auto byte = static_cast<unsigned char>(bytes[0]);
  const char32_t character = byte < 0x80 ? byte : tables_->upper[byte - 0x80];
  if (byte >= 0x80 && character == 0) return {Decoded::Status::INVALID, 1, 0};
  return {Decoded::Status::CHARACTER, 1, character};
}

void HostEncoding::Characters(std::string_view text, std::vector<HostCharacter>& characters) const {
  characters.clear();
  const Tables& tables = *tables_;
  locale_t before = static_cast<locale_t>(nullptr);  // the thread's locale, while widths rule
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      characters.push_back({1, byte, Control(byte) ? NOT_SHOWN : std::int8_t{1}});
      ++at;
      continue;
    }
    if (!tables.utf8) {
      // Bytes 80h-9Fh are controls to an 8-bit terminal, whatever the encoding names.
      const char32_t character = tables.upper[byte - 0x80];
      const bool shown = byte >= 0xA0 && character != 0 && !Control(character);
      characters.push_back({1, character, shown ? std::int8_t{1} : NOT_SHOWN});
      ++at;
      continue;
    }
    const Decoded decoded = DecodeUtf8(text.substr(at));
    if (decoded.status != Decoded::Status::CHARACTER) {
      characters.push_back({1, 0, NOT_SHOWN});  // each byte of it on its own
      ++at;
      continue;
    }
    int width = NOT_SHOWN;
    if (!Control(decoded.character) && tables.widths != nullptr) {
      // wcwidth reads the thread's locale: the locale that knows the widths is put in force
      // once for the whole text, and the thread's own given back after it.
      if (before == static_cast<locale_t>(nullptr)) before = uselocale(tables.widths.get());
      width = wcwidth(static_cast<wchar_t>(decoded.character));
    }
    characters.push_back(
        {decoded.length, decoded.character, static_cast<std::int8_t>(width < 0 ? -1 : width)});
    at += decoded.length;
  }
  if (before != static_cast<locale_t>(nullptr)) uselocale(before);
}

bool HostEncoding::Encode(char32_t character, std::string& out) const {
  if (Control(character)) return false;
  if (character < 0x80) {
    out += static_cast<char>(character);
    return true;
  }
  if (tables_->utf8) {
    AppendUtf8(out, character);
    return true;
  }
  const auto& written = tables_->written;
  const auto found = std::lower_bound(written.begin(), written.end(),
                                      std::pair<char32_t, std::uint8_t>{character, 0});
  if (found == written.end() || found->first != character) return false;
  out += static_cast<char>(found->second);
  return true;
}

namespace {
// A byte as a backslash and three octal digits.
void AppendOctal(unsigned char byte, std::string& out) {
  out += '\\';
  out += static_cast<char>('0' + ((byte >> 6) & 7));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

bool AllShown(const std::vector<HostCharacter>& characters) {
  return std::all_of(characters.begin(), characters.end(),
                     [](const HostCharacter& character) { return character.width != NOT_SHOWN; });
}
}  // namespace

bool ShowsAsItIs(std::string_view text, const HostEncoding& encoding) {
  std::vector<HostCharacter> characters;
  encoding.Characters(text, characters);
  return AllShown(characters);
}

std::string EscapedText(std::string_view text, EscapeMode mode, const HostEncoding& encoding) {
  static constexpr std::string_view LETTERED = "\a\b\t\n\v\f\r";
  static constexpr std::string_view LETTERS = "abtnvfr";
  std::vector<HostCharacter> characters;
  encoding.Characters(text, characters);
  if (mode == EscapeMode::DOS_PATH) {
    if (text.find("\\\\") == std::string_view::npos && AllShown(characters)) {
      return std::string(text);
    }
    mode = EscapeMode::NAME;
  }
  // What a backslash that shows becomes.
  const std::string_view backslash = mode == EscapeMode::MESSAGE || mode == EscapeMode::LINE ? "\\"
                                     : mode == EscapeMode::NAME ? "\\\\"
                                                                : "\\134";
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const HostCharacter& character : characters) {
    const std::string_view bytes = text.substr(at, character.length);
    at += character.length;
    if (character.width != NOT_SHOWN) {
      if (bytes == "\\") {
        out += backslash;
      } else {
        out += bytes;
      }
      continue;
    }
    for (const char c : bytes) {
      if (mode == EscapeMode::MESSAGE || mode == EscapeMode::LINE) {
        // Prose keeps its lines and tabs (one line writes them as letters); anything else is
        // octal, never a letter escape.
        if (c == '\n' || c == '\t') {
          if (mode == EscapeMode::LINE) out += '\\';
          out += mode == EscapeMode::LINE ? (c == '\n' ? 'n' : 't') : c;
        } else {
          AppendOctal(static_cast<unsigned char>(c), out);
        }
      } else if (const std::size_t letter = LETTERED.find(c); letter != std::string_view::npos) {
        out += '\\';
        out += LETTERS[letter];
      } else {
        AppendOctal(static_cast<unsigned char>(c), out);
      }
    }
  }
  return out;
}

std::string PrintableText(std::string_view text) {
  return EscapedText(text, EscapeMode::MESSAGE, HostEncoding::User());
}
