#pragma once
// UDF File Entries and File Identifier Descriptors (ECMA-167 4/14.9 and 4/14.4, OSTA UDF 1.50
// 2.3), the structures that the metadata stream of the bridge is made of.

#include "image/UdfTimestamp.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillmere::image {

// Short allocation descriptor (ECMA-167 4/14.14.1): extent type 0 (recorded and allocated) in
// the top two bits of the length.
struct UdfShortAd
{
    uint32_t length = 0;
    uint32_t position = 0; // logical block
};

// The longest extent one short allocation descriptor holds: 30 bits of length, cut to whole
// blocks because only the last extent of a file may end inside a block (ECMA-167 4/12.1).
constexpr uint32_t kUdfMaxExtentLength = 0x40000000u - 2048u;

// The File Entry is one sector with room for 1,872 bytes of allocation descriptors.
constexpr size_t kUdfAllocationArea = 1872;
constexpr size_t kUdfMaxShortAds = kUdfAllocationArea / 8;

// Splits one contiguous run of length bytes starting at firstBlock into short allocation
// descriptors. An empty run gives no descriptor.
std::vector<UdfShortAd> SplitIntoShortAds(uint64_t length, uint32_t firstBlock);
// The same into extents, which is emptied first (its room is reused from one entry to the next).
void SplitIntoShortAds(uint64_t length, uint32_t firstBlock, std::vector<UdfShortAd>& extents);

struct UdfFileEntry
{
    uint32_t location = 0; // logical block of this File Entry
    bool directory = false;
    uint16_t linkCount = 1;
    uint64_t informationLength = 0;
    uint64_t uniqueId = 0;
    UdfTimestamp access, modification, attribute;
    std::vector<UdfShortAd> extents; // at most kUdfMaxShortAds
};
bool Encode(const UdfFileEntry& entry, std::span<uint8_t> sector);

// File characteristics (ECMA-167 4/14.4.3).
constexpr uint8_t kUdfCharacteristicDirectory = 0x02;
constexpr uint8_t kUdfCharacteristicParent = 0x08;

// 38 bytes of fixed fields, the identifier, padding to a multiple of 4 (ECMA-167 4/14.4.9).
constexpr size_t UdfFileIdentifierLength(size_t identifierBytes)
{
    return (38 + identifierBytes + 3) / 4 * 4;
}

struct UdfFileIdentifier
{
    uint32_t location = 0; // logical block in which the descriptor starts
    uint8_t characteristics = 0;
    std::span<const uint8_t> identifier; // compressed name; empty for the parent entry
    uint32_t icbBlock = 0;               // logical block of the File Entry it names
};
// Writes the descriptor at the start of out; returns the bytes written, 0 when it does not fit.
size_t Encode(const UdfFileIdentifier& fid, std::span<uint8_t> out);

} // namespace quillmere::image
