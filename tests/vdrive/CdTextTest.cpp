// CD-Text packs written into the lead-in come back as titles and performers.

#include "vdrive/CdText.h"

#include "CdTextPacks.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quillmere::vdrive;
using namespace vdrive_test;

namespace {

TEST(CdText, DecodesTitlesAndPerformersFromTheLeadIn)
{
    std::vector<uint8_t> packs;
    uint8_t sequence = 0;
    AddPacks(packs, 0x80, {"A Long Album Title", "One", "Second Track"}, sequence);
    AddPacks(packs, 0x81, {"The Band", "The Band", "\t"}, sequence);
    std::vector<uint8_t> leadIn = ToSubchannel(packs);
    const std::vector<uint8_t> again = leadIn;
    leadIn.insert(leadIn.end(), again.begin(), again.end()); // the lead-in repeats them

    const CdText text = DecodeLeadInText(leadIn);
    ASSERT_EQ(text.count(2), 1u);
    EXPECT_EQ(text.at(0).title, "A Long Album Title");
    EXPECT_EQ(text.at(0).performer, "The Band");
    EXPECT_EQ(text.at(1).title, "One");
    EXPECT_EQ(text.at(2).title, "Second Track");
    EXPECT_EQ(text.at(2).performer, "The Band"); // TAB repeats the text before
}

} // namespace
