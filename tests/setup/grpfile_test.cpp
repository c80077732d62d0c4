/*
 * Checks that the default group file from MakeGroupFile is consistent in its header, word sum,
 * strings and icon sizes, and that CheckGroupItem accepts it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "setup/grpfile.h"
#include "setup_fixture.h"

TEST(GroupFile, GeneratedTemplateIsAValidOneItemGroup) {
    Bytes f = MakeGroupFile({});
    ASSERT_GT(f.size(), 256u);
    EXPECT_EQ(std::memcmp(f.data(), "PMCC", 4), 0);
    EXPECT_EQ(GroupWord(f.data(), GRP_SIZE), f.size());
    EXPECT_EQ(GroupWordSum(f.data(), f.size()), 0);
    EXPECT_EQ(GroupWord(f.data(), GRP_ITEM_COUNT), 1);
    EXPECT_EQ(StringAt(f, GroupWord(f.data(), GRP_NAME)), "Nebulite");
    GroupItemLayout l;
    // Fills l with the string offsets used below, so a failed check has to end the test.
    ASSERT_EQ(CheckGroupItem(f.data(), f.size(), &l), GROUP_OK);
    EXPECT_EQ(StringAt(f, ItemWord(f, ITEM_NAME)), "Nebulite");
    EXPECT_EQ(StringAt(f, l.command), "nebulite");
    EXPECT_EQ(StringAt(f, l.iconPath), "nebulite");
    // A 32 x 32 icon: 12-byte header, 4-byte AND rows and 16-colour XOR rows, inside the file.
    EXPECT_EQ(ItemWord(f, ITEM_RESOURCE_SIZE), 12);
    // 32 pixels at one bit make 4 bytes a row; at four bits, 16.
    EXPECT_EQ(ItemWord(f, ITEM_AND_SIZE), 32 * 4);
    EXPECT_EQ(ItemWord(f, ITEM_XOR_SIZE), 32 * 16);
    EXPECT_EQ(GroupWord(f.data(), ItemWord(f, ITEM_HEADER) + 4), 32);
    EXPECT_LE(ItemWord(f, ITEM_XOR) + 32u * 16, f.size());
}
