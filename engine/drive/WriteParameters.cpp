// Write set-up of the device object: the write parameters mode page (MMC-5 7.5.4), speeds,
// the DVD-R time stamp and the streaming performance descriptor.

#include "common/FieldWriter.h"
#include "drive/ScsiDevice.h"

#include <algorithm>
#include <cstdio>

namespace quillmere::drive {

namespace {

constexpr uint8_t kWriteParametersPage = 0x05;
constexpr uint16_t kModeSenseAllocation = 512;

// Byte 2: BUFE bit 6, LS_V bit 5, Test Write bit 4, write type bits 3-0.
constexpr uint8_t kBufferUnderrunFree = 0x40;
constexpr uint8_t kLinkSizeValid = 0x20;
constexpr uint8_t kTestWriteBit = 0x10;
// Byte 3: multi-session bits 7-6, FP bit 5, track mode bits 3-0.
constexpr uint8_t kMultiSessionMask = 0xC0;
constexpr uint8_t kNextSessionAllowed = 0xC0;
constexpr uint8_t kFixedPacketBit = 0x20;

constexpr uint8_t kWriteTypeIncremental = 0;
constexpr uint8_t kWriteTypeTrackAtOnce = 1;
constexpr uint8_t kWriteTypeSessionAtOnce = 2;

// Edits the referenced page in place. Each setter clears its own bits before setting them, so a
// later call overrides an earlier one and leaves neighbouring fields alone. Type and mode
// arguments are not masked and must stay within 0 to 15.
struct PageBuilder
{
    std::array<uint8_t, 72>& page;

    void WriteType(uint8_t type) { page[2] = uint8_t((page[2] & 0xF0) | type); }
    void TrackMode(uint8_t mode) { page[3] = uint8_t((page[3] & 0xF0) | mode); }
    void DataBlockType(uint8_t type) { page[4] = uint8_t((page[4] & 0xF0) | type); }
    void MultiSession(bool next)
    {
        page[3] = uint8_t((page[3] & ~kMultiSessionMask) | (next ? kNextSessionAllowed : 0));
    }
    void FixedPacket(bool on) { Bit(page[3], kFixedPacketBit, on); }
    void LinkSizeValid(bool on) { Bit(page[2], kLinkSizeValid, on); }
    void LinkSize(uint8_t size) { page[5] = size; }
    void ApplicationCode(uint8_t code) { page[7] = code; }
    void PacketSize(uint32_t size)
    {
        page[10] = uint8_t(size >> 24);
        page[11] = uint8_t(size >> 16);
        page[12] = uint8_t(size >> 8);
        page[13] = uint8_t(size);
    }
    static void Bit(uint8_t& byte, uint8_t mask, bool on)
    {
        byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    }
};

} // namespace

bool TSCSIDevice::SetSpeeds(uint16_t readSpeed, uint16_t writeSpeed)
{
    // Stored before the command is sent, so the requested speeds are remembered even when
    // SetCDSpeed fails.
    RememberedReadSpeed = readSpeed;
    RememberedWriteSpeed = writeSpeed;
    return SetCDSpeed(readSpeed, writeSpeed);
}

// Reads the drive's current page to learn its position and length, builds new contents in
// WriteParamsPage, lays them over the data read and sends the result back. The rules run from
// general to specific and later ones override earlier ones, so their order matters. False means
// that one of the two mode commands failed.
bool TSCSIDevice::SetWriteParameters(bool testWrite, bool underrunProtection, uint8_t mediaType,
                                     bool multiSession, bool lastSession)
{
    WriteParamsPage.fill(0);
    if (!ModeSense10(std::span<uint8_t>(DataBuffer.data(), kModeSenseAllocation),
                     kModeSenseAllocation, false, kWriteParametersPage))
        return false;
    // The page follows the 8-byte mode parameter header, or an 8-byte block descriptor after it.
    const size_t offset = DataBuffer[8] == kWriteParametersPage ? 8 : 16;
    const uint8_t pageLength = DataBuffer[offset + 1];

    auto& page = WriteParamsPage;
    PageBuilder b{page};
    page[0] = 0x05;
    page[1] = 0x32;
    page[2] = 0x42;
    page[3] = 0xC4;
    page[4] = 0x08;
    page[14] = 0x00;
    page[15] = 0x96;
    page[0] = kWriteParametersPage;
    page[1] = pageLength;

    // Byte 2 starts as 0x42, becomes 0x41 with this write type and 0x01 once the underrun bit is
    // cleared.
    b.WriteType(kWriteTypeTrackAtOnce);
    // BUFE comes only from the underrun-protection rule below.
    PageBuilder::Bit(page[2], kBufferUnderrunFree, false);
    b.DataBlockType(8); // mode 1, 2048 bytes
    page[8] = 0;        // session format: CD-DA or CD-ROM
    b.TrackMode(4);

    // All three types get incremental writing and track mode 5 below, but only the restricted and
    // sequential ones also get the packet and link settings.
    const bool dvdMinusRw = mediaType == MediaDvdRw || mediaType == MediaDvdRwRestricted ||
                            mediaType == MediaDvdRwSequential;
    if (mediaType == MediaDdCdR || mediaType == MediaDdCdRw) {
        b.WriteType(kWriteTypeSessionAtOnce);
        b.TrackMode(5);
    } else if (mediaType == MediaDvdR || dvdMinusRw) {
        b.WriteType(kWriteTypeIncremental);
        b.TrackMode(5);
    }

    // A test write skips this call and keeps the 0xC0 preset in byte 3, unless a later rule
    // changes those bits.
    if (!testWrite)
        b.MultiSession(multiSession);

    // Byte 3 goes from 0xC4 to 0xC5 with track mode 5, and to 0xE5 with the fixed packet bit. The
    // multi-session argument is overridden here; only lastSession can still clear those bits.
    if (mediaType == MediaDvdR) {
        b.MultiSession(true);
        b.FixedPacket(true);
        b.PacketSize(16);
        b.LinkSize(16);
        b.LinkSizeValid(true);
    } else if (mediaType == MediaDvdRwRestricted || mediaType == MediaDvdRwSequential) {
        b.MultiSession(true);
        b.FixedPacket(false);
        b.PacketSize(16);
        b.LinkSize(16);
        b.LinkSizeValid(true);
    }

    b.DataBlockType(8);

    if (mediaType == MediaDvdPlusR || mediaType == MediaDvdPlusRw) {
        b.WriteType(kWriteTypeSessionAtOnce);
        b.TrackMode(4);
        b.ApplicationCode(0);
        b.LinkSizeValid(true);
        b.LinkSize(16);
        if (mediaType == MediaDvdPlusRw) {
            b.FixedPacket(false);
            b.PacketSize(0);
        } else if (multiSession) {
            // An open DVD+R uses fixed packets of 16 with link size 16, while a closed one drops
            // both sizes to 0.
            b.FixedPacket(true);
            b.PacketSize(16);
        } else {
            b.FixedPacket(false);
            b.PacketSize(0);
            b.LinkSize(0);
        }
    } else if (mediaType == MediaDvdPlusRDl) {
        b.WriteType(kWriteTypeSessionAtOnce);
        b.TrackMode(4);
        b.ApplicationCode(0);
        b.LinkSizeValid(true);
        b.LinkSize(0);
        b.FixedPacket(false);
        b.PacketSize(0);
        // Unlike the general rule above, this also applies to test writes, so the 0xC0 preset is
        // cleared when multiSession is false.
        b.MultiSession(multiSession);
    } else if (underrunProtection && (CapPage[4] & 0x80)) {
        // Reached only for media outside the DVD+ branches, and only when bit 7 of capability byte
        // 4 is set.
        page[2] |= kBufferUnderrunFree;
    }

    // Must follow the media rules, because several of them switch the multi-session bits on.
    if (lastSession)
        b.MultiSession(false);

    page[14] = 0x00; // audio pause length: 150 frames (2 seconds)
    page[15] = 0x96;
    if (testWrite)
        page[2] |= kTestWriteBit;

    // The drive supplies pageLength, which can reach 255, so the copy is capped at the 72 bytes
    // the page array holds.
    const size_t copied = std::min<size_t>(pageLength, page.size());
    std::copy_n(page.begin(), copied, DataBuffer.begin() + offset);
    // The page length does not count the page's first two bytes. With length 50 and no block
    // descriptor this is 50 + 8 + 2 = 60; a descriptor makes it 68.
    const uint16_t length = uint16_t(pageLength + offset + 2);
    return ModeSelect10(std::span<const uint8_t>(DataBuffer.data(), length), length);
}

// MMC-5 6.46 SEND DVD STRUCTURE format 0Fh: the time stamp as 14 ASCII digits.
bool TSCSIDevice::SendTimeStamp(const std::tm& time)
{
    constexpr uint16_t kLength = 22;
    char digits[32];
    // tm_year counts from 1900 and tm_mon from 0. Clamping holds each field to its printed width,
    // so there are exactly 14 digits: year 124, month 0, day 5, 09:07:03 gives 20240105090703. A
    // leap second of 60 becomes 59.
    std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d",
                  std::clamp(time.tm_year + 1900, 0, 9999), std::clamp(time.tm_mon + 1, 1, 12),
                  std::clamp(time.tm_mday, 1, 31), std::clamp(time.tm_hour, 0, 23),
                  std::clamp(time.tm_min, 0, 59), std::clamp(time.tm_sec, 0, 59));
    FieldWriter w(std::span<uint8_t>(DataBuffer.data(), kLength));
    // 0x0014 is 20, the total of 22 less the two bytes of this length field. The digits fill bytes
    // 8 to 21.
    w.At(0).U16Be(0x0014);
    w.At(8).Ascii(std::string_view(digits, 14));
    if (!w.Finish(kLength))
        return false;
    return SendDVDStructure(0x0F, std::span<const uint8_t>(DataBuffer.data(), kLength), kLength);
}

// MMC-5 6.39 SET STREAMING, performance descriptor (type 0).
bool TSCSIDevice::SetStreamingSpeed(uint32_t endLba, uint32_t readSize, uint32_t writeSize,
                                    uint32_t readTime, uint32_t writeTime)
{
    constexpr size_t kLength = cdb::kPerformanceDescriptorLength;
    FieldWriter w(std::span<uint8_t>(DataBuffer.data(), kLength));
    w.At(0).U32Be(0); // no flags
    w.At(4).U32Be(0); // start LBA
    w.At(8).U32Be(endLba);
    // The descriptor pairs each size with its time, whereas the arguments list both sizes first.
    w.At(12).U32Be(readSize);
    w.At(16).U32Be(readTime);
    w.At(20).U32Be(writeSize);
    w.At(24).U32Be(writeTime);
    if (!w.Finish(kLength))
        return false;
    return SetStreaming(std::span<const uint8_t>(DataBuffer.data(), kLength));
}

} // namespace quillmere::drive
