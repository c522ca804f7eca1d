#include "image/UdfDescriptors.h"

#include "common/ByteReader.h"
#include "image/UdfCrc.h"

#include <algorithm>
#include <array>

namespace quillmere::image {

namespace {

constexpr std::string_view kImplementationName = "*Fennelworks TonalUDF";
constexpr std::string_view kDomainName = "*OSTA UDF Compliant";
constexpr std::string_view kVolumeSetIdentifier = "0CFE90CB";
constexpr uint16_t kUdfRevision = 0x0150;
constexpr uint8_t kOsClassWindowsNt = 6;

// Entity identifier: flags, 23 identifier bytes, 8 suffix bytes (ECMA-167 1/7.4).
void WriteEntityId(FieldWriter& w, std::string_view identifier, std::array<uint8_t, 8> suffix)
{
    // Takes up exactly 32 bytes, so callers can go straight on with the next field. An identifier
    // over 23 characters would make the unsigned padding count wrap around.
    const size_t start = w.Position();
    w.U8(0).Ascii(identifier).Fill(0, 23 - identifier.size());
    w.Bytes(suffix);
    w.At(start + 32);
}

// The revision comes first, low byte first (50h, 01h); the third byte holds the domain flags in a
// domain identifier and the OS class in the others.
std::array<uint8_t, 8> UdfSuffix(uint8_t third)
{
    return {uint8_t(kUdfRevision), uint8_t(kUdfRevision >> 8), third, 0, 0, 0, 0, 0};
}

void WriteExtentAd(FieldWriter& w, const UdfExtentAd& extent)
{
    w.U32Le(extent.length).U32Le(extent.location);
}

bool Done(const FieldWriter& w, std::span<uint8_t> sector)
{
    // The size test is needed besides Failed(): most fields end well before byte 2048, so a short
    // sector could still take them all.
    return !w.Failed() && sector.size() >= kUdfSectorSize;
}

} // namespace

void FinishUdfTag(std::span<uint8_t> descriptor, uint16_t identifier, uint32_t location,
                  uint16_t crcLength, uint16_t zeroTail)
{
    zeroTail = std::min(zeroTail, crcLength);
    FieldWriter w(descriptor.first(16));
    w.At(0).U16Le(identifier);
    w.At(2).U16Le(2); // descriptor version 2: ECMA-167 3rd edition, NSR02
    w.At(6).U16Le(1); // tag serial number
    w.At(8).U16Le(UdfCrcWithZeroTail(descriptor.subspan(16, crcLength - zeroTail), zeroTail));
    w.At(10).U16Le(crcLength);
    w.At(12).U32Le(location);
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i)
        if (i != 4)
            sum += descriptor[i];
    descriptor[4] = uint8_t(sum);
}

bool IsUdfAnchor(std::span<const uint8_t> sector, uint32_t location)
{
    if (sector.size() < 512)
        return false;
    ByteReader r(sector);
    const uint16_t identifier = r.At(0).U16Le();
    const uint16_t version = r.U16Le();
    const uint8_t checksum = r.U8();
    const uint16_t crc = r.At(8).U16Le();
    const uint16_t crcLength = r.U16Le();
    const uint32_t tagLocation = r.U32Le();
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i)
        if (i != 4)
            sum += sector[i];
    // The recorded CRC length has to be checked against the sector before subspan uses it, so the
    // order of these tests matters. An intact anchor copied from another sector still fails,
    // because its tag location differs.
    return !r.Failed() && identifier == kUdfTagAnchor && (version == 2 || version == 3) &&
           uint8_t(sum) == checksum && tagLocation == location &&
           16u + crcLength <= sector.size() && UdfCrc(sector.subspan(16, crcLength)) == crc;
}

UdfVolumeLabel MakeUdfVolumeLabel(std::u16string_view volumeId)
{
    // Chosen once from the whole text, so all fields agree even where one cuts it: a label whose
    // only character above FFh is the twentieth is still 16-bit in the 32-byte field, where just
    // 15 units fit.
    return UdfVolumeLabel{std::u16string(volumeId), ChooseCompression(volumeId)};
}

void WriteImplementationIdentifier(FieldWriter& writer)
{
    WriteEntityId(writer, kImplementationName, {kOsClassWindowsNt, 0, 0, 0, 0, 0, 0, 0});
}

void WriteDomainIdentifier(FieldWriter& writer, uint8_t domainFlags)
{
    WriteEntityId(writer, kDomainName, UdfSuffix(domainFlags));
}

bool EncodeVolumeStructureDescriptor(std::string_view identifier, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(0).U8(0); // structure type
    w.At(1).Ascii(identifier.substr(0, 5));
    w.At(6).U8(1); // structure version
    return Done(w, sector);
}

bool Encode(const UdfPrimaryVolume& d, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(16).U32Le(d.sequenceNumber);
    w.At(20).U32Le(0); // primary volume descriptor number
    w.At(24);
    WriteDString(w, d.label.text, d.label.compression, 32);
    w.At(56).U16Le(1); // volume sequence number
    w.At(58).U16Le(1); // maximum volume sequence number
    w.At(60).U16Le(2); // interchange level
    w.At(62).U16Le(3); // maximum interchange level
    w.At(64).U32Le(1); // character set list: CS0
    w.At(68).U32Le(1);
    w.At(72);
    WriteDString(w, std::u16string(kVolumeSetIdentifier.begin(), kVolumeSetIdentifier.end()),
                 UdfCompression::Bits8, 128);
    w.At(200);
    WriteOstaCharSpec(w); // descriptor character set
    WriteOstaCharSpec(w); // explanatory character set
    w.At(376);
    WriteUdfTimestamp(w, d.recorded);
    w.At(388);
    WriteImplementationIdentifier(w);
    if (!Done(w, sector))
        return false;
    // 16 + 496 = 512 is the end of the descriptor; the rest of the sector stays outside the CRC.
    FinishUdfTag(sector, kUdfTagPrimaryVolume, d.location, 496);
    return true;
}

bool Encode(const UdfLogicalVolume& d, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(16).U32Le(d.sequenceNumber);
    w.At(20);
    WriteOstaCharSpec(w);
    w.At(84);
    WriteDString(w, d.label.text, d.label.compression, 128);
    w.At(212).U32Le(kUdfSectorSize);
    w.At(216);
    WriteDomainIdentifier(w, 3); // hard and soft write-protected
    // Logical volume contents use: long_ad of the file set descriptor and its terminator.
    w.At(248).U32Le(2 * kUdfSectorSize).U32Le(d.fileSetBlock).U16Le(0);
    // These two fields describe the single 6-byte map at 440. Another map would change both, and
    // the CRC length below.
    w.At(264).U32Le(6); // map table length
    w.At(268).U32Le(1); // number of partition maps
    w.At(272);
    WriteImplementationIdentifier(w);
    w.At(432);
    WriteExtentAd(w, d.integrity);
    // Type 1 partition map (ECMA-167 3/10.7.2).
    w.At(440).U8(1).U8(6).U16Le(1).U16Le(0);
    if (!Done(w, sector))
        return false;
    // The descriptor ends with its map at 440 + 6 = 446; less the 16-byte tag, that is 430.
    FinishUdfTag(sector, kUdfTagLogicalVolume, d.location, 430);
    return true;
}

bool Encode(const UdfPartition& d, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(16).U32Le(d.sequenceNumber);
    w.At(20).U16Le(1); // allocated
    w.At(22).U16Le(0); // partition number
    w.At(24);
    WriteEntityId(w, "+NSR02", UdfSuffix(kOsClassWindowsNt));
    w.At(184).U32Le(1); // access type: read-only
    w.At(188).U32Le(d.startingLocation);
    w.At(192).U32Le(d.length);
    w.At(196);
    WriteImplementationIdentifier(w);
    if (!Done(w, sector))
        return false;
    FinishUdfTag(sector, kUdfTagPartition, d.location, 496);
    return true;
}

bool Encode(const UdfUnallocatedSpace& d, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(16).U32Le(d.sequenceNumber);
    w.At(20).U32Le(0); // no allocation descriptors
    if (!Done(w, sector))
        return false;
    // Only the sequence number and the zero count follow the tag, hence 8 bytes.
    FinishUdfTag(sector, kUdfTagUnallocatedSpace, d.location, 8);
    return true;
}

bool Encode(const UdfImplementationUse& d, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(16).U32Le(d.sequenceNumber);
    w.At(20);
    WriteEntityId(w, "*UDF LV Info", UdfSuffix(kOsClassWindowsNt));
    // Logical volume information (OSTA UDF 1.50 2.2.7.2).
    w.At(52);
    WriteOstaCharSpec(w);
    w.At(116);
    WriteDString(w, d.label.text, d.label.compression, 128);
    w.At(352);
    WriteImplementationIdentifier(w);
    if (!Done(w, sector))
        return false;
    FinishUdfTag(sector, kUdfTagImplementationUse, d.location, 496);
    return true;
}

bool Encode(const UdfTerminating& d, std::span<uint8_t> sector)
{
    // No body is written, so Done serves purely as the size check that FinishUdfTag needs.
    FieldWriter w(sector);
    if (!Done(w, sector))
        return false;
    FinishUdfTag(sector, kUdfTagTerminating, d.location, 496);
    return true;
}

bool Encode(const UdfLogicalVolumeIntegrity& d, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(16);
    WriteUdfTimestamp(w, d.recorded);
    w.At(28).U32Le(1);                 // integrity type: close
    w.At(40).U64Le(d.nextUniqueId);    // logical volume header descriptor (OSTA UDF 1.50 3.2.1)
    // Both tables below hold one 4-byte entry per partition, which puts the implementation use at
    // 80 + 4 + 4 = 88. A second partition would move it.
    w.At(72).U32Le(1);                 // number of partitions
    w.At(76).U32Le(48);                // length of implementation use
    w.At(80).U32Le(0);                 // free space table
    w.At(84).U32Le(d.partitionLength); // size table
    w.At(88);
    WriteImplementationIdentifier(w);
    w.U32Le(d.files).U32Le(d.directories);
    w.U16Le(kUdfRevision).U16Le(kUdfRevision).U16Le(kUdfRevision);
    if (!Done(w, sector))
        return false;
    // The implementation use ends at 88 + 48 = 136, and 136 - 16 gives 120.
    FinishUdfTag(sector, kUdfTagLogicalVolumeIntegrity, d.location, 120);
    return true;
}

bool Encode(const UdfAnchor& d, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(16);
    WriteExtentAd(w, d.mainSequence);
    WriteExtentAd(w, d.reserveSequence);
    if (!Done(w, sector))
        return false;
    // The location is part of the tag, so each copy of the anchor has to be encoded anew for its
    // own sector.
    FinishUdfTag(sector, kUdfTagAnchor, d.location, 496);
    return true;
}

bool Encode(const UdfFileSet& d, std::span<uint8_t> sector)
{
    FieldWriter w(sector);
    w.At(16);
    WriteUdfTimestamp(w, d.recorded);
    w.At(28).U16Le(3); // interchange level
    w.At(30).U16Le(3); // maximum interchange level
    w.At(32).U32Le(1); // character set list
    w.At(36).U32Le(1);
    w.At(40).U32Le(0); // file set number
    w.At(44).U32Le(0); // file set descriptor number
    w.At(48);
    WriteOstaCharSpec(w);
    w.At(112);
    WriteDString(w, d.label.text, d.label.compression, 128);
    w.At(240);
    WriteOstaCharSpec(w);
    w.At(304);
    WriteDString(w, d.label.text, d.label.compression, 32);
    // The root block, like d.location, counts from the start of the partition, whereas the volume
    // descriptors are located by disc sector.
    w.At(400).U32Le(kUdfSectorSize).U32Le(d.rootBlock).U16Le(0); // root directory ICB
    w.At(416);
    WriteDomainIdentifier(w, 0);
    if (!Done(w, sector))
        return false;
    FinishUdfTag(sector, kUdfTagFileSet, d.location, 496);
    return true;
}

} // namespace quillmere::image
