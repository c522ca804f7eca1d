/*
 * Checks the bytes that FieldWriter's chained calls produce, and that a write which does not fit
 * fails without touching the buffer.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/FieldWriter.h"

using quillmere::FieldWriter;

TEST(FieldWriter, WritesBothEndianFormsAndPaddedText)
{
    std::array<uint8_t, 16> out{};
    out.fill(0xEE);
    FieldWriter w(out);
    // Both16 and Both32 store the little-endian form and then the big-endian one, 4 and 8 bytes,
    // so they end exactly at offset 12.
    w.At(0).Both16(0x1234).Both32(0x01020304).At(12).PaddedText("AB", 4);
    EXPECT_TRUE(w.Finish(16));
    const std::array<uint8_t, 16> expected{0x34, 0x12, 0x12, 0x34, 0x04, 0x03, 0x02, 0x01,
                                           0x01, 0x02, 0x03, 0x04, 'A',  'B',  ' ',  ' '};
    EXPECT_EQ(out, expected);
}

TEST(FieldWriter, RefusesToRunPastTheSpan)
{
    std::vector<uint8_t> buffer(8, 0);
    // The span covers half of the buffer, so a stray write would land where the test can see it.
    std::span<uint8_t> out(buffer.data(), 4);
    FieldWriter w(out);
    w.At(2).U32Le(0xFFFFFFFF);
    EXPECT_TRUE(w.Failed());
    EXPECT_FALSE(w.Finish(4));
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0)); // nothing beyond or inside was touched
    w.At(9);
    EXPECT_TRUE(w.Failed());
}
