// What the selected drive can do and what medium it holds, derived from the command answers.
// Nothing is cached: each query asks the drive again.

#include "common/ByteReader.h"
#include "drive/ScsiDevice.h"

#include <algorithm>
#include <cstring>

namespace quillmere::drive {

namespace {

constexpr uint8_t kCapabilitiesPage = 0x2A;
constexpr uint16_t kCapabilitiesAllocation = 128;
constexpr uint16_t kConfigurationAllocation = 112;
constexpr uint32_t kNoTrackSize = 0xFFFFFFFF;

// Each number is an index into m_flags as filled by ReadCapabilities. ReadDVD and ReadDVDR share 4
// because a single mode page bit feeds both.
constexpr TCapabilityName kCapabilityNames[] = {
    {1, "ReadCDR"},
    {2, "ReadCDRW"},
    {3, "ReadDVDRAM"},
    {4, "ReadDVD"},
    {4, "ReadDVDR"},
    {5, "ReadDVDRW"},
    {6, "ReadDVDPLUSR"},
    {7, "ReadDVDPLUSRW"},
    {8, "ReadDVDPLUSRDL"},
    {9, "ReadHDDVDROM"},
    {10, "ReadHDDVDR"},
    {11, "ReadHDDVDRAM"},
    {12, "ReadBDROM"},
    {13, "ReadBDR"},
    {14, "ReadBDRE"},
    {21, "WriteCDR"},
    {22, "WriteCDRW"},
    {23, "WriteDVDRAM"},
    {24, "WriteDVDR"},
    {25, "WriteDVDRW"},
    {26, "WriteDVDPLUSR"},
    {27, "WriteDVDPLUSRW"},
    {28, "WriteDVDPLUSRDL"},
    {29, "WriteHDDVDR"},
    {30, "WriteHDDVDRAM"},
    {31, "WriteBDR"},
    {32, "WriteBDRE"},
    {41, "WriteTest"},
    {42, "UnderrunProtection"},
};

uint16_t Be16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

// Saturating: a drive reporting more used than total blocks leaves nothing free, not 4 billion.
uint32_t Minus(uint32_t a, uint32_t b)
{
    return a > b ? a - b : 0;
}

} // namespace

std::span<const TCapabilityName> CapabilityNames()
{
    return kCapabilityNames;
}

// The answer has an 8-byte header, with the current profile in bytes 6 and 7, followed by
// descriptors. A drive lacking the feature may start with a higher one, hence the code comparison:
// asking for 0x002A and getting 0x002B fails unless the profile is 0 and exactCodeOnly is false.
// ConfigBuffer keeps the answer for the caller to inspect.
bool TSCSIDevice::FeaturePresent(uint16_t feature, bool exactCodeOnly)
{
    if (!GetConfiguration(ConfigBuffer, kConfigurationAllocation, feature))
        return false;
    const uint16_t profile = Be16(ConfigBuffer.data() + 6);
    const uint16_t code = Be16(ConfigBuffer.data() + 8);
    return code == feature || (!exactCodeOnly && profile == 0);
}

// Rebuilds speeds and flags from two readings of the capabilities page, defaults first and current
// values second, then from feature queries. Everything is cleared first, so a failed first reading
// leaves zeros rather than the previous drive state. DataBuffer and ConfigBuffer are overwritten
// on the way.
bool TSCSIDevice::ReadCapabilities()
{
    CapPage.fill(0);
    CapBufferSizeKB = DefaultMaxReadSpeed = DefaultMaxWriteSpeed = 0;
    MaxReadSpeed = CurrentReadSpeed = MaxWriteSpeed = CurrentWriteSpeed = 0;
    m_flags.fill(false);

    const auto copyPage = [this] {
        CapPage.fill(0);
        // The page follows the 8-byte mode parameter header directly, or comes 8 bytes later when
        // the drive inserts a block descriptor. If neither place holds the page code, CapPage
        // stays zero.
        if (DataBuffer[8] == kCapabilitiesPage)
            std::copy_n(DataBuffer.begin() + 8, CapPage.size(), CapPage.begin());
        else if (DataBuffer[16] == kCapabilitiesPage)
            std::copy_n(DataBuffer.begin() + 16, CapPage.size(), CapPage.begin());
    };
    std::span<uint8_t> answer(DataBuffer.data(), kCapabilitiesAllocation);
    if (!ModeSense10(answer, kCapabilitiesAllocation, true, kCapabilitiesPage))
        return false;
    copyPage();
    DefaultMaxReadSpeed = Be16(&CapPage[8]);
    DefaultMaxWriteSpeed = Be16(&CapPage[18]);

    (void)ModeSense10(answer, kCapabilitiesAllocation, false, kCapabilitiesPage);
    // The second reading may fail without ending the method. Run clears the buffer before sending,
    // so the default page cannot be mistaken for current values; they become 0 if nothing arrived.
    copyPage();
    MaxReadSpeed = Be16(&CapPage[8]);
    CapBufferSizeKB = Be16(&CapPage[12]);
    CurrentReadSpeed = Be16(&CapPage[14]);
    MaxWriteSpeed = Be16(&CapPage[18]);
    CurrentWriteSpeed = Be16(&CapPage[20]);

    // MMC-5 7.6 (page 2Ah) bits.
    const uint8_t reads = CapPage[2];
    const uint8_t writes = CapPage[3];
    // Masked bits convert to bool. A read byte of 0x13, for example, sets flags 1, 2 and 4.
    m_flags[1] = reads & 0x01;
    m_flags[2] = reads & 0x02;
    m_flags[4] = reads & 0x10;
    m_flags[3] = reads & 0x20;
    m_flags[21] = writes & 0x01;
    m_flags[22] = writes & 0x02;
    m_flags[41] = writes & 0x04;
    m_flags[24] = writes & 0x10;
    m_flags[23] = writes & 0x20;
    m_flags[42] = CapPage[4] & 0x80;
    // A successful answer for page 0x30 is enough; its contents are not examined. It overwrites
    // DataBuffer, which is why CapPage had to be copied out before.
    if (ModeSense10(answer, kCapabilitiesAllocation, true, 0x30))
        m_flags[42] = true;

    // MMC-5 5.3: byte 4 of a feature descriptor is answer byte 12.
    if (FeaturePresent(0x002A, false)) { // DVD+RW
        // The feature alone grants reading, while writing also needs bit 0 of byte 12. That byte
        // must be tested before the next FeaturePresent call replaces ConfigBuffer.
        m_flags[6] = m_flags[7] = true;
        if (ConfigBuffer[12] & 0x01)
            m_flags[26] = m_flags[27] = true;
    }
    if (FeaturePresent(0x003B, true)) { // DVD+R dual layer
        m_flags[8] = true;
        if (ConfigBuffer[12] & 0x01)
            m_flags[28] = true;
    }
    if (FeaturePresent(0x002F, false) && (ConfigBuffer[12] & 0x02)) // DVD-R/-RW write
        m_flags[5] = m_flags[25] = true;
    if (FeaturePresent(0x0040, false)) // BD read
        m_flags[12] = m_flags[13] = m_flags[14] = true;
    if (FeaturePresent(0x0041, false)) // BD write
        m_flags[31] = m_flags[32] = true;
    if (FeaturePresent(0x0050, false)) // HD DVD read
        m_flags[9] = m_flags[10] = m_flags[11] = true;
    if (FeaturePresent(0x0051, false)) // HD DVD write
        m_flags[29] = m_flags[30] = true;
    return true;
}

// Three numbers trigger actions; the others look up flags from the last ReadCapabilities run
// without asking the drive. Numbers beyond the flag array give 0.
uint8_t TSCSIDevice::GetCapability(uint8_t number)
{
    switch (number) {
    case kCapabilityOpenCommandLog: {
        const std::string directory = ExecutableDirectory();
        return OpenCommandLog((directory.empty() ? "." : directory) + "/vrexbp.elg") ? 1 : 0;
    }
    case kCapabilityCloseCommandLog: {
        // Remembered before closing, since the result tells whether a log was open.
        const bool wasOpen = bool(m_commandLog);
        CloseCommandLog();
        return wasOpen ? 1 : 0;
    }
    case kCapabilitySetWriteAddressQuirk:
        WriteAddressQuirk = true;
        return 0;
    default:
        return number < m_flags.size() && m_flags[number] ? 1 : 0;
    }
}

// Looks at the write bits of the stored page, so it depends on an earlier ReadCapabilities; after
// a failed one it returns false.
bool TSCSIDevice::IsRecorder() const
{
    return CapPage[3] != 0;
}

// Returns the value from the default page, not MaxReadSpeed from the current one. Like the other
// speed getters it repeats the whole capability query, refreshing the flags too, and gives 0 when
// that fails.
uint16_t TSCSIDevice::GetMaxReadSpeed()
{
    ReadCapabilities();
    return DefaultMaxReadSpeed;
}

uint16_t TSCSIDevice::GetCurrentReadSpeed()
{
    ReadCapabilities();
    return CurrentReadSpeed;
}

uint16_t TSCSIDevice::GetMaxWriteSpeed()
{
    ReadCapabilities();
    return DefaultMaxWriteSpeed;
}

// Differs from GetMaxWriteSpeed in using the current page, so the two can disagree.
uint16_t TSCSIDevice::GetCurrentMaxWriteSpeed()
{
    ReadCapabilities();
    return MaxWriteSpeed;
}

uint16_t TSCSIDevice::GetCurrentWriteSpeed()
{
    ReadCapabilities();
    return CurrentWriteSpeed;
}

// Tries progressively weaker evidence: profile, ATIP, disc information, then mere readiness. A
// successful configuration answer is final, so an unlisted profile gives MediaNone without trying
// the rest. CurrentProfile changes only on that first path.
TMediaType TSCSIDevice::GetMediaType()
{
    if (GetConfiguration(ConfigBuffer, kConfigurationAllocation, 0)) {
        CurrentProfile = Be16(ConfigBuffer.data() + 6);
        return MediaTypeFromProfile(CurrentProfile);
    }
    // MMC-5 6.34.3.5: ATIP byte 6 bit 7 says recordable, bit 6 the disc type (1 = CD-RW).
    if (ReadTOC(4, 0, 30, std::span<uint8_t>(DataBuffer.data(), 30), true)) {
        const uint8_t atip = DataBuffer[6];
        if (!(atip & 0x80))
            return MediaCdRom;
        return (atip & 0x40) ? MediaCdRw : MediaCdR;
    }
    if (ReadDiscInformation(64))
        return DiscInfo.Erasable() ? MediaCdRw : MediaCdR;
    return TestUnitReady() ? MediaCdRom : MediaNone;
}

bool TSCSIDevice::IsErasable()
{
    // The type alone settles DVD-RAM through DVD+RW. CD-RW and BD-RE fall outside that range and
    // depend on the disc's erasable bit.
    if (IsRewritableMediumType(GetMediaType()))
        return true;
    return ReadDiscInformation(64) && DiscInfo.Erasable();
}

bool TSCSIDevice::IsDiscWritable()
{
    const TMediaType type = GetMediaType();
    if (IsOverwritableMedium(type))
        return true;
    if (ReadDiscInformation(64)) {
        const uint8_t status = DiscInfo.DiscStatus();
        if (status == 0 || status == 1)
            return true;
        if (status == 2)
            return false;
    }
    SetWriteParameters(TestWrite, BurnProof, type, false);
    if (ReadTrackInformation(255) ||
        ReadTrackInformation(uint16_t(DiscInfo.LastTrackInLastSession() + 1)))
        return TrackInfo.FreeBlocks != 0;
    return false;
}

// The result is in blocks, and its source depends on the medium. Restricted DVD-RW subtracts the
// track size from the format capacity. Media written in place subtract the file system's size from
// the track size: 2,000,000 blocks holding a 300,000-block volume leave 1,700,000. The rest take
// the larger of free blocks and track size.
uint32_t TSCSIDevice::GetFreeBlocks()
{
    if (!IsDiscWritable())
        return 0;
    const TMediaType type = GetMediaType();
    SetWriteParameters(false, false, type, false);
    if (ReadDiscInformation(64) && ReadTrackInformation(DiscInfo.LastTrackInLastSession())) {
        const uint32_t size = TrackInfo.TrackSize;
        if (size == kNoTrackSize)
            return 0;
        if (type == MediaDvdRwRestricted)
            return Minus(ReadFormatCapacities(), size);
        if (type == MediaDvdRam || type == MediaDvdPlusRw || type == MediaBdRe)
            return Minus(size, ReadVolumeSize());
        return std::max(TrackInfo.FreeBlocks, size);
    }
    // Reached when disc or track information is unavailable; the format capacity then stands in
    // for the track size.
    if (type == MediaDvdRam || type == MediaDvdPlusRw)
        return Minus(ReadFormatCapacities(), ReadVolumeSize());
    return 0;
}

uint32_t TSCSIDevice::GetDiscCapacity()
{
    SetWriteParameters(false, false, GetMediaType(), false);
    if (ReadDiscInformation(64) && ReadTrackInformation(DiscInfo.LastTrackInLastSession())) {
        // Without fixed packets the capacity is the end of the last track: start 10,000 and size
        // 350,000 give 360,000.
        if (!TrackInfo.FixedPacket())
            return TrackInfo.TrackStart + TrackInfo.TrackSize;
        if (TrackInfo.TrackSize == kNoTrackSize)
            return 0;
        return ReadFormatCapacities();
    }
    return ReadFormatCapacities();
}

uint16_t TSCSIDevice::GetSessionCount()
{
    if (ReadDiscInformation(64)) {
        // Both bytes: a BD-R holds thousands of sessions, a DVD+R or CD-R hundreds.
        const uint16_t recorded = DiscInfo.NumberOfSessions();
        return DiscInfo.LastSessionState() == 0 && recorded > 0 ? uint16_t(recorded - 1)
                                                                 : recorded;
    }
    return GetMediaType() == MediaDvdRam ? 1 : 0;
}

uint16_t TSCSIDevice::GetLastTrackNumber()
{
    return ReadDiscInformation(64) ? DiscInfo.LastTrackInLastSession() : 0;
}

// ECMA-119 8.4 / 8.5: volume descriptors from block 16; the volume space size at byte 80.
uint32_t TSCSIDevice::ReadVolumeSize()
{
    std::array<uint8_t, 2048> block;
    block.fill(0xFF);
    SetWriteParameters(TestWrite, BurnProof, GetMediaType(), false);
    // All sixteen blocks are searched for a supplementary descriptor (type 2) before a primary one
    // (type 1) is considered, so a disc with neither costs 32 reads. Unreadable blocks are
    // skipped. The result 0 means no volume was found, which GetFreeBlocks treats as nothing used.
    for (uint8_t wanted : {uint8_t(2), uint8_t(1)}) {
        for (uint32_t lba = 16; lba <= 31; ++lba) {
            if (!Read10(lba, 1, block))
                continue;
            if (block[0] == wanted && std::memcmp(block.data() + 1, "CD001", 5) == 0)
                return ByteReader(block).At(80).U32Le();
        }
    }
    return 0;
}

} // namespace quillmere::drive
