#include "platform/files/listing_items.h"

#include <algorithm>

#include "platform/files/byte_runs.h"

namespace {
bool BlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The bytes with a rule of their own in an unquoted item; every other one is taken as it is.
constexpr RuledBytes RULED = MakeRuledBytes({',', '\r', '\n', ' ', '\t', CTRL_Z}, false);

// A byte that an unquoted item takes as it is, with no rule of its own.
bool Plain(char c) { return !RULED[static_cast<unsigned char>(c)]; }

// The bytes of an item, up to MAX_ITEM_LENGTH; past that it is consumed whole and refused.
class ItemBytes {
 public:
  explicit ItemBytes(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }
  void Add(int c) {
    if (bytes_.size() < MAX_ITEM_LENGTH) {
      bytes_ += static_cast<char>(c);
    } else {
      tooLong_ = true;
    }
  }
  void AddBlanks(std::size_t count) {
    for (std::size_t i = 0; i < count && !tooLong_; ++i) Add(' ');
  }
  void Add(std::string_view run) {
    const std::size_t room = MAX_ITEM_LENGTH - bytes_.size();
    bytes_.append(run.substr(0, room));
    if (run.size() > room) tooLong_ = true;
  }
  bool Empty() const { return bytes_.empty(); }
  ItemRead Outcome() const { return tooLong_ ? ItemRead::TOO_LONG : ItemRead::ITEM; }

 private:
  std::string& bytes_;
  bool tooLong_ = false;
};

// Consumes a line end at the read position: CR and a directly following LF, or an LF.
void ConsumeLineEnd(ListingBytes& bytes) {
  const int c = bytes.Peek();
  if (c == '\r') {
    bytes.Advance();
    if (bytes.Peek() == '\n') bytes.Advance();
  } else if (c == '\n') {
    bytes.Advance();
  }
}

ItemRead ReadQuoted(ListingBytes& bytes, ItemBytes& item) {
  bytes.Advance();  // the opening quote
  int c;
  while ((c = bytes.Peek()) != ListingBytes::END && c != CTRL_Z && c != '"') {
    item.Add(c);
    bytes.Advance();
  }
  if (c == '"') {
    bytes.Advance();
    while (bytes.Peek() == ' ') bytes.Advance();
    if (bytes.Peek() == ',') {
      bytes.Advance();
    } else {
      ConsumeLineEnd(bytes);
    }
  }
  return item.Outcome();
}

ItemRead ReadUnquoted(ListingBytes& bytes, ItemBytes& item) {
  // Blanks are held back until something follows them, so trailing ones are never kept.
  std::size_t blanks = 0;
  int c;
  while ((c = bytes.Peek()) != ListingBytes::END && c != CTRL_Z && c != ',' && c != '\r') {
    if (Plain(static_cast<char>(c))) {
      // A run of plain bytes in the block at hand, taken at once.
      item.AddBlanks(blanks);
      blanks = 0;
      const std::string_view block = bytes.Block();
      const std::size_t length = UnruledRun(RULED, block);
      item.Add(block.substr(0, length));
      bytes.Skip(length);
      continue;
    }
    bytes.Advance();
    if (c == '\n') continue;                                         // a lone LF is dropped
    if (item.Empty() && BlankOrTab(static_cast<char>(c))) continue;  // leading tabs and blanks
    if (c == ' ') {
      ++blanks;
      continue;
    }
    item.AddBlanks(blanks);
    blanks = 0;
    item.Add(c);
  }
  if (c == ',') {
    bytes.Advance();
  } else if (c == '\r') {
    ConsumeLineEnd(bytes);
  }
  return item.Outcome();
}
}  // namespace

bool FitsListing(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
  });
}

bool FitsListingDirectory(std::string_view name) {
  return FitsListing(name) && name.find_first_of("*?") == std::string_view::npos;
}

bool FitsListingPath(std::string_view path) {
  return path.size() <= MAX_ITEM_LENGTH && (path.empty() || path.front() != '"');
}

bool NeedsQuotes(std::string_view path) {
  if (path.empty()) return false;
  return path.find(',') != std::string_view::npos || BlankOrTab(path.front()) ||
         BlankOrTab(path.back());
}

void AppendListingLine(std::string_view path, std::string& line) {
  if (NeedsQuotes(path)) {
    line += '"';
    line += path;
    line += '"';
  } else {
    line += path;
  }
  line += "\r\n";
}

bool AtListingEnd(ListingBytes& bytes) {
  const int c = bytes.Peek();
  return c == ListingBytes::END || c == CTRL_Z;
}

ItemRead ReadListingItem(ListingBytes& bytes, std::string& item) {
  while (bytes.Peek() == ' ') bytes.Advance();
  ItemBytes taken(item);
  if (AtListingEnd(bytes)) return ItemRead::NONE_LEFT;
  return bytes.Peek() == '"' ? ReadQuoted(bytes, taken) : ReadUnquoted(bytes, taken);
}
