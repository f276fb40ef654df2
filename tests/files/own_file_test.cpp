// The ACL attribute's bytes as the kernel keeps them, read into entries: what the checks of
// who else may write count.

#include "platform/files/own_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// An entry's 8 bytes: tag, permissions, id, little-endian.
std::string Entry(unsigned tag, unsigned permissions, unsigned id) {
  std::string bytes;
  for (const auto& [value, size] : {std::pair{tag, 2}, {permissions, 2}, {id, 4}}) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  }
  return bytes;
}
const std::string VERSION_2("\x02\0\0\0", 4);
constexpr unsigned NO_ID = 0xFFFFFFFF;

TEST(AclTest, EntriesAsTheKernelKeepsThem) {
  const std::string bytes = VERSION_2 + Entry(0x01, 7, NO_ID) + Entry(0x02, 6, 1002) +
                            Entry(0x04, 5, NO_ID) + Entry(0x08, 7, 70000) + Entry(0x10, 7, NO_ID) +
                            Entry(0x20, 5, NO_ID);
  const std::optional<std::vector<AclEntry>> acl = ParseAcl(bytes);
  ASSERT_TRUE(acl);
  ASSERT_EQ(acl->size(), 6U);
  EXPECT_EQ((*acl)[1].tag, 0x02);
  EXPECT_EQ((*acl)[1].permissions, 6);
  EXPECT_EQ((*acl)[1].id, 1002U);
  EXPECT_EQ((*acl)[3].tag, 0x08);
  EXPECT_EQ((*acl)[3].id, 70000U);
  EXPECT_EQ((*acl)[4].tag, 0x10);
}

TEST(AclTest, BytesThatAreNoAcl) {
  for (const std::string& bytes :
       {std::string(), std::string("\x02\0\0", 3), std::string("\x01\0\0\0", 4) + Entry(1, 7, 0),
        VERSION_2 + Entry(1, 7, 0).substr(0, 7), VERSION_2 + Entry(0x40, 7, 0)}) {
    EXPECT_FALSE(ParseAcl(bytes)) << bytes.size();
  }
  EXPECT_TRUE(ParseAcl(VERSION_2));  // no entries at all
}
}  // namespace
