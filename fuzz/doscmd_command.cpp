// The command parser of doscmd over arbitrary text, and the listing lines and the names
// shown on a terminal over arbitrary names. Whatever the text, the parser must not fail,
// and a text it accepts must hold nothing that a real command interpreter would take as
// another command.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "doscmd/command.h"
#include "doscmd/shown_names.h"
#include "platform/files/listing_items.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const DirCommand command = ParseCommand(text);
  if (command.verdict == Verdict::LIST) {
    Check(text.find_first_of("|<&\"\r\n") == std::string::npos);
    if (command.specValid) {
      Check(command.fileSpec.onDrive);
      Check(!command.pattern.empty());
      for (const std::string& part : command.fileSpec.directories) {
        Check(!part.empty() && part != "." && part != "..");
        Check(part.find_first_of("\\/*?") == std::string::npos);
      }
    }
  }
  // The files that the redirections name, set up whatever the command is: never a
  // directory, a wildcard or a path separator in the name. A listed command has the one
  // redirection ParseCommand found.
  const std::vector<RedirectionTarget> targets = FindRedirections(text);
  for (const RedirectionTarget& target : targets) {
    if (!target.valid) continue;
    Check(!target.place.name.empty());
    Check(target.place.name.find_first_of("\\/*?") == std::string::npos);
  }
  if (command.verdict == Verdict::LIST && command.redirection != Redirection::NONE) {
    Check(targets.size() == 1 && targets[0].kind == command.redirection);
  }

  // The same bytes split into arguments at NULs, as a command line of several words.
  std::vector<std::string> arguments = {"doscmd"};
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      arguments.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (const std::optional<std::string> joined = CommandText(arguments)) ParseCommand(*joined);

  // A listing line holds its path as one item: no line end before its own, and quoted
  // when the item rules would cut it.
  if (FitsListing(text)) {
    std::string line;
    AppendListingLine("C:\\" + text, line);
    Check(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0);
    Check(line.find_first_of("\r\n\x1A") == line.size() - 2);
    if (line.find(',') != std::string::npos || line[line.size() - 3] == ' ' ||
        line[line.size() - 3] == '\t') {
      Check(line.front() == '"');
    }
  }
  // A name as it may reach a terminal: no control byte in either locale (no C0, no DEL,
  // and in UTF-8 no C1 character), and the text itself whenever it is shown as it is.
  static const bool utf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  for (const char* locale : {"C", "C.UTF-8"}) {
    if (std::string_view(locale) != "C" && !utf8) continue;
    std::setlocale(LC_ALL, locale);
    const std::string shown = ShownName(text);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto byte = static_cast<unsigned char>(shown[i]);
      Check(byte >= 0x20 && byte != 0x7F);
      if (byte == 0xC2 && i + 1 < shown.size()) {
        const auto next = static_cast<unsigned char>(shown[i + 1]);
        Check(next < 0x80 || next > 0x9F);
      }
    }
    Check(shown == text || shown.size() > text.size());
  }
  return 0;
}
