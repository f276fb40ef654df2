/*
 * Decides whether a host name or path can stand as one listing line, writes that line, and builds
 * the form shown in messages. AppendListingLine checks nothing itself, so the FitsListing tests
 * have to come before it. The ShownPath overload without an encoding uses the user's.
 */
#include "doscmd/listing_line.h"

#include <algorithm>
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
  // Calling front or back on an empty view is undefined, so the empty path leaves first.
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

bool FitsListingPath(std::string_view path) {
  return path.size() <= MAX_LISTED_PATH && (path.empty() || path.front() != '"');
}

std::string ShownName(std::string_view name) {
  return EscapedText(name, EscapeMode::DOS_PATH, HostEncoding::User());
}

std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names) {
  return ShownPath(drive, names, HostEncoding::User());
}

std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names,
                      const HostEncoding& encoding) {
  // A single name that needs escaping switches the whole path to the escaped form, so one path
  // never mixes both.
  const bool plain = std::all_of(names.begin(), names.end(), [&](std::string_view name) {
    return name.find('\\') == std::string_view::npos && ShowsAsItIs(name, encoding);
  });
  std::string shown(drive);
  // Without names this is the drive's root, as in "D:\", with one backslash.
  if (names.empty()) return shown + '\\';
  for (const std::string_view name : names) {
    if (plain) {
      shown += '\\';
      shown += name;
    } else {
      shown += "\\\\";
      shown += EscapedText(name, EscapeMode::DOS_PATH_PART, encoding);
    }
  }
  return shown;
}
