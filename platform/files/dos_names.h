#pragma once
// DOS names as the program writes them, taken apart for the host: "X:\DIR\NAME.EXT" on a
// drive, "X:NAME" (relative on the drive, whose current directory is always its root), or
// a name relative to the host's current directory ("tirloska.log", "SUB\NAME.EXT"; a
// leading "\" without a drive also starts there, as the root of the current drive).

#include <string>
#include <string_view>
#include <vector>

enum class Wildcards { REFUSED, IN_NAME };

struct DosName {
  bool onDrive = false;        // names a drive ("X:" first)
  unsigned char drive = 0;     // the byte before the colon
  bool driveRelative = false;  // "X:NAME", no separator after the colon
  // The directories on the way, as written ("." and ".." included), then the last part.
  std::vector<std::string> directories;
  std::string name;
  // The name up to and including its last separator: the same text names the same place.
  std::string_view directoryText;
  bool hasWildcards = false;  // "*" or "?" in the last part (only with Wildcards::IN_NAME)
  // The directory text that the fields above were last taken from, as a copy: the next name
  // parsed into this one that begins with the same text takes only its last part apart.
  // Empty where there is none (and after a bad name).
  std::string parsedDirectoryText;
};

// Takes a non-empty name apart; a bad name fails with 64. Bad: a control character (0 to
// 31) or a double quote anywhere, a wildcard where none is allowed, an empty part (two
// separators together, or nothing after the last one). Both "\" and "/" separate, as on
// DOS. Every other byte is passed to the host unchanged: host names hold bytes DOS never
// allowed (",", "+", "[", ":" after the drive...), and refusing them would strand them.
DosName ParseDosName(std::string_view text, Wildcards wildcards);
// The same, into `parsed`, whose strings are reused (a bad name leaves it half filled).
void ParseDosName(std::string_view text, Wildcards wildcards, DosName& parsed);

// DOS wildcard matching, letter case ignored. The name and the pattern are each split at
// their last dot into a base and an extension (empty without a dot), and the two parts are
// matched separately: "*" matches any run of bytes, "?" any one byte, and "?" at the end of
// a part also matches nothing, as in DOS's blank-padded 8.3 fields. So "*.bak" matches
// every name whose extension is BAK in any case ("x.tar.bak" too), "a?c.*" matches "abc"
// and "axc.txt" but not "ac", "*.*" matches every name, and "*" only names without an
// extension, as on DOS.
bool MatchesWildcards(std::string_view pattern, std::string_view name);
