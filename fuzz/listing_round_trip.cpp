// The round trip of a host path through the listing: from arbitrary bytes, a path of host
// names below a drive's root ("/" separates them; a name is what a host directory entry can
// be called). Where doscmd would list it (platform/files/listing_items.h), its listing line
// is read back by the item rules (one item, then the end), held whole and from a file on a
// channel as the program reads the listing, and taken apart as a DOS name: that must give
// back exactly the host names, byte for byte. Any difference is a file that the program
// would miss or, worse, mistake for another.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/listing_file.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files/dos_names.h"
#include "platform/files/listing_items.h"

namespace {
using fuzz::lastCode;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

constexpr std::size_t HOST_NAME_MAX_BYTES = 255;

// The host names of the path, or nothing when the bytes cannot be one: an empty name, "."
// or "..", a NUL byte, a name longer than the host allows.
bool HostNames(std::string_view bytes, std::vector<std::string>& names) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(bytes.find('/', start), bytes.size());
    const std::string_view name = bytes.substr(start, end - start);
    if (name.empty() || name == "." || name == ".." || name.size() > HOST_NAME_MAX_BYTES ||
        name.find('\0') != std::string_view::npos) {
      return false;
    }
    names.emplace_back(name);
    if (end == bytes.size()) return true;
    start = end + 1;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  if (!HostNames(bytes, names)) return 0;
  // As doscmd decides: every directory on the way and the file itself must fit.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (!FitsListingDirectory(names[i])) return 0;
  }
  if (!FitsListing(names.back())) return 0;

  std::string path = "F:\\";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) path += '\\';
    path += names[i];
  }
  if (!FitsListingPath(path)) return 0;  // left out by doscmd: longer than an item
  std::string line;
  AppendListingLine(path, line);
  {
    // The item rules on the line held whole, as on the file below.
    ListingBytes bytes(line);
    std::string item;
    Check(ReadListingItem(bytes, item) == ItemRead::ITEM && item == path && AtListingEnd(bytes));
  }

  fuzz::WriteListing(line.data(), line.size());

  InstallTrap(fuzz::Record, fuzz::Report);
  lastCode = 0;
  OpenForReading("F:\\listing.dat", 2);
  Check(lastCode == 0);
  const Text item = ReadItem(2);
  Check(lastCode == 0);
  Check(AtEndOfFile(2));  // the line was one item, and all of it
  CloseAll();
  unlink(fuzz::ListingPath().c_str());
  Check(item.Bytes() == path);

  // The DOS name parser gives back the drive and every host name unchanged.
  DosName name;
  try {
    name = ParseDosName(item.Bytes(), Wildcards::IN_NAME);
  } catch (const PlatformFailure&) {
    __builtin_trap();
  }
  Check(name.onDrive && name.drive == 'F' && !name.driveRelative);
  Check(name.directories.size() + 1 == names.size());
  for (std::size_t i = 0; i < name.directories.size(); ++i) Check(name.directories[i] == names[i]);
  Check(name.name == names.back());
  return 0;
}
