#pragma once
// The UDF 1.50 bridge: UDF structures beside the ISO 9660 ones over the same file data. The
// layout calls Initialise, PlaceMetadata and SetPartitionBounds while it counts sectors; the
// header build writes the volume structures once the disc address of the image is known; the
// producer pulls the metadata sectors (File Entries and directory streams) and finally the
// closing anchor.
//
// Placement, relative to the image start (sector 0 = the image's first sector on the disc):
//   T+1..T+3 volume recognition, 32 and 48 the two volume descriptor sequences, 64 the
//   integrity sequence, 256 the anchor, 257 the file set descriptor (and its terminator at
//   258), the metadata after the boot image, the file data, and a closing anchor in the last
//   sector. Every location written is absolute on the disc: base + sector for the volume
//   structures, and for the partition its starting sector, so that logical block n lies at
//   that sector + n. An image appended at base therefore reads exactly as one written at 0.

#include "common/Result.h"
#include "image/UdfDescriptors.h"
#include "image/SparseText.h"
#include "image/UdfFileEntry.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::image {

// One entry of the tree the bridge records; node 0 is the root.
struct UdfNode
{
    // As in the compilation: viewed where the compilation keeps it (treeName, name empty), so
    // that a large tree is not held twice, or held here (name); names too long for UDF are
    // shortened into name.
    TSparseText<char16_t> name;
    std::u16string_view treeName;
    std::u16string_view Name() const { return name.empty() ? treeName : name.View(); }
    uint64_t size = 0;
    bool directory = false;
    bool imported = false;          // the data lies on the disc already and dataSector is absolute
    uint32_t dataSector = 0;        // else relative to the start of the image's file data area
    std::vector<uint32_t> children; // directory order
    // The entry's own times; without them (the root) the File Entry gets the recording time.
    bool ownTimes = false;
    UdfTimestamp access, modification, attribute;
};

class UdfBridge
{
public:
    static constexpr uint32_t kMainSequenceSector = 32;
    static constexpr uint32_t kReserveSequenceSector = 48;
    static constexpr uint32_t kIntegritySector = 64;
    static constexpr uint32_t kAnchorSector = 256;
    static constexpr uint32_t kFileSetSector = 257;
    static constexpr uint32_t kFirstFreeSector = 259;

    // Timestamp, counters and the fixed sectors; terminatorSector is the ISO 9660 volume
    // descriptor set terminator, after which the volume recognition sequence begins.
    void Initialise(std::u16string_view volumeId, std::chrono::system_clock::time_point now,
                    uint32_t terminatorSector);

    // Lays the File Entries and directory streams out from metadataStart and returns how many
    // sectors they take. Fails when the tree is malformed or a file needs more allocation
    // descriptors than one File Entry holds.
    Result<uint32_t> PlaceMetadata(std::vector<UdfNode> nodes, uint32_t metadataStart);

    // dataAreaStart: first sector of the file data; lastSector: the closing anchor's sector.
    void SetPartitionBounds(uint32_t dataAreaStart, uint32_t lastSector);

    // The disc sector at which the image begins (0 for image files and blank discs).
    void SetBase(uint32_t base);

    // Sectors terminator + 1 .. 258, written into out (VolumeStructureSectors() sectors).
    uint32_t VolumeStructureSectors() const { return kFirstFreeSector - (m_terminatorSector + 1); }
    Status WriteVolumeStructures(std::span<uint8_t> out) const;

    // The metadata stream, in order: fills whole sectors of out and returns how many it
    // wrote (fewer at the end of the stream, 0 once finished).
    void RestartMetadata();
    Result<uint32_t> GenerateMetadata(std::span<uint8_t> out);
    bool MetadataFinished() const { return m_nextItem >= m_items.size(); }

    // The anchor volume descriptor pointer for the last sector.
    bool EncodeClosingAnchor(std::span<uint8_t> sector) const;
    // An anchor for another disc sector that points at this image's volume descriptor
    // sequences: on media that keep one volume and grow it in place (DVD+RW, DVD-RAM, BD-RE),
    // the anchor at disc sector 256 must lead to the newest session.
    bool EncodeAnchorAt(uint32_t discSector, std::span<uint8_t> sector) const;

    uint32_t Directories() const { return m_directories; }
    uint32_t Files() const { return m_files; }
    uint32_t MetadataStart() const { return m_metadataStart; }
    uint32_t MetadataSectors() const { return m_metadataSectors; }
    uint32_t PartitionStart() const { return m_partitionStart; }
    uint32_t PartitionLength() const;
    uint32_t FileEntrySector(uint32_t node) const { return m_layout[node].fileEntrySector; }
    uint32_t StreamSector(uint32_t node) const { return m_layout[node].streamSector; }
    uint64_t StreamLength(uint32_t node) const { return m_layout[node].streamLength; }
    uint16_t LinkCount(uint32_t node) const { return m_layout[node].linkCount; }
    std::u16string_view RecordedName(uint32_t node) const { return m_nodes[node].Name(); }

private:
    enum class ItemKind : uint8_t
    {
        FileEntry,
        Stream
    };
    struct Item
    {
        uint32_t node;
        ItemKind kind;
    };
    struct NodeLayout
    {
        uint32_t parent = 0;
        uint32_t fileEntrySector = 0;
        uint32_t streamSector = 0;
        uint16_t linkCount = 1;
        uint64_t streamLength = 0;
        uint64_t uniqueId = 0;
    };

    uint32_t Block(uint32_t imageSector) const { return m_base + imageSector - m_partitionStart; }
    Status EncodeFileEntryOf(uint32_t node, std::span<uint8_t> sector);
    Status EncodeStreamOf(uint32_t node, std::vector<uint8_t>& stream) const;

    UdfTimestamp m_recorded;
    UdfVolumeLabel m_label;
    uint32_t m_terminatorSector = 16;
    uint32_t m_directories = 1;
    uint32_t m_files = 0;
    uint32_t m_metadataStart = 0;
    uint32_t m_metadataSectors = 0;
    uint32_t m_dataAreaStart = 0;
    uint32_t m_lastSector = 0;
    uint32_t m_base = 0;
    uint32_t m_partitionStart = kFileSetSector;

    std::vector<UdfNode> m_nodes;
    std::vector<NodeLayout> m_layout;
    std::vector<Item> m_items; // generation order, equal to sector order

    size_t m_nextItem = 0;
    std::vector<uint8_t> m_stream; // the directory stream being emitted
    UdfFileEntry m_entry;          // the File Entry being encoded (its extents' room is reused)
    size_t m_streamOffset = 0;
};

} // namespace quillmere::image
