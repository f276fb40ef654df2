/*
 * Makes host names fit to show on a terminal. The shorter ShownPath supplies the user's encoding
 * to the longer one, where a single name that needs escaping switches the whole path to the
 * escaped form.
 */
#include "doscmd/shown_names.h"

#include <algorithm>
#include <vector>

std::string ShownName(std::string_view name) {
  return EscapedText(name, EscapeMode::DOS_PATH, HostEncoding::User());
}

std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names) {
  return ShownPath(drive, names, HostEncoding::User());
}

std::string ShownPath(std::string_view drive, const std::vector<std::string_view>& names,
                      const HostEncoding& encoding) {
  const bool plain = std::all_of(names.begin(), names.end(), [&](std::string_view name) {
    return name.find('\\') == std::string_view::npos && ShowsAsItIs(name, encoding);
  });
  std::string shown(drive);
  // An empty list is the drive's root, so "C:" gives "C:\" with its one backslash.
  if (names.empty()) return shown + '\\';
  for (const std::string_view name : names) {
    if (plain) {
      shown += '\\';
      shown += name;
    } else {
      shown += "\\\\";
      shown += EscapedText(name, EscapeMode::DOS_PATH_PART, encoding);
    }
  }
  return shown;
}
