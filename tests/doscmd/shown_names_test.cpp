#include "doscmd/shown_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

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
