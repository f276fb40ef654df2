#pragma once
// Host text (another program's messages, an environment value, a host name) made safe for a
// terminal: a control byte in it would act there (set the window title, clear the screen)
// instead of being read. C0 controls, DEL, and C1 controls (U+0080 to U+009F in UTF-8, bytes
// 80h to 9Fh in a single-byte encoding, and in UTF-8 any byte that is not part of a valid
// character) are written escaped, as `ls -b` does. Everything else is kept byte for byte.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace printable_detail {
inline void Octal(unsigned char byte, std::string& out) {
  out += '\\';
  out += static_cast<char>('0' + ((byte >> 6) & 7));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// The length of the valid UTF-8 character at the start of text, 0 when there is none.
inline std::size_t Utf8Length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (at(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return length;
}
}  // namespace printable_detail

// The user's locale encodes text in UTF-8 (LC_ALL, else LC_CTYPE, else LANG, the first one
// set and not empty), read from the environment without touching the program's locale.
inline bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view text(value);
    for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
      const auto lower = [&](std::size_t k) { return static_cast<char>(text[i + k] | 0x20); };
      if (lower(0) == 'u' && lower(1) == 't' && lower(2) == 'f') {
        const std::size_t digit = text[i + 3] == '-' ? i + 4 : i + 3;
        if (digit < text.size() && text[digit] == '8') return true;
      }
    }
    return false;
  }
  return false;
}

// Calls piece(bytes, printable) for each character of `text` in the locale's encoding (UTF-8,
// else a single-byte one): a C0 control, DEL, a C1 control (U+0080 to U+009F in UTF-8, bytes
// 80h to 9Fh otherwise) and, in UTF-8, each byte that begins no valid character are not
// printable.
template <class Piece>
void ForEachCharacterPiece(std::string_view text, bool utf8, Piece&& piece) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 || !utf8) {
      piece(text.substr(i, 1), byte >= 0xA0 || (byte >= 0x20 && byte != 0x7F && byte < 0x80));
      ++i;
      continue;
    }
    const std::size_t length = printable_detail::Utf8Length(text.substr(i));
    // U+0080 to U+009F are C2 80 to C2 9F.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (length == 0) {
      piece(text.substr(i, 1), false);
      ++i;
    } else {
      piece(text.substr(i, length), !c1);
      i += length;
    }
  }
}

// The text with every control (and, in UTF-8, every invalid byte) escaped; LF and TAB kept,
// for messages of several lines.
inline std::string PrintableText(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  ForEachCharacterPiece(text, utf8, [&](std::string_view bytes, bool printable) {
    if (printable || bytes == "\n" || bytes == "\t") {
      out.append(bytes);
      return;
    }
    for (const char c : bytes) printable_detail::Octal(static_cast<unsigned char>(c), out);
  });
  return out;
}

// A host name as `ls -b` writes one to a terminal, so that it reads as one name whatever
// bytes it holds: a backslash doubled, BEL, BS, FF, LF, CR, HT and VT as \a \b \f \n \r \t
// \v, every other byte of a character that is not printable as a backslash and three octal
// digits. Blanks stay blanks.
inline std::string EscapedName(std::string_view name, bool utf8) {
  std::string out;
  out.reserve(name.size());
  ForEachCharacterPiece(name, utf8, [&](std::string_view bytes, bool printable) {
    if (printable) {
      if (bytes == "\\") out += '\\';
      out.append(bytes);
      return;
    }
    for (const char c : bytes) {
      const char* const letters = "\a\b\t\n\v\f\r";
      const char* const names = "abtnvfr";
      const char* found = c == '\0' ? nullptr : std::strchr(letters, c);
      if (found != nullptr) {
        out += '\\';
        out += names[found - letters];
      } else {
        printable_detail::Octal(static_cast<unsigned char>(c), out);
      }
    }
  });
  return out;
}
