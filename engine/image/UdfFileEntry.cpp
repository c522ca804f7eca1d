#include "image/UdfFileEntry.h"

#include "image/UdfDescriptors.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quillmere::image {

std::vector<UdfShortAd> SplitIntoShortAds(uint64_t length, uint32_t firstBlock)
{
    std::vector<UdfShortAd> extents;
    SplitIntoShortAds(length, firstBlock, extents);
    return extents;
}

void SplitIntoShortAds(uint64_t length, uint32_t firstBlock, std::vector<UdfShortAd>& extents)
{
    extents.clear();
    uint32_t block = firstBlock;
    while (length > 0) {
        const uint32_t piece =
            length > kUdfMaxExtentLength ? kUdfMaxExtentLength : uint32_t(length);
        extents.push_back({piece, block});
        block += kUdfMaxExtentLength / kUdfSectorSize;
        length -= piece;
    }
}

namespace {

constexpr size_t kAllocationDescriptorsOffset = 176;
using FileEntryHeader = std::array<uint8_t, kAllocationDescriptorsOffset>;

// The fields that are the same in every File Entry, written once; Encode copies them and then
// writes only what differs from one entry to the next.
FileEntryHeader MakeFileEntryHeader()
{
    std::array<uint8_t, kUdfSectorSize> sector{};
    FieldWriter w(sector);
    // ICB tag (ECMA-167 4/14.6): strategy 4, one entry, file type, short allocation descriptors.
    w.At(16).U32Le(0);
    w.At(20).U16Le(4);
    w.At(22).U16Le(0);
    w.At(24).U16Le(1);
    w.At(34).U16Le(0);
    w.At(36).U32Le(0xFFFFFFFF); // uid
    w.At(40).U32Le(0xFFFFFFFF); // gid
    w.At(44).U32Le(0x14A5);     // read and execute for owner, group and others
    w.At(108).U32Le(1);         // checkpoint
    w.At(128);
    WriteImplementationIdentifier(w);
    w.At(168).U32Le(0); // length of extended attributes
    w.At(172).U32Le(kUdfAllocationArea);
    FileEntryHeader header{};
    std::copy_n(sector.begin(), header.size(), header.begin());
    return header;
}

} // namespace

bool Encode(const UdfFileEntry& entry, std::span<uint8_t> sector)
{
    if (sector.size() < kUdfSectorSize || entry.extents.size() > kUdfMaxShortAds)
        return false;
    static const FileEntryHeader header = MakeFileEntryHeader();
    std::memcpy(sector.data(), header.data(), header.size());
    std::memset(sector.data() + header.size(), 0, kUdfSectorSize - header.size());
    FieldWriter w(sector.first(kUdfSectorSize), false);
    w.At(27).U8(entry.directory ? 4 : 5);
    w.At(48).U16Le(entry.linkCount);
    w.At(56).U64Le(entry.informationLength);
    w.At(64).U64Le((entry.informationLength + kUdfSectorSize - 1) / kUdfSectorSize);
    w.At(72);
    WriteUdfTimestamp(w, entry.access);
    WriteUdfTimestamp(w, entry.modification);
    WriteUdfTimestamp(w, entry.attribute);
    w.At(160).U64Le(entry.uniqueId);
    w.At(kAllocationDescriptorsOffset);
    for (const UdfShortAd& extent : entry.extents)
        w.U32Le(extent.length).U32Le(extent.position);
    if (w.Failed())
        return false;
    // Past the allocation descriptors the sector is zeros, which the CRC takes without reading.
    FinishUdfTag(sector, kUdfTagFileEntry, entry.location, uint16_t(kUdfSectorSize - 16),
                 uint16_t(kUdfSectorSize - w.Position()));
    return true;
}

size_t Encode(const UdfFileIdentifier& fid, std::span<uint8_t> out)
{
    const size_t length = UdfFileIdentifierLength(fid.identifier.size());
    if (fid.identifier.size() > 255 || out.size() < length)
        return 0;
    FieldWriter w(out.first(length));
    w.At(16).U16Le(1); // file version number
    w.At(18).U8(fid.characteristics);
    w.At(19).U8(uint8_t(fid.identifier.size()));
    w.At(20).U32Le(kUdfSectorSize).U32Le(fid.icbBlock).U16Le(0); // ICB long_ad
    w.At(36).U16Le(0);                                           // length of implementation use
    w.At(38).Bytes(fid.identifier);
    if (w.Failed())
        return 0;
    // The CRC includes the padding: a 3-byte identifier makes 41 bytes, padded to 44, with a CRC
    // length of 28.
    FinishUdfTag(out, kUdfTagFileIdentifier, fid.location, uint16_t(length - 16));
    return length;
}

} // namespace quillmere::image
