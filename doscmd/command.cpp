/*
 * Takes the text after /C apart on two independent routes. ParseCommand refuses forbidden bytes,
 * cuts the text into tokens and accepts only the one dir form. FindRedirections scans the raw text
 * itself, so it still finds targets in a text that ParseCommand turns down. Both end words with
 * EndsWord, test bytes with IsRefused and split names through TakeApart, which keeps their
 * readings of an accepted command in step.
 */
#include "doscmd/command.h"

#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/files/dos_names.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Ends a word: blanks, the switch character and the redirection.
bool EndsWord(char c) { return IsBlank(c) || c == '/' || c == '>'; }

// Bytes that would mean something to a real command interpreter (pipes, input
// redirection, command separators, quoting) or that no command line holds.
bool IsRefused(unsigned char c) {
  // The parameter is unsigned because bytes from 0x80 up, negative in a signed char, would fall
  // below 0x20 and be refused. Tab passes, as it counts as a blank.
  return c == '|' || c == '<' || c == '&' || c == '"' || (c < 0x20 && c != '\t') || c == 0x7F;
}

struct Token {
  enum Kind { WORD, SWITCH, TRUNCATE, APPEND } kind;
  std::string_view text;
};

// The tokens hold views into text, so its bytes must outlive them. "dir X:\*.bak/b/s" gives the
// words "dir" and "X:\*.bak", then the switches "b" and "s".
bool Tokenize(std::string_view text, std::vector<Token>& tokens) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c)) {
      ++i;
    } else if (c == '>') {
      const bool append = i + 1 < text.size() && text[i + 1] == '>';
      i += append ? 2 : 1;
      if (i < text.size() && text[i] == '>') return false;  // ">>>"
      tokens.push_back({append ? Token::APPEND : Token::TRUNCATE, {}});
    } else {
      // A switch token leaves out its slash; a lone "/" gives an empty one, which ParseCommand
      // refuses by its length.
      const std::size_t start = c == '/' ? i + 1 : i;
      std::size_t end = start;
      while (end < text.size() && !EndsWord(text[end])) ++end;
      tokens.push_back({c == '/' ? Token::SWITCH : Token::WORD, text.substr(start, end - start)});
      i = end;
    }
  }
  return true;
}

// Resolves "." and ".." among the parts, never above the top.
void AddPart(std::vector<std::string>& directories, const std::string& part) {
  if (part == ".") return;
  if (part == "..") {
    if (!directories.empty()) directories.pop_back();
    return;
  }
  directories.push_back(part);
}

// A DOS name taken apart, with "." and ".." resolved; false for a bad name.
bool TakeApart(std::string_view text, Wildcards wildcards, DosPlace& place, bool& hasWildcards) {
  DosName name;
  try {
    name = ParseDosName(text, wildcards);
  } catch (const PlatformFailure&) {
    return false;
  }
  place.onDrive = name.onDrive;
  place.drive = name.drive;
  // Parts are added to what place already holds, so it must come in empty. For "X:\A\..\B\*.bak",
  // A is pushed, ".." pops it, and B remains.
  for (const std::string& part : name.directories) AddPart(place.directories, part);
  // A last part of "." or ".." is one more directory step and leaves name empty: ReadFileSpec then
  // lists all files there, while ReadTarget fails.
  if (name.name == "." || name.name == "..") {
    AddPart(place.directories, name.name);
  } else {
    place.name = name.name;
  }
  hasWildcards = name.hasWildcards;
  return true;
}

// Relies on the caller having checked for at least two characters with a colon second. The drive
// is stored before parsing, so it is set even when the name is bad.
void ReadFileSpec(std::string_view fileSpec, DirCommand& command) {
  command.fileSpec.onDrive = true;
  command.fileSpec.drive = static_cast<unsigned char>(fileSpec[0]);
  // "X:" and "X:\" name the root, "X:\DIR\" a directory: all of their files.
  std::string text(fileSpec);
  if (text.size() == 2 || text.back() == '\\') text += "*.*";
  bool hasWildcards = false;
  DosPlace place;
  if (!TakeApart(text, Wildcards::IN_NAME, place, hasWildcards)) return;
  command.specValid = true;
  command.fileSpec = std::move(place);
  if (command.fileSpec.name.empty()) {
    command.pattern = "*.*";
  } else {
    command.pattern = command.fileSpec.name;
    command.patternMayBeDirectory = !hasWildcards;
  }
}

bool ReadTarget(std::string_view target, DosPlace& place) {
  bool hasWildcards = false;
  if (!TakeApart(target, Wildcards::REFUSED, place, hasWildcards)) return false;
  return !place.name.empty();  // ".", "..": a directory, not a file
}

}  // namespace

std::optional<std::string> CommandText(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return std::nullopt;
  const std::string& first = arguments[1];
  if (first.size() < 2 || first[0] != '/' || AsciiLower(first[1]) != 'c') return std::nullopt;
  std::string text = first.substr(2);
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    // With "/C" on its own the text is still empty here, so the joined command gets no leading
    // blank.
    if (!text.empty()) text += ' ';
    text += arguments[i];
  }
  return text;
}

DirCommand ParseCommand(std::string_view text) {
  // The verdict starts as BAD_COMMAND, so each return before LIST is set is a refusal, even if the
  // redirection is already filled in.
  DirCommand command;
  for (const char c : text) {
    if (IsRefused(static_cast<unsigned char>(c))) return command;
  }
  std::vector<Token> tokens;
  if (!Tokenize(text, tokens) || tokens.empty()) return command;
  const Token& verb = tokens[0];
  if (verb.kind != Token::WORD || !EqualIgnoringAsciiCase(verb.text, "dir")) {
    return command;
  }
  bool bare = false;
  bool subdirectories = false;
  std::optional<std::string_view> fileSpec;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    switch (token.kind) {
      case Token::SWITCH:
        if (token.text.size() != 1) return command;
        if (AsciiLower(token.text[0]) == 'b') {
          bare = true;
        } else if (AsciiLower(token.text[0]) == 's') {
          subdirectories = true;
        } else {
          return command;
        }
        break;
      case Token::WORD:
        if (fileSpec) return command;
        fileSpec = token.text;
        break;
      case Token::TRUNCATE:
      case Token::APPEND:
        // Refuses a second redirection, one that ends the text, and one followed by a switch or
        // another ">", as in "> > a".
        if (command.redirection != Redirection::NONE || i + 1 == tokens.size() ||
            tokens[i + 1].kind != Token::WORD) {
          return command;
        }
        command.redirection =
            token.kind == Token::APPEND ? Redirection::APPEND : Redirection::TRUNCATE;
        ++i;  // the file, taken apart by FindRedirections
        break;
    }
  }
  // Only the bare listing of the whole tree, always of a named drive: there is no current
  // drive to fall back on.
  if (!bare || !subdirectories || !fileSpec || fileSpec->size() < 2 || (*fileSpec)[1] != ':') {
    return command;
  }
  // Set before the file name is parsed: a malformed name still counts as a dir command, only with
  // specValid left false.
  command.verdict = Verdict::LIST;
  ReadFileSpec(*fileSpec, command);
  return command;
}

std::vector<RedirectionTarget> FindRedirections(std::string_view text) {
  std::vector<RedirectionTarget> found;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '>') {
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i < text.size() && text[i] == '>') {
      ++run;
      ++i;
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !EndsWord(text[i])) ++i;
    const std::string_view word = text.substr(start, i - start);
    RedirectionTarget target;
    target.kind = run == 2 ? Redirection::APPEND : Redirection::TRUNCATE;
    bool refused = false;
    for (const char c : word) refused = refused || IsRefused(static_cast<unsigned char>(c));
    // ReadTarget runs last, on a word that passed the other tests. In "dir > /b" the word stops at
    // the slash and is empty, so the target is invalid, yet it is still returned for the caller to
    // see.
    target.valid = run <= 2 && !word.empty() && !refused && ReadTarget(word, target.place);
    found.push_back(std::move(target));
  }
  return found;
}
