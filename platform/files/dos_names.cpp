#include "platform/files/dos_names.h"

#include "platform/ascii.h"
#include "platform/failure.h"

namespace {
[[noreturn]] void BadName() { throw PlatformFailure{BAD_FILE_NAME}; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// One part of a wildcard match (base or extension), iteratively with one point to go back
// to after the last "*".
bool MatchesPart(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starPattern = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // The name is used up: what is left of the pattern must be able to match nothing.
  for (; p < pattern.size(); ++p) {
    if (pattern[p] != '*' && pattern[p] != '?') return false;
  }
  return true;
}

void SplitAtLastDot(std::string_view text, std::string_view& base, std::string_view& extension) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    base = text;
    extension = {};
  } else {
    base = text.substr(0, dot);
    extension = text.substr(dot + 1);
  }
}
}  // namespace

DosName ParseDosName(std::string_view text, Wildcards wildcards) {
  DosName parsed;
  std::size_t start = 0;
  if (text.size() >= 2 && text[1] == ':') {
    parsed.onDrive = true;
    parsed.drive = static_cast<unsigned char>(text[0]);
    start = 2;
    parsed.driveRelative = start >= text.size() || !IsSeparator(text[start]);
  }
  if (start < text.size() && IsSeparator(text[start])) ++start;

  const std::size_t lastSeparator = text.find_last_of("\\/");
  const std::size_t nameStart =
      lastSeparator == std::string_view::npos || lastSeparator < start ? start : lastSeparator + 1;
  parsed.directoryText = text.substr(0, nameStart);

  std::size_t partStart = start;
  for (std::size_t i = start; i <= text.size(); ++i) {
    if (i < text.size()) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x20 || byte == '"') BadName();
      if (byte == '*' || byte == '?') {
        if (i < nameStart || wildcards == Wildcards::REFUSED) BadName();
        parsed.hasWildcards = true;
      }
      if (!IsSeparator(text[i])) continue;
    }
    std::string_view part = text.substr(partStart, i - partStart);
    if (part.empty()) BadName();
    if (i < text.size()) {
      parsed.directories.emplace_back(part);
    } else {
      parsed.name = std::string(part);
    }
    partStart = i + 1;
  }
  return parsed;
}

bool MatchesWildcards(std::string_view pattern, std::string_view name) {
  std::string_view patternBase;
  std::string_view patternExtension;
  std::string_view nameBase;
  std::string_view nameExtension;
  SplitAtLastDot(pattern, patternBase, patternExtension);
  SplitAtLastDot(name, nameBase, nameExtension);
  return MatchesPart(patternBase, nameBase) && MatchesPart(patternExtension, nameExtension);
}
