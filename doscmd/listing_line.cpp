#include "doscmd/listing_line.h"

#include <cwchar>
#include <cwctype>

bool FitsListing(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == '"' || byte == '\\') return false;
  }
  return true;
}

bool FitsListingDirectory(std::string_view name) {
  return FitsListing(name) && name.find_first_of("*?") == std::string_view::npos;
}

bool NeedsQuotes(std::string_view path) {
  if (path.empty()) return false;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  return path.find(',') != std::string_view::npos || isBlank(path.front()) || isBlank(path.back());
}

void AppendListingLine(std::string_view path, std::string& line) {
  if (NeedsQuotes(path)) {
    line += '"';
    line += path;
    line += '"';
  } else {
    line += path;
  }
  line += "\r\n";
}

namespace {

// The `ls -b` spelling of a control that has a letter of its own; 0 for none.
char EscapeLetter(unsigned char byte) {
  switch (byte) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

void AppendOctal(unsigned char byte, std::string& shown) {
  shown += '\\';
  shown += static_cast<char>('0' + (byte >> 6));
  shown += static_cast<char>('0' + ((byte >> 3) & 7));
  shown += static_cast<char>('0' + (byte & 7));
}

// Calls piece(bytes, printable) for each character of `text` as the locale decodes it; a
// byte that begins no valid character is a piece of its own, not printable.
template <class Piece>
void ForEachCharacter(std::string_view text, Piece&& piece) {
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < text.size()) {
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
    if (length == 0 || length > text.size() - i) {
      // A NUL, an invalid byte, or a sequence cut off at the end: one byte, shown as such.
      state = std::mbstate_t{};
      piece(text.substr(i, 1), false);
      ++i;
      continue;
    }
    piece(text.substr(i, length), std::iswprint(static_cast<std::wint_t>(wide)) != 0);
    i += length;
  }
}

}  // namespace

bool FitsListingPath(std::string_view path) {
  return path.size() <= MAX_LISTED_PATH && (path.empty() || path.front() != '"');
}

namespace {

// Appends `text` escaped: a printable backslash as `backslash`, every other printable
// character as it is, the rest as `ls -b` writes it.
void AppendEscaped(std::string_view text, std::string_view backslash, std::string& shown) {
  ForEachCharacter(text, [&](std::string_view bytes, bool printable) {
    if (printable) {
      if (bytes == "\\") {
        shown += backslash;
      } else {
        shown += bytes;
      }
      return;
    }
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (const char letter = EscapeLetter(byte)) {
        shown += '\\';
        shown += letter;
      } else {
        AppendOctal(byte, shown);
      }
    }
  });
}

bool Printable(std::string_view text) {
  bool printable = true;
  ForEachCharacter(text, [&](std::string_view, bool each) { printable = printable && each; });
  return printable;
}

}  // namespace

std::string ShownName(std::string_view name) {
  // Two backslashes in a row (a host name beginning with one) would read as an escaped
  // text: such a text is escaped too.
  if (name.find("\\\\") == std::string_view::npos && Printable(name)) return std::string(name);
  std::string shown;
  shown.reserve(name.size() * 2);
  AppendEscaped(name, "\\\\", shown);
  return shown;
}

std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names) {
  bool plain = true;
  for (const std::string_view name : names) {
    plain = plain && name.find('\\') == std::string_view::npos && Printable(name);
  }
  std::string shown(drive);
  if (names.empty()) return shown + '\\';
  for (const std::string_view name : names) {
    if (plain) {
      shown += '\\';
      shown += name;
    } else {
      shown += "\\\\";
      AppendEscaped(name, "\\134", shown);
    }
  }
  return shown;
}
