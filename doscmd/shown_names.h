#pragma once
// How doscmd shows a path, or a name in one, where it may reach a terminal: in its listing on
// a terminal and in its messages. How a path becomes a line of the listing is the listing's
// own rule (platform/files/listing_items.h).

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_text.h"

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
