#include "doscmd/listing_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

struct NameCase {
  std::string name;
  bool fits;           // as a file, the last part of a path
  bool fitsDirectory;  // as a directory on the way
};

// Test names in plain ASCII: the bytes above 7Fh in hexadecimal too.
std::string Printable(const std::string& bytes) {
  std::string shown;
  for (const char c : ShownName(bytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      shown += c;
    } else {
      shown += '<';
      shown += "0123456789ABCDEF"[byte >> 4];
      shown += "0123456789ABCDEF"[byte & 0x0F];
      shown += '>';
    }
  }
  return shown;
}

void PrintTo(const NameCase& c, std::ostream* os) { *os << Printable(c.name); }

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, FitOneListingItemOrNot) {
  EXPECT_EQ(FitsListing(GetParam().name), GetParam().fits) << ShownName(GetParam().name);
  EXPECT_EQ(FitsListingDirectory(GetParam().name), GetParam().fitsDirectory)
      << ShownName(GetParam().name);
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
                      LineCase{"\"C:\\q", "\"\"C:\\q\"\r\n"},
                      LineCase{"C:\\dir \\a.bak", "C:\\dir \\a.bak\r\n"}));

TEST(ShownName, ControlBytesBecomeHex) {
  EXPECT_EQ(ShownName("C:\\a\rb\n\x1A\x7F.bak"), "C:\\a<0D>b<0A><1A><7F>.bak");
  EXPECT_EQ(ShownName("plain \xE9.bak"), "plain \xE9.bak");
}

}  // namespace
