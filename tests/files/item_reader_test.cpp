// Reading a listing item by item: every byte input gives exactly these items, then the end.

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/files/files_fixture.h"

namespace {
using Items = std::vector<std::string>;

struct ItemCase {
  const char* label;
  std::string bytes;
  Items items;
};

class ItemReaderTest : public FilesTest {
 protected:
  // Every item until the end test says the end, then one read past it (62).
  Items ReadAll(const std::string& bytes) {
    MakeFile("list.dat", bytes);
    OpenForReading("list.dat", 2);
    Items items;
    while (!AtEndOfFile(2) && items.size() <= bytes.size()) items.push_back(ReadItem(2).Bytes());
    EXPECT_TRUE(TakeCodes().empty());
    EXPECT_EQ(ReadItem(2), Text(""));
    EXPECT_EQ(TakeCodes(), std::vector<int>{INPUT_PAST_END});
    CloseAll();
    return items;
  }
};

const ItemCase CASES[] = {
    {"two lines with CR LF", "A\r\nB\r\n", {"A", "B"}},
    {"last line without its end", "A\r\nB", {"A", "B"}},
    {"empty file", "", {}},
    {"blank line", "\r\n", {""}},
    {"two blank lines", "\r\n\r\n", {"", ""}},
    {"quotes across line ends", "\"a\r\nb\",c\r\n", {"a\r\nb", "c"}},
    {"quoted, blanks and comma after", "\"q\"  ,r\r\n", {"q", "r"}},
    {"quoted, line end after", "\"q\" \r\nr\r\n", {"q", "r"}},
    {"quoted, text after the quote", "\"x\"y\r\n", {"x", "y"}},
    {"quoted keeps blanks and commas", "\" a, b \"\r\n", {" a, b "}},
    {"quote never closed", "\"open\r\nend", {"open\r\nend"}},
    {"commas", "a,b,,c\r\n", {"a", "b", "", "c"}},
    {"comma at the very end", "a,", {"a"}},
    {"leading blanks and tabs", "  \t\tx\r\n\t y\r\n", {"x", "y"}},
    {"trailing blanks only", "a b \t  \r\n", {"a b \t"}},
    {"inner blanks kept", "C:\\MY  DIR\\A.BAK\r\n", {"C:\\MY  DIR\\A.BAK"}},
    {"lone LF dropped", "a\nb\r\n", {"ab"}},
    {"CR without LF", "a\rb\r", {"a", "b"}},
    {"CR CR LF", "a\r\r\n", {"a", ""}},
    {"Ctrl-Z in the middle",
     "a\x1A"
     "b\r\n",
     {"a"}},
    {"Ctrl-Z after a line", "a\r\n\x1A\r\nb\r\n", {"a"}},
    {"Ctrl-Z inside quotes",
     "\"a\x1A"
     "b\"",
     {"a"}},
    {"bytes above 127 as they are", "\x80\xff\xe9.bak\r\n", {"\x80\xff\xe9.bak"}},
};

TEST_F(ItemReaderTest, ItemsOfEachInput) {
  for (const ItemCase& item : CASES) {
    SCOPED_TRACE(item.label);
    EXPECT_EQ(ReadAll(item.bytes), item.items);
  }
}

TEST_F(ItemReaderTest, EndTestConsumesNothing) {
  MakeFile("list.dat", "A\r\n");
  OpenForReading("list.dat", 2);
  EXPECT_FALSE(AtEndOfFile(2));
  EXPECT_FALSE(AtEndOfFile(2));
  EXPECT_EQ(ReadItem(2), Text("A"));
  EXPECT_TRUE(AtEndOfFile(2));
  EXPECT_TRUE(AtEndOfFile(2));
  EXPECT_EQ(FileLength(2), 3);
  EXPECT_TRUE(TakeCodes().empty());
}

// A million-path listing is read in blocks: items, quotes and line ends that straddle the
// block boundaries read as anywhere else.
TEST_F(ItemReaderTest, LongListingAcrossBlocks) {
  std::string bytes;
  Items expected;
  for (int i = 0; bytes.size() < 300000; ++i) {
    std::string path = "C:\\DIR" + std::to_string(i % 97) + "\\" + std::string(i % 61, 'x') +
                       std::to_string(i) + ".BAK";
    if (i % 7 == 0) {
      expected.push_back(" " + path + ",");
      path = "\" " + path + ",\"";
    } else {
      expected.push_back(path);
    }
    bytes += path + "\r\n";
  }
  // A CR as the last byte of the first block and its LF as the first of the next.
  const std::size_t block = 64 * 1024;
  std::string head;
  Items headItems;
  while (head.size() + 1002 < block) {
    headItems.emplace_back(1000, 'y');
    head += std::string(1000, 'y') + "\r\n";
  }
  headItems.emplace_back(block - 1 - head.size(), 'y');
  head += headItems.back() + "\r\n";
  ASSERT_EQ(head[block - 1], '\r');
  bytes = head + bytes;
  expected.insert(expected.begin(), headItems.begin(), headItems.end());
  EXPECT_EQ(ReadAll(bytes), expected);
}

// Blanks after the last item are not the end of the file, but no item is left in them.
TEST_F(ItemReaderTest, BlanksAfterTheLastItem) {
  MakeFile("list.dat", "A\r\n   ");
  OpenForReading("list.dat", 2);
  EXPECT_EQ(ReadItem(2), Text("A"));
  EXPECT_FALSE(AtEndOfFile(2));
  EXPECT_EQ(ReadItem(2), Text(""));
  EXPECT_EQ(TakeCodes(), std::vector<int>{INPUT_PAST_END});
  EXPECT_TRUE(AtEndOfFile(2));
}

TEST_F(ItemReaderTest, ItemLongerThanATextFailsAndIsSkipped) {
  const std::string longItem(Text::MAX_LENGTH + 1, 'z');
  const std::string justFits(Text::MAX_LENGTH, 'w');
  MakeFile("list.dat", longItem + "\r\n" + justFits + "   \r\nnext\r\n");
  OpenForReading("list.dat", 2);
  EXPECT_EQ(ReadItem(2), Text(""));
  EXPECT_EQ(TakeCodes(), std::vector<int>{ILLEGAL_FUNCTION_CALL});
  EXPECT_EQ(ReadItem(2).Bytes(), justFits);
  EXPECT_EQ(ReadItem(2), Text("next"));
  EXPECT_TRUE(AtEndOfFile(2));
  EXPECT_TRUE(TakeCodes().empty());
}
}  // namespace
