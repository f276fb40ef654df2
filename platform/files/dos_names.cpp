#include "platform/files/dos_names.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/files/byte_runs.h"

namespace {
[[noreturn]] void BadName() { throw PlatformFailure{BAD_FILE_NAME}; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The bytes that a name's parts are looked at for: control characters, the double quote,
// the wildcards and the separators. Every other byte is part of a name as it is.
constexpr RuledBytes SPECIAL = MakeRuledBytes({'"', '*', '?', '\\', '/'}, true);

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

// The last part of a name, from `nameStart`, where no separator may follow; true when it is
// one (no separator in it), filled into `parsed`; a bad byte or an empty part fails with 64.
bool ParseLastPart(std::string_view text, std::size_t nameStart, Wildcards wildcards,
                   DosName& parsed) {
  bool wildcard = false;
  for (std::size_t i = nameStart;; ++i) {
    i += UnruledRun(SPECIAL, text.substr(i));
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsSeparator(static_cast<char>(byte))) return false;
    if (byte < 0x20 || byte == '"' || wildcards == Wildcards::REFUSED) BadName();
    wildcard = true;
  }
  if (nameStart == text.size()) BadName();
  const std::string_view name = text.substr(nameStart);
  parsed.name.assign(name.data(), name.size());
  parsed.hasWildcards = wildcard;
  parsed.directoryText = text.substr(0, nameStart);
  return true;
}
}  // namespace

void ParseDosName(std::string_view text, Wildcards wildcards, DosName& parsed) {
  // A pass reads the names of one directory one after another: where the text begins with
  // the directory text parsed last (which ends in a separator), the drive and the
  // directories are those already there, and only the last part is new. That text must hold
  // the second byte, which says whether a drive comes first: after "\x", the text "\:" is
  // drive "\" with nothing after it, not the name ":" in "\".
  const std::string& known = parsed.parsedDirectoryText;
  if (known.size() >= 2 && text.size() > known.size() &&
      std::memcmp(text.data(), known.data(), known.size()) == 0 &&
      ParseLastPart(text, known.size(), wildcards, parsed)) {
    return;
  }
  parsed.parsedDirectoryText.clear();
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

  // One pass over the bytes: the parts go into the strings already there, so that a name
  // parsed into the same DosName again costs no allocation, and a part equal to the one
  // there costs no copy. A wildcard is allowed in the last part only, which is known once
  // a separator follows it or the name ends.
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  std::size_t directories = 0;
  std::size_t partStart = start;
  bool wildcardInPart = false;
  for (std::size_t i = start;; ++i) {
    // The bytes up to the next one with a rule.
    i += UnruledRun(SPECIAL, text.substr(i));
    if (i < size) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte < 0x20 || byte == '"') BadName();
      if (byte == '*' || byte == '?') {
        if (wildcards == Wildcards::REFUSED) BadName();
        wildcardInPart = true;
        continue;
      }
    }
    // A separator, or the end: a part is complete.
    const std::string_view part(bytes + partStart, i - partStart);
    if (part.empty()) BadName();
    if (i == size) {
      if (std::string_view(parsed.name) != part) parsed.name.assign(part);
      parsed.hasWildcards = wildcardInPart;
      break;
    }
    if (wildcardInPart) BadName();  // before the last part
    if (directories == parsed.directories.size()) {
      parsed.directories.emplace_back(part);
    } else if (std::string_view(parsed.directories[directories]) != part) {
      parsed.directories[directories].assign(part);
    }
    ++directories;
    partStart = i + 1;
  }
  parsed.directories.resize(directories);
  parsed.directoryText = text.substr(0, partStart);
  // Known for the next name only where it ends in a separator: a name in the same directory
  // then begins with it and has no more separators.
  if (partStart > 0 && IsSeparator(text[partStart - 1])) {
    parsed.parsedDirectoryText.assign(parsed.directoryText);
  }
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
