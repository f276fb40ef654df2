#include "doscmd/listing_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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

TEST(ShownPath, AHostNameNeverPassesForPartOfThePath) {
  const HostEncoding utf8 = HostEncoding::OfLocale("C.UTF-8");
  if (!utf8.Utf8()) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
  struct Case {
    std::vector<std::string_view> names;
    std::string shown;
  };
  const Case cases[] = {
      {{}, R"(D:\)"},
      {{"dir", "a b,c.bak"}, R"(D:\dir\a b,c.bak)"},
      {{"caf\xC3\xA9", "x.bak"}, "D:\\caf\xC3\xA9\\x.bak"},
      // A backslash in a host name: the path escaped, the name's backslash as its octal.
      {{"dir", "back\\slash.bak"}, R"(D:\\dir\\back\134slash.bak)"},
      {{"back\\dir", "a.bak"}, R"(D:\\back\134dir\\a.bak)"},
      {{"\\x.bak"}, R"(D:\\\134x.bak)"},
      // A control anywhere: escaped throughout, as ShownName escapes a path.
      {{"odd\rdir", "a.bak"}, R"(D:\\odd\rdir\\a.bak)"},
      {{"a\\b", "c\n.bak"}, R"(D:\\a\134b\\c\n.bak)"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ShownPath("D:", test.names, utf8), test.shown) << Printable(test.shown);
  }
}

}  // namespace
