#pragma once
// Host text (another program's messages, an environment value) made safe for a terminal:
// a control byte in it would act there (set the window title, clear the screen) instead of
// being read. C0 controls other than LF and TAB, DEL, and C1 controls (U+0080 to U+009F in
// UTF-8, bytes 80h to 9Fh in a single-byte encoding, and in UTF-8 any byte that is not part
// of a valid character) are written as a backslash and three octal digits, as `ls -b` does.
// Everything else is kept byte for byte.

#include <cstdlib>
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

// The text with every control (and, in UTF-8, every invalid byte) escaped.
inline std::string PrintableText(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
        printable_detail::Octal(byte, out);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    if (!utf8) {
      if (byte <= 0x9F) {
        printable_detail::Octal(byte, out);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const std::size_t length = printable_detail::Utf8Length(text.substr(i));
    // U+0080 to U+009F are C2 80 to C2 9F.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (length == 0 || c1) {
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < count; ++k) {
        printable_detail::Octal(static_cast<unsigned char>(text[i + k]), out);
      }
      i += count;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}
