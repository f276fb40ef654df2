#pragma once
// How one path becomes one line of the listing. The program reads the listing item by
// item: an item ends at a comma or a line end, its leading blanks and tabs and trailing
// blanks are dropped, a double quote at its start makes it run to the next one, and a 1Ah
// byte ends the file. The program then hands each path to its file layer, which refuses a
// control character or a double quote in a name, and "*" or "?" anywhere but in the last
// part.

#include <string>
#include <string_view>

// True when a host file name can be the last part of a listed path and name exactly that
// one file: no control character (CR, LF and 1Ah among them), no double quote, no "\"
// (which would split it). "*" and "?" may stand there: the deletion takes a name's exact
// spelling first, so such a file can be deleted like any other.
bool FitsListing(std::string_view name);

// The same for a directory on the way, where "*" and "?" also cannot stand: the reader
// takes a wildcard before the last part for a bad name.
bool FitsListingDirectory(std::string_view name);

// True when the item rules would split or trim `path` as written: it holds a comma, begins
// with a double quote, or begins or ends with a blank or a tab. Such a path is written
// between double quotes, which keep it whole.
bool NeedsQuotes(std::string_view path);

// Appends `path` as one listing line: quoted when it needs to be, then CR LF.
void AppendListingLine(std::string_view path, std::string& line);

// A name as shown in a message: control bytes as <XX> in hexadecimal, so that a CR or LF in
// a name cannot break the message apart.
std::string ShownName(std::string_view name);
