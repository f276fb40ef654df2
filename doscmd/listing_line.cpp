#include "doscmd/listing_line.h"

#include <vector>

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

// Calls piece(bytes, printable) for each character of `text` as the locale reads it
// (platform/host_text.h); a byte that begins no valid character is a piece of its own, not
// printable.
template <class Piece>
void ForEachCharacter(std::string_view text, const HostEncoding& encoding, Piece&& piece) {
  std::vector<HostCharacter> characters;
  encoding.Characters(text, characters);
  for (const HostCharacter& character : characters) {
    piece(text.substr(0, character.length), character.width != NOT_SHOWN);
    text.remove_prefix(character.length);
  }
}

}  // namespace

bool FitsListingPath(std::string_view path) {
  return path.size() <= MAX_LISTED_PATH && (path.empty() || path.front() != '"');
}

std::string ShownName(std::string_view name) { return ShownName(name, HostEncoding::User()); }

std::string ShownName(std::string_view name, const HostEncoding& encoding) {
  // Two backslashes in a row (a host name beginning with one) would read as an escaped
  // text: such a text is escaped too.
  bool plain = name.find("\\\\") == std::string_view::npos;
  ForEachCharacter(name, encoding,
                   [&](std::string_view, bool printable) { plain = plain && printable; });
  if (plain) return std::string(name);
  std::string shown;
  shown.reserve(name.size() * 2);
  ForEachCharacter(name, encoding, [&](std::string_view bytes, bool printable) {
    if (printable) {
      if (bytes == "\\") shown += '\\';
      shown += bytes;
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
  return shown;
}
