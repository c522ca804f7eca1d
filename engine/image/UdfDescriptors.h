#pragma once
// UDF 1.50 volume structures (ECMA-167 3rd edition parts 2 and 3, the file set descriptor of
// part 4) as plain structs with one encoder each. Every encoder fills one 2048-byte sector and
// returns false when the sector span is too small.

#include "image/UdfStrings.h"
#include "image/UdfTimestamp.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillmere::image {

constexpr size_t kUdfSectorSize = 2048;

// Tag identifiers (ECMA-167 3/7.2.1 and 4/7.2.1).
enum UdfTagIdentifier : uint16_t
{
    kUdfTagPrimaryVolume = 1,
    kUdfTagAnchor = 2,
    kUdfTagImplementationUse = 4,
    kUdfTagPartition = 5,
    kUdfTagLogicalVolume = 6,
    kUdfTagUnallocatedSpace = 7,
    kUdfTagTerminating = 8,
    kUdfTagLogicalVolumeIntegrity = 9,
    kUdfTagFileSet = 256,
    kUdfTagFileIdentifier = 257,
    kUdfTagFileEntry = 261,
};

// Writes the 16-byte descriptor tag (ECMA-167 3/7.2) at the start of descriptor: version 2,
// serial number 1, the CRC of the crcLength bytes after the tag, the tag checksum. The caller
// may say that the last zeroTail of those bytes are zeros, which the CRC then does not read.
void FinishUdfTag(std::span<uint8_t> descriptor, uint16_t identifier, uint32_t location,
                  uint16_t crcLength, uint16_t zeroTail = 0);

// The volume identifier as every descriptor records it: one text and one compression, cut to
// the width of each field (d-string 32 or 128).
struct UdfVolumeLabel
{
    std::u16string text;
    UdfCompression compression = UdfCompression::Bits8;
};
UdfVolumeLabel MakeUdfVolumeLabel(std::u16string_view volumeId);

struct UdfExtentAd
{
    uint32_t length = 0;
    uint32_t location = 0;
};

// Volume structure descriptor of the volume recognition sequence (ECMA-167 2/9.1):
// "BEA01", "NSR02" or "TEA01".
bool EncodeVolumeStructureDescriptor(std::string_view identifier, std::span<uint8_t> sector);

struct UdfPrimaryVolume
{
    uint32_t location = 0;
    uint32_t sequenceNumber = 1;
    UdfVolumeLabel label;
    UdfTimestamp recorded;
};
bool Encode(const UdfPrimaryVolume& d, std::span<uint8_t> sector);

struct UdfLogicalVolume
{
    uint32_t location = 0;
    uint32_t sequenceNumber = 2;
    UdfVolumeLabel label;
    uint32_t fileSetBlock = 0; // logical block of the file set descriptor
    UdfExtentAd integrity;
};
bool Encode(const UdfLogicalVolume& d, std::span<uint8_t> sector);

struct UdfPartition
{
    uint32_t location = 0;
    uint32_t sequenceNumber = 3;
    uint32_t startingLocation = 0; // sector of logical block 0
    uint32_t length = 0;           // blocks
};
bool Encode(const UdfPartition& d, std::span<uint8_t> sector);

struct UdfUnallocatedSpace
{
    uint32_t location = 0;
    uint32_t sequenceNumber = 4;
};
bool Encode(const UdfUnallocatedSpace& d, std::span<uint8_t> sector);

struct UdfImplementationUse
{
    uint32_t location = 0;
    uint32_t sequenceNumber = 5;
    UdfVolumeLabel label;
};
bool Encode(const UdfImplementationUse& d, std::span<uint8_t> sector);

struct UdfTerminating
{
    uint32_t location = 0;
};
bool Encode(const UdfTerminating& d, std::span<uint8_t> sector);

struct UdfLogicalVolumeIntegrity
{
    uint32_t location = 0;
    UdfTimestamp recorded;
    uint64_t nextUniqueId = 16;
    uint32_t partitionLength = 0;
    uint32_t files = 0;
    uint32_t directories = 0;
};
bool Encode(const UdfLogicalVolumeIntegrity& d, std::span<uint8_t> sector);

struct UdfAnchor
{
    uint32_t location = 0;
    UdfExtentAd mainSequence;
    UdfExtentAd reserveSequence;
};
bool Encode(const UdfAnchor& d, std::span<uint8_t> sector);

struct UdfFileSet
{
    uint32_t location = 0; // logical block
    UdfTimestamp recorded;
    UdfVolumeLabel label;
    uint32_t rootBlock = 0; // logical block of the root directory's File Entry
};
bool Encode(const UdfFileSet& d, std::span<uint8_t> sector);

// True when sector holds a sound anchor volume descriptor pointer (tag identifier, checksum and
// CRC) recorded for disc sector location.
bool IsUdfAnchor(std::span<const uint8_t> sector, uint32_t location);

// Entity identifiers (ECMA-167 1/7.4, OSTA UDF 1.50 2.1.5).
void WriteImplementationIdentifier(FieldWriter& writer);
void WriteDomainIdentifier(FieldWriter& writer, uint8_t domainFlags);

} // namespace quillmere::image
