#pragma once
// The items of the listing: how doscmd writes a path as one line of it, and how the run reads
// it back, item by item, by BASIC's rules for reading a file (INPUT #). Both sides take the
// rules from here, so that every path doscmd lists reads back as itself, byte for byte
// (fuzz/listing_round_trip.cpp).
//
// Reading: blanks before an item are skipped. An item opened by a double quote runs to the
// next one, line ends included; the blanks after its closing quote are consumed, then a comma
// or a line end. Any other item runs to a comma or a CR, and the comma, or the CR and an LF
// right after it, is consumed; an LF inside it is dropped, its leading tabs and blanks and its
// trailing blanks are removed. The end of the bytes, or a Ctrl-Z (1Ah) byte, ends an item and
// the listing. An item holds at most MAX_ITEM_LENGTH bytes, as a Text does.
//
// Writing: one path a line, ended by CR LF, between double quotes where the rules above would
// split or trim it. What no line can give back (a control character, a double quote inside,
// a path longer than an item) is not written at all: the caller leaves that file out.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text.h"

// DOS editors ended a text file with it; it ends the listing wherever it stands.
constexpr char CTRL_Z = '\x1A';
// The longest item: a longer one is read to its end and refused, and a longer path is never
// listed.
constexpr std::size_t MAX_ITEM_LENGTH = Text::MAX_LENGTH;

// ---- Writing ----

// True when a host file name can be the last part of a listed path and name exactly that
// one file: no control character (CR, LF and 1Ah among them, which end an item; the file
// layer refuses the others in a name), no double quote, no "\" (which would split it). "*"
// and "?" may stand there: the deletion takes a name's exact spelling first, so such a file
// can be deleted like any other.
bool FitsListing(std::string_view name);

// The same for a directory on the way, where "*" and "?" also cannot stand: the file layer
// takes a wildcard before the last part for a bad name.
bool FitsListingDirectory(std::string_view name);

// True when `path` can be read back as one item: no longer than MAX_ITEM_LENGTH (Linux allows
// longer paths: no PATH_MAX below a directory descriptor, so a deep tree can hold files that
// the listing cannot name), and it does not begin with a double quote, which no quoting can
// keep whole (the quote it would begin with ends the quoted item at once). A DOS path begins
// with its drive letter, so only a path that is no DOS path fails the second test.
bool FitsListingPath(std::string_view path);

// True when the reading rules would split or trim `path` as written: it holds a comma, or
// begins or ends with a blank or a tab. Such a path is written between double quotes, which
// keep it whole.
bool NeedsQuotes(std::string_view path);

// Appends `path` as one listing line: quoted when it needs to be, then CR LF.
void AppendListingLine(std::string_view path, std::string& line);

// ---- Reading ----

// The bytes of a listing as the reader takes them: a block at a time (a listing can hold a
// million paths), or a text held whole.
class ListingBytes {
 public:
  static constexpr int END = -1;

  // All of `bytes`, and nothing after them.
  explicit ListingBytes(std::string_view bytes) : next_(bytes.data()), end_(next_ + bytes.size()) {}
  ListingBytes(const ListingBytes&) = delete;
  ListingBytes& operator=(const ListingBytes&) = delete;
  virtual ~ListingBytes() = default;

  // The next byte (0 to 255), not consumed; END when no byte is left.
  int Peek() { return next_ != end_ ? static_cast<unsigned char>(*next_) : Refill(); }
  void Advance() { ++next_; }
  // The bytes of the block at hand not consumed yet, and the consuming of some of them.
  std::string_view Block() const { return {next_, static_cast<std::size_t>(end_ - next_)}; }
  void Skip(std::size_t count) { next_ += count; }

 protected:
  ListingBytes() = default;
  // Makes [begin, end) the bytes at hand.
  void SetBlock(const char* begin, const char* end) {
    next_ = begin;
    end_ = end;
  }
  const char* Next() const { return next_; }

 private:
  // Called when the bytes at hand are used up: the next block set (SetBlock), and its first
  // byte returned; END when there is none. A text held whole has none.
  virtual int Refill() { return END; }

  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

// True when no item can begin: the bytes are over, or a Ctrl-Z stands next. Consumes nothing.
bool AtListingEnd(ListingBytes& bytes);

enum class ItemRead {
  ITEM,       // the item is read
  NONE_LEFT,  // nothing but blanks before the end: no item
  TOO_LONG,   // longer than MAX_ITEM_LENGTH: consumed whole, and no item
};
// Reads the next item into `item` (replacing what it held).
ItemRead ReadListingItem(ListingBytes& bytes, std::string& item);
