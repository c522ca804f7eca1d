// The virtual recorder driven through request blocks as the recorders drive a real drive; each
// step's answers checked against what MMC-5 gives for that state.

#include "DriveHost.h"
#include "vdrive/SubcodeCrc.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace vdrive_test;
using quillmere::vdrive::MediumKind;
namespace sense = quillmere::vdrive::sense;

namespace {

// The fields of a READ DISC INFORMATION answer that the tests compare. Decode fills them by
// position, so the member order must stay in step with its return list.
struct DiscInfo
{
    bool erasable;
    // 0 is empty, 1 incomplete and 3 complete.
    uint8_t lastSessionState;
    // 0 is blank, 1 appendable, 2 complete and 3 a randomly writable disc such as BD-RE.
    uint8_t status;
    // Includes the empty session that is open after a close, so a disc with one closed session
    // reports 2 while it is appendable.
    uint8_t sessions;
    // The first and last track of the last session, not of the whole disc: once session 2 is open
    // both are 2.
    uint8_t firstTrack;
    uint8_t lastTrack;
};

// Uses EXPECT because a function that returns a value cannot hold a fatal assertion. Byte 2 packs
// three fields: 0x1E would mean erasable, last session complete (3), disc complete (2).
DiscInfo Decode(const Reply& reply)
{
    EXPECT_TRUE(reply.Good()) << reply.sense;
    // The length field does not count its own two bytes, so 32 stands for a 34-byte answer.
    EXPECT_EQ(reply.U16(0), 32);
    return {(reply.data[2] & 0x10) != 0,
            uint8_t((reply.data[2] >> 2) & 3),
            uint8_t(reply.data[2] & 3),
            reply.data[4],
            reply.data[5],
            reply.data[6]};
}

// The fields of a READ TRACK INFORMATION answer, filled by position in DecodeTrack. The value of
// nextWritable means something only while nwaValid is set.
struct TrackInfo
{
    uint8_t number, session;
    bool reserved, blank, nwaValid;
    uint32_t start, nextWritable, freeBlocks, size, lastRecorded;
};

// Only the low bytes of the track and session numbers are read, which is enough for the few tracks
// used here. The addresses and sizes are big-endian 32-bit values counted in blocks.
TrackInfo DecodeTrack(const Reply& reply)
{
    EXPECT_TRUE(reply.Good()) << reply.sense;
    return {reply.data[2],
            reply.data[3],
            (reply.data[6] & 0x80) != 0,
            (reply.data[6] & 0x40) != 0,
            (reply.data[7] & 0x01) != 0,
            reply.U32(8),
            reply.U32(12),
            reply.U32(16),
            reply.U32(24),
            reply.U32(28)};
}

// A refused command must show CHECK CONDITION (2) as its target status as well as the expected
// sense, so both are checked.
void ExpectSense(const Reply& reply, Sense expected)
{
    EXPECT_FALSE(reply.Good());
    EXPECT_EQ(reply.targetStatus, 2);
    EXPECT_EQ(reply.sense, expected);
}

// Writes blocks in 32-block commands from address, as the data recorder does.
void WriteRun(DriveHost& host, int32_t address, uint32_t blocks, uint8_t salt = 0)
{
    for (uint32_t done = 0; done < blocks;) {
        // The last command takes what is left: 300 blocks go out as nine commands of 32 and one of
        // 12.
        const uint16_t count = uint16_t(std::min<uint32_t>(32, blocks - done));
        // Tests read back across command boundaries, so the pattern has to follow from each
        // block's own address and the salt, not from where a command began.
        const auto data = Pattern(address + int32_t(done), count, 2048, salt);
        const Reply reply = host.Write(address + int32_t(done), count, data);
        ASSERT_TRUE(reply.Good()) << "block " << address + int32_t(done) << ": " << reply.sense;
        done += count;
    }
}

// The immediate operation answers "in progress" once (the default of one poll), then ends.
void ExpectOneProgressPoll(DriveHost& host, Sense progress)
{
    // This query uses up the single poll, so the next command must already find the drive ready.
    // Any command placed between the start of the operation and this call could take the poll
    // instead.
    ExpectSense(host.DiscInformation(), progress);
    EXPECT_TRUE(host.TestUnitReady().Good());
}

uint8_t Bcd(int value)
{
    return uint8_t(value / 10 << 4 | value % 10);
}

// The blocks at which a frame kind turns up, given as a run's length, each within 100 blocks
// of the one before and of the ends of the run.
void ExpectEveryHundredBlocks(const std::vector<int32_t>& at, int32_t blocks, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(at.empty());
    EXPECT_LT(at.front(), 100);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_LE(at[i] - at[i - 1], 100) << at[i];
    EXPECT_LE(blocks - at.back(), 100);
}

// READ SUB-CHANNEL (MMC-5 6.28): the catalog number (format 02h) or the ISRC of a track
// (format 03h), empty when the drive says it is not valid.
std::string SubChannelCode(DriveHost& host, uint8_t format, uint8_t track = 0)
{
    const Reply reply = host.Send({0x42, 0, 0x40, format, 0, 0, track, 0, 24, 0}, 24);
    EXPECT_TRUE(reply.Good()) << reply.sense;
    if (!reply.Good() || !(reply.data[8] & 0x80))
        return {};
    return std::string(reply.data.begin() + 9, reply.data.begin() + (format == 2 ? 22 : 21));
}

class Conformance : public ::testing::Test
{
protected:
    void Load(MediumKind kind, bool restricted = false)
    {
        recorder = OpenRecorder(folder);
        ASSERT_TRUE(recorder);
        ASSERT_TRUE(recorder->Insert(kind, restricted).Ok());
        host = std::make_unique<DriveHost>(*recorder);
        // The first command after the insert sees the medium as new.
        (void)host->TestUnitReady();
    }
    // Session-at-once audio in page 05h, as a cue sheet needs.
    void ChooseSessionAtOnceAudio()
    {
        ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) {
                            page[2] = 0x02; // session-at-once
                            page[3] = 0x00; // audio, no next session
                            page[4] = 0x00; // raw 2352
                        })
                        .Good());
    }
    Reply SendSheet(std::span<const uint8_t> bytes)
    {
        const uint32_t n = uint32_t(bytes.size());
        return host->SendOut(
            {0x5D, 0, 0, 0, 0, 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0}, bytes);
    }
    TemporaryFolder folder;
    std::unique_ptr<VirtualRecorder> recorder;
    std::unique_ptr<DriveHost> host;
};

// Opens the recorder without Load, because Load would insert a medium.
TEST_F(Conformance, IdentifiesItselfAndReportsNoMedium)
{
    recorder = OpenRecorder(folder);
    DriveHost drive(*recorder);
    const Reply inquiry = drive.Inquiry();
    ASSERT_TRUE(inquiry.Good());
    // Device type 5 is a CD/DVD drive.
    EXPECT_EQ(inquiry.data[0], 0x05);
    // Vendor 8, product 16 and revision 4 characters, 28 in all, from byte 8 up to byte 36.
    EXPECT_EQ(std::string(inquiry.data.begin() + 8, inquiry.data.begin() + 36),
              "QUILLMREVIRTUAL RECORDER1.00");
    ExpectSense(drive.TestUnitReady(), sense::kMediumNotPresentTrayClosed);
    ExpectSense(drive.DiscInformation(), sense::kMediumNotPresentTrayClosed);
    EXPECT_EQ(drive.CurrentProfile(), 0);
    ExpectSense(drive.Send({0xEE, 0, 0, 0, 0, 0}), sense::kInvalidCommandOperationCode);
    // Eject opens the tray; loading closes it again.
    EXPECT_TRUE(drive.Send({0x1B, 0, 0, 0, 0x02, 0}).Good());
    // The sense tells an open tray from a closed one, though neither holds a medium.
    ExpectSense(drive.TestUnitReady(), sense::kMediumNotPresentTrayOpen);
    EXPECT_TRUE(drive.Send({0x1B, 0, 0, 0, 0x03, 0}).Good());
}

TEST_F(Conformance, ModePagesInEveryControlForm)
{
    Load(MediumKind::DvdPlusR);
    // The top two bits choose current (00h), changeable (40h) or default (80h) values; page code
    // 3Fh asks for all pages. Saved values (C0h) are refused, as checked further down.
    for (uint8_t control : {0x00, 0x40, 0x80}) {
        const Reply all =
            host->Send({0x5A, 0, uint8_t(control | 0x3F), 0, 0, 0, 0, 0x02, 0, 0}, 512);
        ASSERT_TRUE(all.Good()) << int(control);
        // The pages follow the 8-byte header one after the other: 01h, 05h, 2Ah, 30h.
        size_t offset = 8;
        std::vector<uint8_t> codes;
        // The length at byte 0 leaves out its own two bytes, hence the + 2. Each page is a code
        // byte, a length byte and that many more bytes, so the walk advances by 2 plus the length.
        while (offset + 2 <= size_t(all.U16(0)) + 2) {
            // Bit 7 of the code byte is a flag and not part of the page code.
            codes.push_back(all.data[offset] & 0x3F);
            offset += 2 + all.data[offset + 1];
        }
        EXPECT_EQ(codes, (std::vector<uint8_t>{0x01, 0x05, 0x2A, 0x30}));
    }
    const Reply capabilities = host->ModeSense(0x2A);
    ASSERT_TRUE(capabilities.Good());
    EXPECT_EQ(capabilities.data[8], 0x2A);
    // Single speed DVD counts as 1385 kB/s here: 16 x 1385 = 22160, and 8 x 1385 = 11080 below.
    EXPECT_EQ(capabilities.U16(8 + 18), 22160); // 16x DVD
    EXPECT_EQ(capabilities.U16(8 + 12), 4096);  // buffer in KB
    // The write speed field 2B5Ch is 11100, which no step matches exactly; the drive settles on
    // the nearest one below it, 11080.
    EXPECT_TRUE(host->Send({0xBB, 0, 0xFF, 0xFF, 0x2B, 0x5C, 0, 0, 0, 0, 0, 0}).Good());
    EXPECT_EQ(host->ModeSense(0x2A).U16(8 + 28), 11080); // 11100 kB/s asked: 8x
    ExpectSense(host->Send({0x5A, 0, 0xC5, 0, 0, 0, 0, 0x02, 0, 0}, 512),
                sense::kSavingParametersNotSupported);
    ExpectSense(host->ModeSense(0x1D), sense::kInvalidFieldInCdb);
}

// Follows one disc from blank through an appendable first session to a finished second one. The
// steps build on each other: addresses of the second session are derived from the size of the
// first.
TEST_F(Conformance, TwoSessionCdR)
{
    Load(MediumKind::CdR);
    EXPECT_EQ(host->CurrentProfile(), 0x0009);
    ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) {
                        page[2] = 0x41; // track-at-once, BUFE
                        page[3] = 0xC4; // next session allowed, data track
                        page[4] = 0x08; // mode 1
                    })
                    .Good());

    DiscInfo info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.lastSessionState, 0);
    // A blank disc already reports one session and one track, both empty and waiting to be
    // written.
    EXPECT_EQ(info.sessions, 1);
    EXPECT_EQ(info.firstTrack, 1);
    EXPECT_EQ(info.lastTrack, 1);
    EXPECT_FALSE(info.erasable);
    const Reply blankInfo = host->DiscInformation();
    EXPECT_EQ(std::vector<uint8_t>(blankInfo.data.begin() + 16, blankInfo.data.begin() + 24),
              (std::vector<uint8_t>{0, 97, 26, 66, 0, 79, 59, 74})); // ATIP lead-in and lead-out
    const Reply atip = host->Toc(4, true);
    ASSERT_TRUE(atip.Good());
    EXPECT_EQ(atip.data[6] & 0xC0, 0x80);                 // CD-R
    ExpectSense(host->Toc(0), sense::kInvalidFieldInCdb); // a blank disc has no TOC

    TrackInfo invisible = DecodeTrack(host->TrackInformation(0xFF));
    EXPECT_EQ(invisible.number, 1);
    EXPECT_TRUE(invisible.blank);
    EXPECT_TRUE(invisible.nwaValid);
    EXPECT_EQ(invisible.nextWritable, 0u);
    // This is the ATIP lead-out 79:59:74 as a block address: (79 x 60 + 59) x 75 + 74 = 359999,
    // less the 150 frames before block 0.
    EXPECT_EQ(invisible.freeBlocks, 359849u);
    EXPECT_EQ(invisible.size, 359849u);

    // A CD track is written in sequence, so on a blank disc any start other than block 0 is
    // refused.
    ExpectSense(host->Write(16, 1, Pattern(16, 1)), sense::kInvalidAddressForWrite);
    WriteRun(*host, 0, 300);
    TrackInfo open = DecodeTrack(host->TrackInformation(1));
    EXPECT_FALSE(open.blank);
    EXPECT_EQ(open.nextWritable, 300u);
    EXPECT_EQ(open.lastRecorded, 299u);
    EXPECT_EQ(open.freeBlocks, 359849u - 300);
    info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.lastSessionState, 1);
    EXPECT_EQ(info.lastTrack, 1);

    ASSERT_TRUE(host->SynchronizeCache().Good());
    ASSERT_TRUE(host->Close(2, 0).Good()); // the data recorder closes a CD session directly
    info = Decode(host->DiscInformation());
    // The multi-session bits set in page byte 3 keep the disc appendable: a new empty session 2
    // with track 2 appears at once.
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.lastSessionState, 0);
    EXPECT_EQ(info.sessions, 2);
    EXPECT_EQ(info.firstTrack, 2);
    EXPECT_EQ(info.lastTrack, 2);
    const TrackInfo closed = DecodeTrack(host->TrackInformation(1));
    EXPECT_FALSE(closed.nwaValid);
    EXPECT_EQ(closed.size, 302u); // two run-out blocks after the data
    invisible = DecodeTrack(host->TrackInformation(0xFF));
    EXPECT_EQ(invisible.number, 2);
    // 302 + 6750 + 4500 + 150 = 11702.
    EXPECT_EQ(invisible.session, 2);
    // Lead-out 6750, lead-in 4500 and the pregap 150 of the next session (Orange Book).
    EXPECT_EQ(invisible.nextWritable, 302u + 6750 + 4500 + 150);
    // Format 1 names the last complete session and its first track. Session 2 is open but empty,
    // so the answer still points to session 1 at block 0.
    const Reply session = host->Toc(1);
    ASSERT_TRUE(session.Good());
    EXPECT_EQ(session.data[3], 1); // last complete session
    EXPECT_EQ(session.data[6], 1);
    EXPECT_EQ(session.U32(8), 0u);

    const int32_t second = int32_t(invisible.nextWritable);
    WriteRun(*host, second, 100, 1);
    // Clearing the multi-session bits makes the next session close final: the disc becomes
    // complete and offers no further track.
    ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) { page[3] = 0x04; }).Good());
    ASSERT_TRUE(host->Close(1, 2).Good());
    // Sent as an immediate command, so it returns before the work is over and the poll after it
    // sees the operation in progress.
    ASSERT_TRUE(host->Close(2, 0, true).Good());
    ExpectOneProgressPoll(*host, sense::kOperationInProgress);
    info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.lastSessionState, 3);
    EXPECT_EQ(info.sessions, 2);
    ExpectSense(host->TrackInformation(0xFF), sense::kInvalidFieldInCdb);
    // Block second + 102 lies just behind the 100 data blocks and their two run-out blocks.
    ExpectSense(host->Write(second + 102, 1, Pattern(0, 1)), sense::kInvalidAddressForWrite);

    // After a 4-byte header come 8-byte entries at 4, 12 and 20: tracks 1 and 2, then the lead-out
    // under the number AAh. In each, byte 1 holds the control bits, byte 2 the track and bytes 4
    // to 7 the address.
    const Reply toc = host->Toc(0);
    ASSERT_TRUE(toc.Good());
    EXPECT_EQ(toc.data[2], 1);
    EXPECT_EQ(toc.data[3], 2);
    // The low four bits are the control field; 4 marks a data track.
    EXPECT_EQ(toc.data[5], 0x14);
    EXPECT_EQ(toc.U32(8), 0u);
    EXPECT_EQ(toc.data[14], 2);
    EXPECT_EQ(toc.U32(16), uint32_t(second));
    EXPECT_EQ(toc.data[22], 0xAA);
    // 11702 + 102 = 11804.
    EXPECT_EQ(toc.U32(24), uint32_t(second + 102));

    // Both sessions read back; the run-out and the gap between sessions do not.
    const Reply first = host->Read(0, 32);
    ASSERT_TRUE(first.Good());
    EXPECT_EQ(first.data, Pattern(0, 32));
    // Blocks 68 to 99 of the session span two write commands, 64 to 95 and 96 to 99. Salt 1 shows
    // that they come from the second session.
    const Reply later = host->Read(second + 68, 32);
    ASSERT_TRUE(later.Good());
    EXPECT_EQ(later.data, Pattern(second + 68, 32, 2048, 1));
    ExpectSense(host->Read(300, 1), sense::kLogicalBlockAddressOutOfRange);
    ExpectSense(host->Read(5000, 1), sense::kLogicalBlockAddressOutOfRange);
}

// A DVD+R session stays appendable after an ordinary close; only close function 6 finishes the
// disc. The test goes through both.
TEST_F(Conformance, DvdPlusRClosedAndFinalized)
{
    Load(MediumKind::DvdPlusR);
    EXPECT_EQ(host->CurrentProfile(), 0x001B);
    const Reply feature = host->Configuration(0x002B);
    ASSERT_TRUE(feature.Good());
    // The feature descriptor follows an 8-byte header: its code is at 8, the current flag at 10
    // and its own data from 12.
    EXPECT_EQ(feature.U16(8), 0x002B);
    EXPECT_EQ(feature.data[10] & 0x01, 0x01); // current
    EXPECT_EQ(feature.data[12] & 0x01, 0x01); // writes DVD+R

    TrackInfo invisible = DecodeTrack(host->TrackInformation(0xFF));
    EXPECT_EQ(invisible.freeBlocks, 2295104u);
    WriteRun(*host, 0, 1000);
    ASSERT_TRUE(host->SynchronizeCache().Good());
    ASSERT_TRUE(host->Close(1, 1).Good());
    // MMC-5 6.3.3.3: a DVD+R session closes appendable whatever the multi-session field says.
    ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) { page[3] = 0x04; }).Good());
    ASSERT_TRUE(host->Close(2, 0xFF).Good());
    DiscInfo info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.lastSessionState, 0);
    EXPECT_EQ(info.sessions, 2);
    EXPECT_EQ(info.lastTrack, 2);
    const TrackInfo first = DecodeTrack(host->TrackInformation(1));
    EXPECT_EQ(first.size, 1000u);
    invisible = DecodeTrack(host->TrackInformation(0xFF));
    // The new track begins on a 16-block ECC boundary somewhere behind the first session. The gap
    // is not fixed here, so later addresses are taken from the reply.
    EXPECT_EQ(invisible.start % 16, 0u);
    EXPECT_GT(invisible.start, 1000u);
    EXPECT_EQ(invisible.freeBlocks, 2295104u - invisible.start);

    WriteRun(*host, int32_t(invisible.start), 64, 2);
    ASSERT_TRUE(host->Close(1, 2).Good());
    ASSERT_TRUE(host->Close(6, 0).Good()); // close the session and finalize
    info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.lastSessionState, 3);
    EXPECT_EQ(info.sessions, 2);
    EXPECT_EQ(info.firstTrack, 2);
    EXPECT_EQ(info.lastTrack, 2);
    ExpectSense(host->Write(int32_t(invisible.start + 64), 16, Pattern(0, 16)),
                sense::kInvalidAddressForWrite);
    // READ CAPACITY gives the last address and not a count: 64 blocks from start end at start +
    // 63.
    EXPECT_EQ(host->ReadCapacity().U32(0), invisible.start + 63);
    ExpectSense(host->Blank(0, false), sense::kIncompatibleMediumInstalled);
    // A 4-byte header announces one 8-byte descriptor: 00230540h is 2295104 blocks, and 98h is
    // format type 26h shifted left by two. Write-once media must refuse it, just as they refuse
    // blanking.
    const uint8_t list[] = {0, 0x82, 0, 8, 0, 0x23, 0x05, 0x40, 0x98, 0, 0, 0};
    ExpectSense(host->Format(list), sense::kCannotFormatMediumIncompatibleMedium);
}

// Takes the disc from unformatted, where writes are refused, to formatted, where any block can be
// written in any order and more than once.
TEST_F(Conformance, DvdPlusRwFormattedAndOverwrittenAtBlockZero)
{
    Load(MediumKind::DvdPlusRw);
    EXPECT_EQ(host->CurrentProfile(), 0x001A);
    DiscInfo info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 0);
    EXPECT_TRUE(info.erasable);
    ExpectSense(host->Write(0, 32, Pattern(0, 32)), sense::kCannotWriteMediumIncompatibleFormat);
    Reply capacities = host->FormatCapacities();
    ASSERT_TRUE(capacities.Good());
    // Behind the 4-byte header, the current capacity has its block count at 4 and its state in the
    // low bits of byte 8. The first formattable descriptor starts at 12, with its format type in
    // the upper six bits of byte 16.
    EXPECT_EQ(capacities.U32(4), 2295104u);
    EXPECT_EQ(capacities.data[8] & 0x03, 0x01); // unformatted
    EXPECT_EQ(capacities.data[16], 0x26 << 2);

    const uint8_t list[] = {0, 0x82, 0, 8, 0, 0x23, 0x05, 0x40, 0x98, 0, 0, 0};
    // Bit 1 of the second header byte asks for immediate return, which is why a progress poll
    // follows.
    ASSERT_TRUE(host->Format(list).Good());
    ExpectOneProgressPoll(*host, sense::kFormatInProgress);
    info = Decode(host->DiscInformation());
    // A formatted DVD+RW reports itself complete although it can still be overwritten.
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.sessions, 1);
    capacities = host->FormatCapacities();
    EXPECT_EQ(capacities.data[8] & 0x03, 0x02);
    EXPECT_EQ(host->ReadCapacity().U32(0), 2295103u);

    // Block 5000 is written before block 0 to show that order does not matter on this medium.
    WriteRun(*host, 5000, 64, 1);
    WriteRun(*host, 0, 64, 1);
    WriteRun(*host, 0, 32, 2); // overwritten in place
    EXPECT_EQ(host->Read(0, 32).data, Pattern(0, 32, 2048, 2));
    // The second half of the first run must keep salt 1 when only blocks 0 to 31 are overwritten.
    EXPECT_EQ(host->Read(32, 32).data, Pattern(32, 32, 2048, 1));
    EXPECT_EQ(host->Read(5032, 32).data, Pattern(5032, 32, 2048, 1));
    // Formatted blocks that were never written read as zeros and not as an error.
    EXPECT_EQ(host->Read(100000, 1).data, std::vector<uint8_t>(2048, 0));
    // Only 16 of the 32 blocks would fit before the end, and the whole command is refused.
    ExpectSense(host->Write(2295104 - 16, 32, Pattern(0, 32)),
                sense::kLogicalBlockAddressOutOfRange);
    EXPECT_TRUE(host->Close(3, 0xFF).Good());
}

TEST_F(Conformance, BdReFormattedAndErased)
{
    Load(MediumKind::BdRe);
    EXPECT_EQ(host->CurrentProfile(), 0x0043);
    ExpectSense(host->Write(0, 32, Pattern(0, 32)), sense::kCannotWriteMediumIncompatibleFormat);
    // The erase thread's list: format type 30h.
    const uint8_t list[] = {0, 0x82, 0, 8, 0, 0, 0x02, 0x80, 0xC0, 0, 0x10, 0};
    ASSERT_TRUE(host->Format(list).Good());
    ExpectOneProgressPoll(*host, sense::kFormatInProgress);
    const DiscInfo info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 3);
    EXPECT_TRUE(info.erasable);
    EXPECT_EQ(host->ReadCapacity().U32(0), 11826175u);
    const Reply feature = host->Configuration(0x0020);
    EXPECT_EQ(feature.data[10] & 0x01, 0x01); // random writable is current

    const int32_t last = 11826176 - 32;
    WriteRun(*host, 0, 512, 3);
    WriteRun(*host, last, 32, 3);
    EXPECT_EQ(host->Read(last, 32).data, Pattern(last, 32, 2048, 3));
    // Writing at the far end of 25 GB costs only the blocks written.
    struct stat info2
    {
    };
    ASSERT_EQ(::stat(folder.File("medium.img").c_str(), &info2), 0);
    EXPECT_LT(uint64_t(info2.st_blocks) * 512, 16u << 20);

    // Quick erase as the erase thread does it: format again, zeros over the first 512 blocks.
    ASSERT_TRUE(host->Format(list).Good());
    ExpectOneProgressPoll(*host, sense::kFormatInProgress);
    const std::vector<uint8_t> zeros(32 * 2048, 0);
    for (int32_t block = 0; block < 512; block += 32)
        ASSERT_TRUE(host->Write(block, 32, zeros).Good());
    EXPECT_TRUE(host->SynchronizeCache().Good());
    EXPECT_EQ(host->Read(16, 16).data, std::vector<uint8_t>(16 * 2048, 0));
    EXPECT_EQ(host->Read(last, 32).data, Pattern(last, 32, 2048, 3));
    ExpectSense(host->Blank(1, true), sense::kIncompatibleMediumInstalled);
}

TEST_F(Conformance, BdRGivenSpareAreasOnceAndStillRecordedInSequence)
{
    Load(MediumKind::BdR);
    Reply capacities = host->FormatCapacities();
    ASSERT_TRUE(capacities.Good());
    ASSERT_EQ(capacities.data[3], 32); // the capacity and three spare-area formats
    EXPECT_EQ(capacities.U32(4), 12219392u);
    EXPECT_EQ(capacities.data[8] & 0x03, 0x01); // unformatted
    EXPECT_EQ(capacities.U32(12), 11826176u);   // the default spare size first
    EXPECT_EQ(capacities.data[16], 0x32 << 2);
    EXPECT_EQ(capacities.data[19], 0x00);
    EXPECT_EQ(capacities.data[18], 0x30);

    // Random recording mode (sub-type 10b) is not offered; the default spare areas are.
    const uint8_t random[] = {0, 0x82, 0, 8, 0, 0xB4, 0x74, 0x00, 0xCA, 0, 0x30, 0};
    ExpectSense(host->Format(random), sense::kInvalidFieldInParameterList);
    const uint8_t list[] = {0, 0x82, 0, 8, 0, 0xB4, 0x74, 0x00, 0xC8, 0, 0x30, 0};
    ASSERT_TRUE(host->Format(list).Good());
    ExpectOneProgressPoll(*host, sense::kFormatInProgress);
    capacities = host->FormatCapacities();
    EXPECT_EQ(capacities.data[3], 8);
    EXPECT_EQ(capacities.U32(4), 11826176u);
    EXPECT_EQ(capacities.data[8] & 0x03, 0x02);
    ExpectSense(host->Format(list), sense::kCannotFormatMediumIncompatibleMedium);

    WriteRun(*host, 0, 64, 1);
    ExpectSense(host->Write(0, 32, Pattern(0, 32)), sense::kInvalidAddressForWrite);
    EXPECT_EQ(host->Read(32, 32).data, Pattern(32, 32, 2048, 1));
    ExpectSense(host->Write(11826176 - 32, 64, Pattern(0, 64)), sense::kInvalidAddressForWrite);
}

// Closing with untouched write parameters completes the disc; blanking then makes it writable from
// block 0 again.
TEST_F(Conformance, CdRwBlankedAndRewritten)
{
    Load(MediumKind::CdRw);
    EXPECT_TRUE(Decode(host->DiscInformation()).erasable);
    EXPECT_EQ(host->Toc(4, true).data[6] & 0xC0, 0xC0); // CD-RW in the ATIP
    WriteRun(*host, 0, 64);
    ASSERT_TRUE(host->Close(2, 0).Good());
    EXPECT_EQ(Decode(host->DiscInformation()).status, 2);
    ASSERT_TRUE(host->Blank(1, true).Good());
    ExpectOneProgressPoll(*host, sense::kOperationInProgress);
    EXPECT_EQ(Decode(host->DiscInformation()).status, 0);
    // After blanking no recorded track is left, so the old block 0 cannot be read.
    ExpectSense(host->Read(0, 1), sense::kLogicalBlockAddressOutOfRange);
    // A new salt keeps leftover data of the first pass from passing as the new data.
    WriteRun(*host, 0, 32, 5);
    EXPECT_EQ(host->Read(0, 32).data, Pattern(0, 32, 2048, 5));
}

// Profile 14h is sequential recording and 13h restricted overwrite. Formatting switches from the
// first to the second, and a blank switches back.
TEST_F(Conformance, DvdMinusRwFormattedIntoRestrictedOverwriteAndBlankedBack)
{
    Load(MediumKind::DvdMinusRw);
    EXPECT_EQ(host->CurrentProfile(), 0x0014);
    // The write start's first list: quick format 15h.
    const uint8_t quick[] = {0, 0xA2, 0, 8, 0, 0, 0x03, 0xE8, 0x54, 0, 0, 0x10};
    ASSERT_TRUE(host->Format(quick).Good());
    ExpectOneProgressPoll(*host, sense::kFormatInProgress);
    EXPECT_EQ(host->CurrentProfile(), 0x0013);
    TrackInfo track = DecodeTrack(host->TrackInformation(1));
    EXPECT_EQ(track.nextWritable, 0u);
    WriteRun(*host, 0, 100);
    WriteRun(*host, 4000, 32);
    track = DecodeTrack(host->TrackInformation(1));
    // The jump from block 100 to 4000 is accepted. The size follows the highest block written,
    // 4000 + 32, and not the 132 blocks recorded.
    EXPECT_EQ(track.size, 4032u);
    EXPECT_EQ(track.nextWritable, 4032u);
    // Sent without the immediate flag, so no progress poll is due.
    ASSERT_TRUE(host->Blank(0, false).Good());
    EXPECT_EQ(host->CurrentProfile(), 0x0014);
    EXPECT_EQ(Decode(host->DiscInformation()).status, 0);
}

// Reserves a track, fills it short of its end and closes in the order of a data recorder, ending
// with an appendable disc.
TEST_F(Conformance, DvdMinusRReservedTrackAndTimeStamp)
{
    Load(MediumKind::DvdMinusR);
    ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) {
                        page[2] = 0x20; // incremental, link size valid
                        page[3] = 0xE5; // next session allowed, fixed packets, mode 5
                        page[5] = 16;
                        page[13] = 16;
                    })
                    .Good());
    std::vector<uint8_t> stamp(22, 0);
    // The length field leaves out its own two bytes: 22 - 2 = 20. The 14 digits from byte 8 fill
    // the structure to its end.
    stamp[1] = 20;
    const std::string digits = "20261218160000";
    std::copy(digits.begin(), digits.end(), stamp.begin() + 8);
    EXPECT_TRUE(host->SendOut({0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 22, 0, 0}, stamp).Good());
    ASSERT_TRUE(host->Send({0x53, 0, 0, 0, 0, 0, 0, 0x01, 0xF4, 0}).Good()); // 500 blocks
    const TrackInfo reserved = DecodeTrack(host->TrackInformation(1));
    EXPECT_TRUE(reserved.reserved);
    // 500 blocks are rounded up to 32 ECC blocks of 16, which makes 512 and puts the next track at
    // 512.
    EXPECT_EQ(reserved.size, 512u); // whole ECC blocks
    const TrackInfo next = DecodeTrack(host->TrackInformation(0xFF));
    EXPECT_EQ(next.number, 2);
    EXPECT_EQ(next.start, 512u);
    WriteRun(*host, 0, 500);
    // Only 12 blocks of the reservation are left after 500, so a command for 32 would run past its
    // end.
    ExpectSense(host->Write(500, 32, Pattern(500, 32)), sense::kEndOfUserAreaEncountered);
    // The data recorder's close: track S+1, track S+2 (the empty invisible track), session S+3.
    EXPECT_TRUE(host->Close(1, 1).Good());
    EXPECT_TRUE(host->Close(1, 2).Good());
    EXPECT_TRUE(host->Close(2, 3).Good());
    const DiscInfo info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.sessions, 2);
}

TEST_F(Conformance, AudioCdFromCueSheet)
{
    Load(MediumKind::CdR);
    ChooseSessionAtOnceAudio();
    // Two tracks of 1000 and 2000 frames with two-second pregaps (the layout example of the
    // audio recorder: lead-out at 00:46:00).
    const uint8_t sheet[] = {
        0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, //
        0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
        0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, //
        0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x11, 0x19, //
        0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x13, 0x19, //
        0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x2E, 0x00, //
    };
    ExpectSense(host->Write(-150, 27, Pattern(-150, 27, 2352)), sense::kCommandSequenceError);
    struct Broken
    {
        const char* what;
        size_t at; // byte of the sheet that is changed
        uint8_t value;
    };
    const Broken brokenSheets[] = {
        {"track 2 numbered 3", 24 + 1, 0x03},
        {"track 1 without a block: track 2 starts where it does", 24 + 6, 0x04},
        {"track 2 starts before track 1", 24 + 6, 0x02},
        {"a lead-out where track 2 starts", 40 + 6, 0x13},
    };
    for (const Broken& b : brokenSheets) {
        SCOPED_TRACE(b.what);
        std::vector<uint8_t> broken(std::begin(sheet), std::end(sheet));
        broken[b.at] = b.value;
        if (b.at == 24 + 6)
            broken[b.at + 1] = 0x00;
        if (b.at == 40 + 6)
            broken[b.at + 1] = 0x19;
        ExpectSense(SendSheet(broken), sense::kInvalidFieldInParameterList);
    }
    ASSERT_TRUE(SendSheet(sheet).Good());
    ExpectSense(host->Write(0, 27, Pattern(0, 27, 2352)), sense::kInvalidAddressForWrite);
    for (int32_t address = -150; address < 3300;) {
        const uint16_t count = uint16_t(std::min(27, 3300 - address));
        const Reply reply = host->Write(address, count, Pattern(address, count, 2352));
        ASSERT_TRUE(reply.Good()) << address << ": " << reply.sense;
        address += count;
    }
    ASSERT_TRUE(host->SynchronizeCache(true).Good());
    ExpectOneProgressPoll(*host, sense::kLongWriteInProgress);

    const DiscInfo info = Decode(host->DiscInformation());
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.sessions, 1);
    EXPECT_EQ(info.lastTrack, 2);
    const Reply toc = host->Toc(0, true);
    ASSERT_TRUE(toc.Good());
    EXPECT_EQ(toc.data[5], 0x10); // audio
    EXPECT_EQ(std::vector<uint8_t>(toc.data.begin() + 8, toc.data.begin() + 12),
              (std::vector<uint8_t>{0, 0, 4, 0}));
    EXPECT_EQ(std::vector<uint8_t>(toc.data.begin() + 16, toc.data.begin() + 20),
              (std::vector<uint8_t>{0, 0, 19, 25}));
    EXPECT_EQ(std::vector<uint8_t>(toc.data.begin() + 24, toc.data.begin() + 28),
              (std::vector<uint8_t>{0, 0, 46, 0}));
    const TrackInfo first = DecodeTrack(host->TrackInformation(1));
    EXPECT_EQ(first.start, 150u);
    EXPECT_EQ(first.size, 1000u);
    const TrackInfo second = DecodeTrack(host->TrackInformation(2));
    EXPECT_EQ(second.start, 1300u);
    EXPECT_EQ(second.size, 2000u);
    ExpectSense(host->Read(200, 1), sense::kIllegalModeForThisTrack);
}

TEST_F(Conformance, CatalogNumberAndIsrcFromTheCueSheet)
{
    Load(MediumKind::CdR);
    ChooseSessionAtOnceAudio();
    // The catalog number (ADR 2), then one audio track of 300 frames, copying permitted (CTL
    // 20h), with its ISRC (ADR 3) before its first entry.
    const std::vector<uint8_t> sheet = {
        0x02, '0',  '1',  '2',  '3',  '4',  '5',  '6',  //
        0x02, '7',  '8',  '9',  '0',  '1',  '2',  0x00, //
        0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, //
        0x23, 0x01, 'Q',  'M',  'A',  'A',  'A',  '2',  //
        0x23, 0x01, '7',  '0',  '0',  '0',  '0',  '1',  //
        0x21, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //
        0x21, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, //
        0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x06, 0x00, //
    };
    for (const auto& [at, value] : {std::pair<size_t, uint8_t>{3, 'x'}, {24 + 2, 'q'}}) {
        SCOPED_TRACE("a catalog number or ISRC that is not digits and capitals, byte " +
                     std::to_string(at));
        std::vector<uint8_t> broken = sheet;
        broken[at] = value;
        ExpectSense(SendSheet(broken), sense::kInvalidFieldInParameterList);
    }
    ASSERT_TRUE(SendSheet(sheet).Good());
    for (int32_t address = -150; address < 300;) {
        const uint16_t count = uint16_t(std::min(27, 300 - address));
        ASSERT_TRUE(host->Write(address, count, Pattern(address, count, 2352)).Good());
        address += count;
    }
    ASSERT_TRUE(host->SynchronizeCache(true).Good());
    ExpectOneProgressPoll(*host, sense::kLongWriteInProgress);

    // READ SUB-CHANNEL: the catalog number, the track's ISRC and its control bits.
    EXPECT_EQ(SubChannelCode(*host, 2), "0123456789012");
    EXPECT_EQ(SubChannelCode(*host, 3, 1), "QMAAA2700001");
    const Reply isrc = host->Send({0x42, 0, 0x40, 0x03, 0, 0, 1, 0, 24, 0}, 24);
    ASSERT_TRUE(isrc.Good());
    EXPECT_EQ(isrc.data[5], 0x32); // ADR 3, copy permitted
    EXPECT_EQ(isrc.data[6], 1);
    ExpectSense(host->Send({0x42, 0, 0x40, 0x03, 0, 0, 2, 0, 24, 0}, 24), sense::kInvalidFieldInCdb);
    const Reply toc = host->Toc(0, true);
    ASSERT_TRUE(toc.Good());
    EXPECT_EQ(toc.data[5], 0x12); // audio, copy permitted

    // READ CD, formatted Q and raw P-W of every block of the track: the same Q frames in both,
    // CRC correct; position frames with the absolute time, and within every 100 blocks one
    // frame with the catalog number and one with the ISRC, each with its absolute frame.
    constexpr uint32_t kBlocks = 300;
    const Reply formatted =
        host->Send({0xBE, 0, 0, 0, 0, 0, 0, 0x01, 0x2C, 0x10, 0x02, 0}, kBlocks * (2352 + 16));
    const Reply raw =
        host->Send({0xBE, 0, 0, 0, 0, 0, 0, 0x01, 0x2C, 0x10, 0x01, 0}, kBlocks * (2352 + 96));
    ASSERT_TRUE(formatted.Good()) << formatted.sense;
    ASSERT_TRUE(raw.Good()) << raw.sense;
    std::vector<int32_t> catalogAt, isrcAt;
    for (int32_t block = 0; block < int32_t(kBlocks); ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        const uint8_t* q = formatted.data.data() + block * (2352 + 16) + 2352;
        const uint8_t* pw = raw.data.data() + block * (2352 + 96) + 2352;
        std::vector<uint8_t> fromRaw(12);
        for (size_t bit = 0; bit < 96; ++bit)
            fromRaw[bit / 8] |= uint8_t(((pw[bit] >> 6) & 1) << (7 - bit % 8));
        EXPECT_EQ(fromRaw, std::vector<uint8_t>(q, q + 12));
        EXPECT_EQ(quillmere::vdrive::SubcodeCrc(std::span(q, 10)), q[10] << 8 | q[11]);
        EXPECT_EQ(q[0] >> 4, 0); // audio
        const int32_t absolute = block + 150;
        const uint8_t absoluteFrame = Bcd(absolute % 75);
        switch (q[0] & 0x0F) {
        case 1:
            EXPECT_EQ(q[1], 0x01);
            EXPECT_EQ(q[2], 0x01);
            EXPECT_EQ(q[3] << 16 | q[4] << 8 | q[5],
                      Bcd(block / 4500) << 16 | Bcd(block / 75 % 60) << 8 | Bcd(block % 75));
            EXPECT_EQ(q[7] << 16 | q[8] << 8 | q[9],
                      Bcd(absolute / 4500) << 16 | Bcd(absolute / 75 % 60) << 8 | absoluteFrame);
            break;
        case 2: {
            std::string digits;
            for (size_t n = 0; n < 13; ++n)
                digits += char('0' + ((q[1 + n / 2] >> (n % 2 ? 0 : 4)) & 0x0F));
            EXPECT_EQ(digits, "0123456789012");
            EXPECT_EQ(q[7] & 0x0F, 0);
            EXPECT_EQ(q[8], 0);
            EXPECT_EQ(q[9], absoluteFrame);
            catalogAt.push_back(block);
            break;
        }
        case 3: {
            uint64_t bits = 0;
            for (size_t n = 1; n <= 8; ++n)
                bits = bits << 8 | q[n];
            std::string isrc;
            for (int n = 0; n < 5; ++n)
                isrc += char('0' + (bits >> (58 - 6 * n) & 0x3F));
            EXPECT_EQ(bits >> 32 & 0x03, 0u);
            for (int n = 0; n < 7; ++n)
                isrc += char('0' + (bits >> (28 - 4 * n) & 0x0F));
            EXPECT_EQ(bits & 0x0F, 0u);
            EXPECT_EQ(isrc, "QMAAA2700001");
            EXPECT_EQ(q[9], absoluteFrame);
            isrcAt.push_back(block);
            break;
        }
        default:
            ADD_FAILURE() << "ADR " << (q[0] & 0x0F);
        }
    }
    ExpectEveryHundredBlocks(catalogAt, kBlocks, "catalog number");
    ExpectEveryHundredBlocks(isrcAt, kBlocks, "ISRC");
    EXPECT_GE(kBlocks - catalogAt.size() - isrcAt.size(), kBlocks * 9 / 10); // mostly position
}

// Track at once, the write parameters page gives the catalog number (MCVAL, bytes 16-29) and
// the ISRC (TCVAL, bytes 32-44) to the audio track its next write opens; codes that are not
// digits and capitals are refused as in a cue sheet.
TEST_F(Conformance, CatalogNumberAndIsrcFromTheWriteParametersPage)
{
    Load(MediumKind::CdR);
    const auto codes = [](const char* catalog, const char* isrc) {
        return [catalog, isrc](std::span<uint8_t> page) {
            page[2] = 0x41; // track-at-once, BUFE
            page[3] = 0xC0; // audio, next session allowed
            page[4] = 0x00; // raw 2352
            std::fill(page.begin() + 16, page.begin() + 48, 0);
            if (catalog) {
                page[16] = 0x80;
                std::copy_n(catalog, 13, page.begin() + 17);
            }
            if (isrc) {
                page[32] = 0x80;
                std::copy_n(isrc, 12, page.begin() + 33);
            }
        };
    };
    ExpectSense(host->EditWriteParameters(codes("012345678901x", nullptr)),
                sense::kInvalidFieldInParameterList);
    ExpectSense(host->EditWriteParameters(codes(nullptr, "qmaaa2700001")),
                sense::kInvalidFieldInParameterList);
    // Track 1 with both codes, track 2 with the catalog number only.
    const char* const isrcs[] = {"QMAAA2700001", nullptr};
    int32_t address = 0;
    for (uint16_t track = 1; track <= 2; ++track) {
        ASSERT_TRUE(host->EditWriteParameters(codes("0123456789012", isrcs[track - 1])).Good());
        for (const int32_t end = address + 300; address < end; address += 25)
            ASSERT_TRUE(host->Write(address, 25, Pattern(address, 25, 2352)).Good()) << address;
        ASSERT_TRUE(host->SynchronizeCache().Good());
        ASSERT_TRUE(host->Close(1, track).Good());
        address = int32_t(DecodeTrack(host->TrackInformation(0xFF)).start);
    }
    ASSERT_TRUE(host->EditWriteParameters(codes(nullptr, nullptr)).Good());
    ASSERT_TRUE(host->Close(2, 0).Good());

    EXPECT_EQ(SubChannelCode(*host, 2), "0123456789012");
    EXPECT_EQ(SubChannelCode(*host, 3, 1), "QMAAA2700001");
    EXPECT_EQ(SubChannelCode(*host, 3, 2), "") << "track 2 took the ISRC of track 1";
    // The Q sub-channel of track 1 carries both codes (ADR 2 and 3) among its position frames.
    const Reply q = host->Send({0xBE, 0, 0, 0, 0, 0, 0, 0, 200, 0x10, 0x02, 0}, 200 * (2352 + 16));
    ASSERT_TRUE(q.Good()) << q.sense;
    std::set<int> adrs;
    for (size_t block = 0; block < 200; ++block)
        adrs.insert(q.data[block * (2352 + 16) + 2352] & 0x0F);
    EXPECT_EQ(adrs, (std::set<int>{1, 2, 3}));
}

// Three polls are set, and REQUEST SENSE, TEST UNIT READY and READ DISC INFORMATION each use one,
// so the fourth query finds the drive ready. INQUIRY does not count as a poll.
TEST_F(Conformance, ImmediateOperationsAnswerInProgressUntilDone)
{
    Load(MediumKind::CdRw);
    ASSERT_TRUE(recorder->SetProgressPolls(3).Ok());
    ASSERT_TRUE(host->Blank(0, true).Good());
    EXPECT_TRUE(host->Inquiry().Good()); // allowed while the drive works
    const Reply polled = host->Send({0x03, 0, 0, 0, 18, 0}, 18);
    ASSERT_TRUE(polled.Good());
    // REQUEST SENSE succeeds as a command and carries the state in its data: key 2 (not ready)
    // with 04h/07h, operation in progress.
    EXPECT_EQ(polled.data[2] & 0x0F, 0x2);
    EXPECT_EQ(polled.data[12], 0x04);
    EXPECT_EQ(polled.data[13], 0x07);
    EXPECT_EQ(polled.data[15] & 0x80, 0x80); // progress indication valid
    ExpectSense(host->TestUnitReady(), sense::kOperationInProgress);
    ExpectSense(host->DiscInformation(), sense::kOperationInProgress);
    EXPECT_TRUE(host->TestUnitReady().Good());
    const Reply idle = host->Send({0x03, 0, 0, 0, 18, 0}, 18);
    // Once the work is over there is no sense left to report.
    EXPECT_EQ(idle.data[12], 0x00);
}

TEST_F(Conformance, BufferFillsAndPacingHoldsWritesToTheChosenSpeed)
{
    Load(MediumKind::DvdPlusR);
    Reply capacity = host->Send({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
    ASSERT_TRUE(capacity.Good());
    // Bytes 4 to 7 give the buffer's size and 8 to 11 its free part, both in bytes.
    EXPECT_EQ(capacity.U32(4), 4u << 20);
    EXPECT_EQ(capacity.U32(8), 4u << 20); // empty
    // 4 MiB fill the buffer at once; the next 4 MiB drain at 8000 kB/s, half a second at least.
    ASSERT_TRUE(recorder->SetPacing(8000).Ok());
    const auto start = std::chrono::steady_clock::now();
    // 4096 blocks are 8 MiB. The half that does not fit the buffer needs 4194304 / 8000000 = 0.52
    // seconds to drain.
    WriteRun(*host, 0, 4096);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only a lower bound is checked, so a slow machine cannot fail the test; 0.45 leaves a little
    // room below 0.52.
    EXPECT_GE(elapsed, 0.45);
    ASSERT_TRUE(host->SynchronizeCache().Good());
    capacity = host->Send({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
    EXPECT_EQ(capacity.U32(8), 4u << 20);
}

TEST_F(Conformance, SpeedsLockingAndMediaEvents)
{
    Load(MediumKind::BdR);
    // SET STREAMING: 17982 kB in 1000 ms asks for 4x BD.
    std::vector<uint8_t> descriptor(28, 0);
    descriptor[10] = 0x00; // end LBA 0x0000FFFF
    descriptor[11] = 0xFF;
    const uint32_t writeSize = 17982;
    // The write size is stored big-endian: 17982 is 463Eh, so the two upper bytes are zero.
    descriptor[20] = uint8_t(writeSize >> 24);
    descriptor[21] = uint8_t(writeSize >> 16);
    descriptor[22] = uint8_t(writeSize >> 8);
    descriptor[23] = uint8_t(writeSize);
    descriptor[26] = 0x03; // 1000 ms
    descriptor[27] = 0xE8;
    ASSERT_TRUE(host->SendOut({0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0}, descriptor).Good());
    EXPECT_EQ(host->ModeSense(0x2A).U16(8 + 28), 17982);
    // The same descriptor is announced as 20 bytes, too short for the 28 it needs.
    ExpectSense(host->SendOut({0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0}, descriptor),
                sense::kParameterListLengthError);

    ASSERT_TRUE(host->Send({0x1E, 0, 0, 0, 0x01, 0}).Good()); // prevent removal
    // The lock must hold against an eject command; the same command succeeds once removal is
    // allowed again.
    ExpectSense(host->Send({0x1B, 0, 0, 0, 0x02, 0}), sense::kMediumRemovalPrevented);
    ASSERT_TRUE(host->Send({0x1E, 0, 0, 0, 0x00, 0}).Good());
    ASSERT_TRUE(host->Send({0x1B, 0, 0, 0, 0x02, 0}).Good()); // eject: the tray opens
    // Asks in polled form for the media class alone, so the answer is the 4-byte header and one
    // 4-byte event.
    const Reply removed = host->Send({0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8);
    ASSERT_TRUE(removed.Good());
    EXPECT_EQ(removed.data[2], 0x04);     // media class
    EXPECT_EQ(removed.data[4] & 0x0F, 3); // media removal
    EXPECT_EQ(removed.data[5] & 0x03, 1); // tray open, no medium in place
    ExpectSense(host->DiscInformation(), sense::kMediumNotPresentTrayOpen);
    ASSERT_TRUE(host->Send({0x1B, 0, 0, 0, 0x03, 0}).Good()); // load
    const Reply loaded = host->Send({0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8);
    EXPECT_EQ(loaded.data[4] & 0x0F, 2); // new media
    EXPECT_EQ(loaded.data[5] & 0x03, 2); // medium present
    EXPECT_EQ(host->CurrentProfile(), 0x0041);
}

// 51h is 41h with the test-write bit added. The simulated run moves the next writable address as a
// real one would, but closing it leaves the disc blank.
TEST_F(Conformance, TestWriteRecordsNothing)
{
    Load(MediumKind::CdR);
    ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) { page[2] = 0x51; }).Good());
    WriteRun(*host, 0, 64);
    EXPECT_EQ(DecodeTrack(host->TrackInformation(1)).nextWritable, 64u);
    ASSERT_TRUE(host->Close(2, 0).Good());
    EXPECT_EQ(Decode(host->DiscInformation()).status, 0);
    ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) { page[2] = 0x41; }).Good());
    // A real write from block 0 succeeds only if the simulation used up nothing.
    WriteRun(*host, 0, 32);
}

// Both objects are dropped and opened again on the same folder, so what the new ones know can come
// only from the files there.
TEST_F(Conformance, StateSurvivesAcrossInstancesAndChangesAreNoticed)
{
    Load(MediumKind::DvdPlusR);
    WriteRun(*host, 0, 96);
    ASSERT_TRUE(host->Close(1, 1).Good());
    // The host refers to the recorder, so it has to go first.
    host.reset();
    recorder.reset();

    auto again = OpenRecorder(folder);
    DriveHost drive(*again);
    EXPECT_TRUE(drive.TestUnitReady().Good()); // a fresh host sees no change
    EXPECT_EQ(DecodeTrack(drive.TrackInformation(1)).size, 96u);
    EXPECT_EQ(drive.Read(64, 32).data, Pattern(64, 32));

    // Another process loads a new medium: the open drive reports the change once.
    auto other = OpenRecorder(folder);
    ASSERT_TRUE(other->Insert(MediumKind::BdR).Ok());
    ExpectSense(drive.TestUnitReady(), sense::kMediumMayHaveChanged);
    EXPECT_TRUE(drive.TestUnitReady().Good());
    EXPECT_EQ(drive.CurrentProfile(), 0x0041);
}

// Watches the state file from outside while commands run: streaming must rarely rewrite it, but
// closing a track must do so before the command returns.
TEST_F(Conformance, StateIsRewrittenOnlyWhenItChangesAndClosesAreSeenAtOnce)
{
    Load(MediumKind::DvdPlusR);
    // Each save writes a new file and renames it: its inode or time stamp changes.
    auto stateFile = [this] {
        struct stat info
        {
        };
        // A missing file gives the pair (0, 0), which differs from that of any real file.
        if (::stat(folder.File("state").c_str(), &info) != 0)
            return std::pair<ino_t, int64_t>(0, 0);
        // The inode alone is not enough, since the file system may reuse the number of a file that
        // a rename has replaced; the time stamp tells such saves apart.
        return std::pair<ino_t, int64_t>(info.st_ino, int64_t(info.st_mtim.tv_sec) * 1000000000 +
                                                          info.st_mtim.tv_nsec);
    };
    // A writer's stream of WRITE (10) with READ BUFFER CAPACITY, speed and page requests that
    // change nothing: recording progress is saved on an interval, never once per command.
    std::set<std::pair<ino_t, int64_t>> saves{stateFile()};
    for (int32_t run = 0; run < 12; ++run) {
        WriteRun(*host, run * 32, 32);
        ASSERT_TRUE(host->Send({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12).Good());
        ASSERT_TRUE(host->Send({0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}).Good());
        // An edit that changes nothing still sends the page to the drive, and must not count as a
        // change of state.
        ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t>) {}).Good());
        saves.insert(stateFile());
    }
    // The set starts with the file as it was before the loop, so at most two further versions may
    // turn up over the twelve rounds.
    EXPECT_LE(saves.size(), 3u);

    // Closing the track is in the file before the command returns: another process sees it.
    const auto beforeClose = stateFile();
    ASSERT_TRUE(host->Close(1, 1).Good());
    EXPECT_NE(stateFile(), beforeClose);
    auto other = OpenRecorder(folder);
    DriveHost drive(*other);
    // Twelve runs of 32 blocks make 384, and the read below takes the last 32 of them through the
    // second instance.
    EXPECT_EQ(DecodeTrack(drive.TrackInformation(1)).size, 384u);
    EXPECT_EQ(drive.Read(352, 32).data, Pattern(352, 32));
}

TEST_F(Conformance, NinetyNineTracksAtMostAndTheStateStaysReadable)
{
    Load(MediumKind::CdR);
    ASSERT_TRUE(host->EditWriteParameters([](std::span<uint8_t> page) {
                        page[2] = 0x41; // track-at-once, BUFE
                        page[3] = 0xC4; // next session allowed, data track
                        page[4] = 0x08; // mode 1
                    })
                    .Good());
    for (uint16_t track = 1; track <= 99; ++track) {
        const TrackInfo next = DecodeTrack(host->TrackInformation(0xFF));
        ASSERT_EQ(next.number, track);
        WriteRun(*host, int32_t(next.nextWritable), 32);
        ASSERT_TRUE(host->Close(1, track).Good()) << "track " << track;
    }
    const TrackInfo hundredth = DecodeTrack(host->TrackInformation(0xFF));
    ExpectSense(host->Write(int32_t(hundredth.nextWritable), 32,
                            Pattern(int32_t(hundredth.nextWritable), 32)),
                sense::kNoMoreTrackReservationsAllowed);
    host.reset();
    recorder.reset();
    recorder = OpenRecorder(folder);
    DriveHost drive(*recorder);
    EXPECT_TRUE(drive.TestUnitReady().Good()) << "the state file is still readable";
    EXPECT_EQ(DecodeTrack(drive.TrackInformation(99)).size, 32u + 2); // and its run-out
}

// A state file that cannot be parsed must not pass for a blank or missing disc: the drive still
// answers INQUIRY, but everything that needs the medium fails.
TEST_F(Conformance, UnreadableStateIsReportedAndReplacedOnlyByAnInsert)
{
    Load(MediumKind::CdR);
    WriteRun(*host, 0, 32);
    ASSERT_TRUE(host->Close(2, 0).Good());
    host.reset();
    recorder.reset();
    {
        std::ofstream damaged(folder.File("state"), std::ios::trunc);
        // The first two lines are well formed; the track line breaks off at an x.
        damaged << "quillmere-vdrive 1\nmedium cd-r\ntrack 1 1 x\n";
    }
    recorder = OpenRecorder(folder);
    DriveHost drive(*recorder);
    ExpectSense(drive.TestUnitReady(), Sense{0x3, 0x31, 0x00}); // medium format corrupted
    EXPECT_TRUE(drive.Inquiry().Good());
    // Snapshot and Export must fail too and not work from half-read state, and Export must leave
    // no file behind.
    EXPECT_FALSE(recorder->Snapshot().Ok());
    EXPECT_FALSE(recorder->Export(folder.File("out.iso")).Ok());
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.iso")));
    // Nothing is written over the damaged file until the user loads a new medium.
    ASSERT_TRUE(recorder->Insert(MediumKind::DvdPlusR).Ok());
    // The insert keeps the damaged file under another name, so its content is not lost.
    EXPECT_TRUE(std::filesystem::exists(folder.File("state.unreadable")));
    // The drive opened before the insert sees the new medium without being opened again.
    EXPECT_EQ(drive.CurrentProfile(), 0x001B);
}

TEST_F(Conformance, ExportRefusesABlankDiscAndLeavesNoPartialFile)
{
    Load(MediumKind::DvdPlusR);
    EXPECT_FALSE(recorder->Export(folder.File("blank.iso")).Ok());
    WriteRun(*host, 0, 64);
    // Export does not create missing folders for its target.
    EXPECT_FALSE(recorder->Export(folder.File("missing/dir/out.iso")).Ok());
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    ASSERT_TRUE(recorder->Export(folder.File("out.iso")).Ok());
    // One track from block 0 exports as exactly its 64 blocks of 2048 bytes, 131072 in all.
    EXPECT_EQ(std::filesystem::file_size(folder.File("out.iso")), 64u * 2048);
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.iso.part")));
}

} // namespace
