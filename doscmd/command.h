#pragma once
// The command line of doscmd, the stand-in command interpreter: `doscmd /C TEXT`, where
// TEXT is the one command it knows,
//
//     dir FILESPEC /B /S [> FILE | >> FILE]
//
// switches in any order and either case, also glued together or to FILESPEC ("/b/s"), the
// redirection anywhere after the verb, with or without a blank after ">". FILESPEC is
// "X:\pattern" or "X:\DIR\...\pattern"; FILE a name in the current directory ("list.dat",
// "SUB\list.dat") or on a drive ("X:\DIR\list.dat").
//
// Taking the text apart is all this does: nothing in it is ever handed to a shell, and a
// pipe, "<", "&", a quote, a control character, another verb, another switch, a second
// FILESPEC or a second redirection makes the whole text a bad command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Verdict {
  LIST,         // a dir command to carry out
  BAD_COMMAND,  // "Bad command or file name": nothing is run and nothing is written
};

enum class Redirection { NONE, TRUNCATE, APPEND };

// A DOS name taken apart: "." and ".." already resolved inside the drive (or the current
// directory), never above its root.
struct DosPlace {
  bool onDrive = false;     // "X:" first; else relative to the current directory
  unsigned char drive = 0;  // the byte before the colon, as written
  std::vector<std::string> directories;
  std::string name;  // the last part; empty when the place is a directory
};

struct DirCommand {
  Verdict verdict = Verdict::BAD_COMMAND;
  // What to list: the files matching `pattern` in `fileSpec`'s directories and below. When the
  // FILESPEC is not a valid DOS name (an empty part, a wildcard in a directory) nothing can
  // match: specValid is false and the listing is empty.
  DosPlace fileSpec;
  std::string pattern;
  bool specValid = false;
  // A pattern without wildcards may name a directory, whose files are then all listed.
  bool patternMayBeDirectory = false;

  // Whether the text redirects; the file it names comes from FindRedirections.
  Redirection redirection = Redirection::NONE;
};

// The text after /C, as doscmd received it: arguments[0] is the program, arguments[1]
// "/C" or "/c" (the text may follow it directly, as "/Cdir ..."), the rest joined by
// single blanks. Nothing without /C: doscmd is no interactive shell.
std::optional<std::string> CommandText(const std::vector<std::string>& arguments);

// Takes TEXT apart. Pure: looks at nothing but the text.
DirCommand ParseCommand(std::string_view text);

// One "> FILE" or ">> FILE" of a command text.
struct RedirectionTarget {
  Redirection kind = Redirection::TRUNCATE;
  DosPlace place;
  // False when FILE cannot be a file: missing, a wildcard, an empty part, a byte that a
  // command line refuses, or ">>>".
  bool valid = false;
};

// Every redirection of TEXT, in order, whatever the rest of it turns out to be: a command
// interpreter sets up its redirections before it looks at the command, so even a bad
// command (an unknown verb, a drive letter such as "|", a pipe) leaves the files they name
// created. Pure, like ParseCommand; for a text that ParseCommand lists, the one
// redirection it finds is the same.
std::vector<RedirectionTarget> FindRedirections(std::string_view text);
