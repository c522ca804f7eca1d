/*
 * Checks that ByteReader advances through fields of both byte orders, and that reading past the
 * end gives zero or an empty result and sets the failure state.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/ByteReader.h"

using quillmere::ByteReader;

TEST(ByteReader, ReadsFieldsAndFailsPastTheEnd)
{
    const std::array<uint8_t, 7> data{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ByteReader r(data);
    EXPECT_EQ(r.U16Be(), 0x0102);
    EXPECT_EQ(r.U16Le(), 0x0403);
    EXPECT_EQ(r.U24Be(), 0x050607u);
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.U8(), 0);
    EXPECT_TRUE(r.Failed());
    ByteReader second(data);
    EXPECT_TRUE(second.At(3).Bytes(5).empty());
    EXPECT_TRUE(second.Failed());
}
