// The item reader over arbitrary listing bytes: the bytes become a file on a drive, opened
// on a channel and read item by item until the end test says the end. A failure is
// recorded and the reading resumes, as the program's trap would for a refusal.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/listing_file.h"
#include "platform/failure.h"
#include "platform/files.h"

using fuzz::lastCode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteListing(data, size);

  InstallTrap(fuzz::Record, fuzz::Report);
  lastCode = 0;
  OpenForReading("F:\\listing.dat", 2);
  if (lastCode != 0) __builtin_trap();
  if (FileLength(2) != static_cast<std::int32_t>(size)) __builtin_trap();
  // Every read consumes at least one byte, so the reading ends within size + 1 items.
  std::size_t reads = 0;
  while (!AtEndOfFile(2)) {
    if (++reads > size + 1) __builtin_trap();
    lastCode = 0;
    const Text item = ReadItem(2);
    if (lastCode != 0 && lastCode != INPUT_PAST_END && lastCode != ILLEGAL_FUNCTION_CALL) {
      __builtin_trap();
    }
    for (std::size_t i = 0; i < item.Length(); ++i) {
      if (item.At(i) == 0x1A) __builtin_trap();  // Ctrl-Z always ends an item
    }
  }
  lastCode = 0;
  ReadItem(2);
  if (lastCode != INPUT_PAST_END) __builtin_trap();
  CloseAll();
  unlink(fuzz::ListingPath().c_str());
  return 0;
}
