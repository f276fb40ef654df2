// The listing's item rules on their own: which names and paths can be written, how a line is
// written, and that every line written reads back as the path it was written for.

#include "platform/files/listing_items.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_text.h"

namespace {

using namespace std::string_literals;

// Test names in plain ASCII.
std::string Printable(const std::string& bytes) {
  return EscapedText(bytes, EscapeMode::NAME, HostEncoding::OfLocale("C"));
}

struct NameCase {
  std::string name;
  bool fits;           // as a file, the last part of a path
  bool fitsDirectory;  // as a directory on the way
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << Printable(c.name); }

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, FitOneListingItemOrNot) {
  EXPECT_EQ(FitsListing(GetParam().name), GetParam().fits) << Printable(GetParam().name);
  EXPECT_EQ(FitsListingDirectory(GetParam().name), GetParam().fitsDirectory)
      << Printable(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Names,
    ::testing::Values(NameCase{"a.bak", true, true}, NameCase{"co,ma.bak", true, true},
                      NameCase{" lead.bak", true, true}, NameCase{"x.tar.bak", true, true},
                      NameCase{"\xE9t\xE9.bak", true, true}, NameCase{"a+b;c[d]=e.bak", true, true},
                      NameCase{"a\rb.bak", false, false}, NameCase{"a\nb.bak", false, false},
                      NameCase{"a\x1A.bak", false, false}, NameCase{"tab\t.bak", false, false},
                      NameCase{"\x01.bak", false, false}, NameCase{"say\"hi\".bak", false, false},
                      NameCase{"back\\slash.bak", false, false}, NameCase{"star*.bak", true, false},
                      NameCase{"what?.bak", true, false}, NameCase{"*", true, false},
                      NameCase{"*\x7F?.bak", true, false}));

struct LineCase {
  std::string path;
  std::string line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << Printable(c.path); }

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, AreQuotedWhereTheItemRulesWouldCutThem) {
  std::string line = "before\r\n";
  AppendListingLine(GetParam().path, line);
  EXPECT_EQ(line, "before\r\n" + GetParam().line);
}

// Each line, and all of them one after the other, read back as the paths they were written
// for, and nothing after them.
TEST_P(Lines, ReadBackAsTheirPaths) {
  std::string line;
  AppendListingLine(GetParam().path, line);
  for (const std::string& bytes : {line, line + line + "\x1A" + "ignored\r\n"}) {
    ListingBytes listing(bytes);
    std::string item;
    ASSERT_EQ(ReadListingItem(listing, item), ItemRead::ITEM);
    EXPECT_EQ(item, GetParam().path);
    if (bytes.size() > line.size()) {
      ASSERT_EQ(ReadListingItem(listing, item), ItemRead::ITEM);
      EXPECT_EQ(item, GetParam().path);
    }
    EXPECT_TRUE(AtListingEnd(listing));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lines,
    ::testing::Values(LineCase{R"(C:\a.bak)", "C:\\a.bak\r\n"},
                      LineCase{R"(C:\sp ace\a b.bak)", "C:\\sp ace\\a b.bak\r\n"},
                      LineCase{R"(C:\co,ma.bak)", "\"C:\\co,ma.bak\"\r\n"},
                      LineCase{R"(C:\dir,x\a.bak)", "\"C:\\dir,x\\a.bak\"\r\n"},
                      LineCase{"C:\\tail.bak ", "\"C:\\tail.bak \"\r\n"},
                      LineCase{"C:\\tab.bak\t", "\"C:\\tab.bak\t\"\r\n"},
                      LineCase{" C:\\lead", "\" C:\\lead\"\r\n"},
                      LineCase{"\tC:\\lead", "\"\tC:\\lead\"\r\n"},
                      LineCase{"C:\\dir \\a.bak", "C:\\dir \\a.bak\r\n"}));

TEST(FitsListingPath, UpToWhatOneItemHolds) {
  EXPECT_TRUE(FitsListingPath("C:\\" + std::string(32764, 'a')));   // 32,767 bytes
  EXPECT_FALSE(FitsListingPath("C:\\" + std::string(32765, 'a')));  // one more
}

// A leading double quote cannot be quoted: `""C:\q"` reads back as an empty item and a
// second one. Such a path (never a DOS path) is left out rather than listed as two.
TEST(FitsListingPath, NotAPathThatBeginsWithAQuote) {
  EXPECT_FALSE(FitsListingPath("\"C:\\q"));
  EXPECT_TRUE(FitsListingPath("C:\\\"q"));  // further in, it is the name rules' to refuse
}

}  // namespace
