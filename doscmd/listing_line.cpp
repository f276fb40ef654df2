#include "doscmd/listing_line.h"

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
  return path.find(',') != std::string_view::npos || path.front() == '"' ||
         isBlank(path.front()) || isBlank(path.back());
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

std::string ShownName(std::string_view name) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '<';
      shown += HEX[byte >> 4];
      shown += HEX[byte & 0x0F];
      shown += '>';
    } else {
      shown += c;
    }
  }
  return shown;
}
