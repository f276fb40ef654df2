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

namespace {

// Appends `text` escaped: a printable backslash as `backslash`, every other printable
// character as it is, the rest as `ls -b` writes it.
void AppendEscaped(std::string_view text, std::string_view backslash, const HostEncoding& encoding,
                   std::string& shown) {
  ForEachCharacter(text, encoding, [&](std::string_view bytes, bool printable) {
    if (printable) {
      if (bytes == "\\") {
        shown += backslash;
      } else {
        shown += bytes;
      }
      return;
    }
    AppendEscapedBytes(bytes, shown);
  });
}

bool Printable(std::string_view text, const HostEncoding& encoding) {
  bool printable = true;
  ForEachCharacter(text, encoding,
                   [&](std::string_view, bool each) { printable = printable && each; });
  return printable;
}

}  // namespace

std::string ShownName(std::string_view name) { return ShownName(name, HostEncoding::User()); }

std::string ShownName(std::string_view name, const HostEncoding& encoding) {
  // Two backslashes in a row (a host name beginning with one) would read as an escaped
  // text: such a text is escaped too.
  if (name.find("\\\\") == std::string_view::npos && Printable(name, encoding)) {
    return std::string(name);
  }
  std::string shown;
  shown.reserve(name.size() * 2);
  AppendEscaped(name, "\\\\", encoding, shown);
  return shown;
}

std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names) {
  return ShownPath(drive, names, HostEncoding::User());
}

std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names,
                      const HostEncoding& encoding) {
  bool plain = true;
  for (const std::string_view name : names) {
    plain = plain && name.find('\\') == std::string_view::npos && Printable(name, encoding);
  }
  std::string shown(drive);
  if (names.empty()) return shown + '\\';
  for (const std::string_view name : names) {
    if (plain) {
      shown += '\\';
      shown += name;
    } else {
      shown += "\\\\";
      AppendEscaped(name, "\\134", encoding, shown);
    }
  }
  return shown;
}
