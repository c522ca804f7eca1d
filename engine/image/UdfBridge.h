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
#include "image/EngineTypes.h"
#include "image/UdfDescriptors.h"
#include "image/UdfFileEntry.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere::image {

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

    // Lays the File Entries and directory streams of the tree under root out from
    // metadataStart and returns how many sectors they take; fails when a file needs more
    // allocation descriptors than one File Entry holds. The bridge keeps no copy of the
    // entries: it reads names, sizes, data addresses and times where the tree holds them, here
    // and again while it generates the metadata, so the tree must not change in between. It
    // writes the File Entry sectors (and a directory's stream) into the entries' UDF fields.
    // localOffsetMinutes: the zone of the clock times of entries without POSIX times.
    Result<uint32_t> PlaceMetadata(TDirEntry& root, int32_t localOffsetMinutes,
                                   uint32_t metadataStart);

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
    bool MetadataFinished() const { return m_finished && m_streamSectorsLeft == 0; }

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

private:
    // A directory of the tree, in depth-first order (0 is the root). Its entries are
    // m_order[firstChild, endChildren), a sub-directory followed by everything below it.
    struct Directory
    {
        const TFileEntry* entry = nullptr; // the entry that lists it (its times); none for the root
        uint32_t parent = 0;
        uint32_t fileEntrySector = 0; // its identifier stream follows in the next sector
        uint32_t endSector = 0;       // the first sector after everything below it
        uint32_t nextSibling = 0;     // the directory after everything below it
        uint32_t firstChild = 0;
        uint32_t endChildren = 0;
        uint32_t firstShortened = 0; // its names in m_shortened: [first, end)
        uint32_t endShortened = 0;
        uint16_t linkCount = 1;
        uint64_t streamLength = 0;
    };

    uint32_t Block(uint32_t imageSector) const { return m_base + imageSector - m_partitionStart; }
    void PlaceDirectory(TDirEntry& dir, const TFileEntry* entry, uint32_t parent, uint32_t& cursor);
    Status EnterDirectory(uint32_t directory, std::span<uint8_t> sector);
    void PrefetchAhead(size_t position) const;
    Status EncodeFileEntryOf(const TFileEntry& file, std::span<uint8_t> sector);
    // Encodes more of the open directory's identifier stream after what m_stream still holds:
    // a directory of many entries is not encoded whole before its first sector goes out.
    Status ContinueStream();
    void SetTimes(const TFileEntry* entry);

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

    int32_t m_localOffsetMinutes = 0;
    uint32_t m_lowestImported = UINT32_MAX; // the first sector of earlier sessions' file data

    std::vector<Directory> m_directoryRecords;
    // Every entry but the root in the order of its File Entry. Only a pointer: what the File
    // Entries need is read from the entries themselves while they are generated.
    std::vector<const TFileEntry*> m_order;
    // Names too long for UDF, shortened: (position in the directory, identifier), grouped by
    // directory and ordered by position. Most trees need none.
    std::vector<std::pair<uint32_t, std::u16string>> m_shortened;

    // The metadata stream: the next entry and directory record, the sector and unique ID of the
    // next File Entry, and the directory stream being emitted.
    size_t m_nextEntry = 0;
    uint32_t m_nextDirectory = 0;
    uint32_t m_cursor = 0;
    uint64_t m_nextUniqueId = 16;
    bool m_started = false;
    bool m_finished = false;
    // The open directory's identifier stream: where its encoding stands, and its encoded bytes
    // not yet emitted (m_stream from m_streamOffset).
    struct StreamCursor
    {
        uint32_t directory = 0;
        uint32_t streamSector = 0; // the stream's first sector
        uint64_t encoded = 0;      // bytes of the stream encoded so far
        size_t at = 0;             // the next child in m_order
        uint32_t position = 0;     // its place among the directory's children
        uint32_t fileSector = 0;   // the File Entry of the next child that is a file
        uint32_t nextDirectory = 0;
        uint32_t shortened = 0; // the next of the directory's shortened names in m_shortened
        bool parentDone = false;
        bool done = true;
    };
    StreamCursor m_streamCursor;
    uint32_t m_streamSectorsLeft = 0;
    std::vector<uint8_t> m_stream;
    size_t m_streamOffset = 0;
    std::vector<uint8_t> m_identifier; // the identifier being encoded (its room is reused)
    UdfFileEntry m_entry; // the File Entry being encoded (its extents' room is reused)
};

} // namespace quillmere::image
