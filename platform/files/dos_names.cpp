#include "platform/files/dos_names.h"

#include <array>

#include "platform/ascii.h"
#include "platform/failure.h"

namespace {
[[noreturn]] void BadName() { throw PlatformFailure{BAD_FILE_NAME}; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The bytes that a name's parts are looked at for: control characters, the double quote,
// the wildcards and the separators. Every other byte is part of a name as it is.
constexpr std::array<bool, 256> SPECIAL = [] {
  std::array<bool, 256> special{};
  for (int c = 0; c < 0x20; ++c) special[c] = true;
  for (const char c : {'"', '*', '?', '\\', '/'}) special[static_cast<unsigned char>(c)] = true;
  return special;
}();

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

void ParseDosName(std::string_view text, Wildcards wildcards, DosName& parsed) {
  parsed.onDrive = false;
  parsed.drive = 0;
  parsed.driveRelative = false;
  parsed.hasWildcards = false;
  std::size_t start = 0;
  if (text.size() >= 2 && text[1] == ':') {
    parsed.onDrive = true;
    parsed.drive = static_cast<unsigned char>(text[0]);
    start = 2;
    parsed.driveRelative = start >= text.size() || !IsSeparator(text[start]);
  }
  if (start < text.size() && IsSeparator(text[start])) ++start;

  // After the last separator (a loop of our own: find_last_of looks each byte up in the
  // set of two with a call).
  std::size_t nameStart = text.size();
  while (nameStart > start && !IsSeparator(text[nameStart - 1])) --nameStart;
  parsed.directoryText = text.substr(0, nameStart);

  // The parts go into the strings already there, so that a name parsed into the same
  // DosName again costs no allocation, and a part equal to the one there costs no copy.
  std::size_t directories = 0;
  std::size_t partStart = start;
  for (std::size_t i = start;; ++i) {
    // The bytes up to the next one with a rule.
    while (i < text.size() && !SPECIAL[static_cast<unsigned char>(text[i])]) ++i;
    if (i < text.size()) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x20 || byte == '"') BadName();
      if (byte == '*' || byte == '?') {
        if (i < nameStart || wildcards == Wildcards::REFUSED) BadName();
        parsed.hasWildcards = true;
        continue;
      }
    }
    // A separator, or the end: a part is complete.
    const std::string_view part = text.substr(partStart, i - partStart);
    if (part.empty()) BadName();
    if (i == text.size()) {
      if (parsed.name != part) parsed.name.assign(part);
      break;
    }
    if (directories == parsed.directories.size()) {
      parsed.directories.emplace_back(part);
    } else if (parsed.directories[directories] != part) {
      parsed.directories[directories].assign(part);
    }
    ++directories;
    partStart = i + 1;
  }
  parsed.directories.resize(directories);
}

DosName ParseDosName(std::string_view text, Wildcards wildcards) {
  DosName parsed;
  ParseDosName(text, wildcards, parsed);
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
