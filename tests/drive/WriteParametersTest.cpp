// The write parameters mode page sent for each kind of medium (MMC-5 7.5.4).

#include "ScriptedDrive.h"

#include <gtest/gtest.h>

using namespace quillmere::drive;
using namespace quillmere::drive::testing;

namespace {

// MODE SENSE (10) of page 05h: 8-byte header, optionally an 8-byte block descriptor, then the
// page with a drive-reported length of 50 bytes and some drive values in it.
ScriptedDrive::Handler Page05(bool blockDescriptor)
{
    return [blockDescriptor](SRB_ExecSCSICmd& r) {
        std::vector<uint8_t> answer(512, 0);
        const size_t offset = blockDescriptor ? 16 : 8;
        // The mode data length leaves out its own two bytes: 8 + 52 - 2 = 58 without a block
        // descriptor, 66 with one.
        answer[1] = uint8_t(offset + 52 - 2);
        answer[7] = blockDescriptor ? 8 : 0;
        answer[offset] = 0x05;
        // 50 bytes follow the first two, so the page takes 52 bytes in all and its last one is at
        // offset 51.
        answer[offset + 1] = 0x32;
        answer[offset + 51] = 0xAB; // last byte, outside what is copied back
        if (blockDescriptor)
            answer[8] = 0x7E; // block descriptor contents travel back as they came
        return Answer(r, answer);
    };
}

// One call of SetWriteParameters and the page it must produce. The byte fields are named by their
// offset in the page.
struct PageCase
{
    const char* name;
    TMediaType medium;
    bool testWrite;
    bool underrun;
    bool multiSession;
    // In byte 2, underrun protection adds 40h and a test write adds 10h: CD-R goes from 01h to 41h
    // or 11h. In byte 3 the two top bits ask for a next session, as in 04h against C4h.
    uint8_t byte2, byte3, byte4, byte5;
    uint32_t packetSize;
    // Overrides the multi-session wish: CD-R with multisession drops from C4h to 04h, DVD-R from
    // E5h to 25h. The default lets the other rows leave it out.
    bool lastSession = false;
};

TEST(WriteParameters, PageByMedium)
{
    const std::vector<PageCase> cases = {
        {"CD-R, closing the disc", MediaCdR, false, false, false, 0x01, 0x04, 0x08, 0, 0},
        {"CD-R, multisession", MediaCdR, false, false, true, 0x01, 0xC4, 0x08, 0, 0},
        {"CD-R, underrun protection", MediaCdR, false, true, false, 0x41, 0x04, 0x08, 0, 0},
        {"CD-R test write keeps multisession", MediaCdR, true, false, false, 0x11, 0xC4, 0x08, 0,
         0},
        {"DDCD-R", MediaDdCdR, false, false, false, 0x02, 0x05, 0x08, 0, 0},
        {"DVD-R", MediaDvdR, false, false, false, 0x20, 0xE5, 0x08, 16, 16},
        {"DVD-RW sequential", MediaDvdRwSequential, false, false, false, 0x20, 0xC5, 0x08, 16, 16},
        {"DVD-R, last session", MediaDvdR, false, false, false, 0x20, 0x25, 0x08, 16, 16, true},
        {"DVD-RW sequential, last session", MediaDvdRwSequential, false, false, false, 0x20, 0x05,
         0x08, 16, 16, true},
        {"CD-R multisession, last session", MediaCdR, false, false, true, 0x01, 0x04, 0x08, 0, 0,
         true},
        {"DVD-RW type 7", MediaDvdRw, false, false, true, 0x00, 0xC5, 0x08, 0, 0},
        {"DVD+RW", MediaDvdPlusRw, false, true, false, 0x22, 0x04, 0x08, 16, 0},
        {"DVD+R without multisession", MediaDvdPlusR, false, false, false, 0x22, 0x04, 0x08, 0, 0},
        {"DVD+R with multisession", MediaDvdPlusR, false, false, true, 0x22, 0xE4, 0x08, 16, 16},
        {"DVD+R DL", MediaDvdPlusRDl, false, false, true, 0x22, 0xC4, 0x08, 0, 0},
        {"DVD+R DL test write, no multisession", MediaDvdPlusRDl, true, false, false, 0x32, 0x04,
         0x08, 0, 0},
    };
    for (bool blockDescriptor : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (blockDescriptor ? " (block descriptor)" : ""));
            // A new scripted drive for each case, so the commands recorded below belong to this
            // case alone.
            ScriptedDevice scripted(nullptr);
            // Installed before Open, so mode pages asked for while opening are answered by it too.
            scripted.drive->handlers[0x5A] = [blockDescriptor](SRB_ExecSCSICmd& r) {
                // The upper two bits of this CDB byte select current, default or changeable values
                // and are masked off to leave the page code.
                if ((r.CDBByte[2] & 0x3F) == 0x05)
                    return Page05(blockDescriptor)(r);
                std::vector<uint8_t> page(128, 0); // page 2Ah reporting underrun-free recording
                page[8] = 0x2A;
                page[11] = 0x01;
                page[12] = 0x80;
                return Answer(r, page);
            };
            ASSERT_TRUE(scripted.Open());
            ASSERT_TRUE(scripted.device->SetWriteParameters(c.testWrite, c.underrun, c.medium,
                                                            c.multiSession, c.lastSession));
            const auto selects = scripted.drive->Of(0x55);
            ASSERT_EQ(selects.size(), 1u);
            const size_t offset = blockDescriptor ? 16 : 8;
            const std::vector<uint8_t>& sentBytes = selects[0].dataOut;
            // Only header, optional descriptor and page go back, 60 or 68 bytes, although the
            // drive answered with 512.
            ASSERT_EQ(sentBytes.size(), offset + 0x32 + 2);
            // Low byte of the parameter list length in the CDB, which must agree with the data
            // actually sent.
            EXPECT_EQ(selects[0].block.CDBByte[8], offset + 0x32 + 2);
            const uint8_t* page = sentBytes.data() + offset;
            EXPECT_EQ(page[0], 0x05);
            EXPECT_EQ(page[1], 0x32);
            EXPECT_EQ(page[2], c.byte2);
            EXPECT_EQ(page[3], c.byte3);
            EXPECT_EQ(page[4], c.byte4);
            EXPECT_EQ(page[5], c.byte5);
            EXPECT_EQ(page[7], 0);
            EXPECT_EQ(page[8], 0);
            // The packet size is stored high byte first, so 16 shows up in page byte 13 alone.
            EXPECT_EQ(uint32_t(page[10] << 24 | page[11] << 16 | page[12] << 8 | page[13]),
                      c.packetSize);
            EXPECT_EQ(page[14], 0x00);
            EXPECT_EQ(page[15], 0x96);
            // The drive's own value at the end of the page must survive, which shows that the page
            // is edited and not built anew.
            EXPECT_EQ(page[51], 0xAB);
            if (blockDescriptor) {
                EXPECT_EQ(sentBytes[8], 0x7E);
            }
            // The device keeps the start of the page it sent in WriteParamsPage, and the two must
            // not drift apart.
            EXPECT_EQ(std::vector<uint8_t>(page, page + 16),
                      std::vector<uint8_t>(scripted.device->WriteParamsPage.begin(),
                                           scripted.device->WriteParamsPage.begin() + 16));
        }
    }
}

TEST(WriteParameters, NothingIsSentWhenThePageCannotBeRead)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    // Replaced after Open, so that opening succeeds and the refusal, 5/24/00 for an invalid field
    // in the CDB, meets SetWriteParameters alone.
    scripted.drive->handlers[0x5A] = [](SRB_ExecSCSICmd& r) { return Fail(r, 5, 0x24, 0); };
    EXPECT_FALSE(scripted.device->SetWriteParameters(false, false, MediaCdR, false));
    // Without the drive's page there is nothing to base the changes on, so no MODE SELECT may
    // follow.
    EXPECT_TRUE(scripted.drive->Of(0x55).empty());
}

} // namespace
