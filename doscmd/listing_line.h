#pragma once
// How one path becomes one line of the listing. The program reads the listing item by
// item: an item ends at a comma or a line end, its leading blanks and tabs and trailing
// blanks are dropped, a double quote at its start makes it run to the next one, and a 1Ah
// byte ends the file. The program then hands each path to its file layer, which refuses a
// control character or a double quote in a name, and "*" or "?" anywhere but in the last
// part.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_text.h"
#include "platform/text.h"

// The longest item the program reads back whole: a longer path cannot be listed.
constexpr std::size_t MAX_LISTED_PATH = Text::MAX_LENGTH;

// True when a host file name can be the last part of a listed path and name exactly that
// one file: no control character (CR, LF and 1Ah among them), no double quote, no "\"
// (which would split it). "*" and "?" may stand there: the deletion takes a name's exact
// spelling first, so such a file can be deleted like any other.
bool FitsListing(std::string_view name);

// The same for a directory on the way, where "*" and "?" also cannot stand: the reader
// takes a wildcard before the last part for a bad name.
bool FitsListingDirectory(std::string_view name);

// True when `path` can be read back as one item: it is short enough (Linux allows longer
// paths: no PATH_MAX below a directory descriptor, so a deep tree can hold files that the
// listing cannot name), and it does not begin with a double quote, which no quoting can
// keep whole (the quote it would begin with ends the quoted item at once). A DOS path
// begins with its drive letter, so only a path that is no DOS path fails the second test.
bool FitsListingPath(std::string_view path);

// True when the item rules would split or trim `path` as written: it holds a comma, or
// begins or ends with a blank or a tab. Such a path is written between double quotes, which
// keep it whole.
bool NeedsQuotes(std::string_view path);

// Appends `path` as one listing line: quoted when it needs to be, then CR LF.
void AppendListingLine(std::string_view path, std::string& line);

// A name or path as it may reach a terminal: in the user's encoding, as EscapeMode::DOS_PATH
// writes it (platform/host_text.h): unchanged when every character of it shows and no two
// backslashes stand together, else escaped whole as `ls -b` escapes a name (ESC as \033).
// The two forms cannot be taken for each other, and a control from a host name (a window
// title, a cleared screen) never reaches the terminal.
std::string ShownName(std::string_view name);

// A DOS path built of host names, as a message shows it: `drive` ("X:"), then each of
// `names` after a backslash. The separators are the path's own, so a backslash inside a
// host name must not read as one: a path where any name holds a backslash, or a character
// that does not show, is written escaped (beginning "X:\\", each separator doubled), each
// name as EscapeMode::DOS_PATH_PART writes it, a backslash inside it as \134, its octal.
// `back\slash.bak` in D:\dir is shown "D:\\dir\\back\134slash.bak", never as a file in a
// directory `back`.
std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names);
// The same in the given encoding.
std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names,
                      const HostEncoding& encoding);
