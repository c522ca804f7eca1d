#pragma once
// Rock Ridge entries (RRIP 1.12 over SUSP 1.12) in the system use fields of the primary tree's
// directory records, and the continuation areas holding what a record cannot.

#include "image/DirectoryRecords.h"
#include "image/EngineState.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillmere::image {

// One SUSP entry: signature, length, version, then its data (SUSP 1.12 4.1).
using SystemUseEntry = std::vector<uint8_t>;

// What a record stands for: "." or ".." of a directory, or an entry of it.
enum class RecordRole
{
    Self,
    Parent,
    Entry,
};

struct RockRidgeOptions
{
    bool rational = false; // ownership 0, read for all, write bits off
    int32_t gmtOffset = 0; // for entries whose times are clock times of the compilation
    int64_t layoutTime = 0; // seconds since 1970 UTC: the root's times
    // The folders' numbers of subfolders (their link counts), counted once for a whole tree;
    // a folder not in it is counted when its record is made.
    const std::unordered_map<const TDirEntry*, uint32_t>* subfolderCounts = nullptr;
};

// The number of subfolders of every directory given.
std::unordered_map<const TDirEntry*, uint32_t>
CountSubfolders(const std::vector<TDirEntry*>& directories);

// The entries of one record. entry is the file or the folder the record names (for "." and
// "..", the folder's own entry; null for the root). The root's "." record opens with SP and ER.
// folder is the directory a folder's record names (for its link count), null for files.
std::vector<SystemUseEntry> RockRidgeEntries(const TFileEntry* entry, const TDirEntry* folder,
                                             RecordRole role, bool root,
                                             const RockRidgeOptions& options);

// PX, TF, NM, SL encoders (RRIP 1.12 4.1.1, 4.1.6, 4.1.4, 4.1.3).
SystemUseEntry EncodePosixAttributes(uint32_t mode, uint32_t links, uint32_t uid, uint32_t gid,
                                     uint64_t serial);
std::vector<SystemUseEntry> EncodeAlternateName(std::string_view name);
std::vector<SystemUseEntry> EncodeSymbolicLink(std::string_view target);
// CL (child link) or PL (parent link) with a directory's extent, and RE (RRIP 1.12 4.1.5).
SystemUseEntry EncodeRelocationLink(char second, uint32_t extent);
SystemUseEntry EncodeRelocated();

// The continuation areas of one tree: pieces placed one after another, none crossing a sector.
class ContinuationArea
{
public:
    // Byte offset in the area of a piece of the given length (at most one sector).
    uint64_t Reserve(size_t length);
    uint32_t Sectors() const { return uint32_t((m_position + kSectorSize - 1) / kSectorSize); }
    uint64_t Position() const { return m_position; }

private:
    uint64_t m_position = 0;
};

// A record's system use field and the continuation pieces it points to.
struct PlacedSystemUse
{
    std::vector<uint8_t> inRecord;
    struct Piece
    {
        uint64_t offset = 0; // in the continuation area
        std::vector<uint8_t> bytes;
    };
    std::vector<Piece> pieces;
};

// Splits entries between the record (room bytes) and continuation pieces reserved in area; CE
// entries carry areaStart (an absolute sector) plus the piece's place. The same entries and area
// state give the same lengths whatever areaStart is, so the layout can size with areaStart 0.
PlacedSystemUse PlaceSystemUse(const std::vector<SystemUseEntry>& entries, size_t room,
                               ContinuationArea& area, uint32_t areaStart);

// Room left for the system use field in a record with an identifier of the given length.
constexpr size_t SystemUseRoom(size_t identifierLength)
{
    const size_t used = RecordLength(identifierLength);
    return used >= 255 ? 0 : (255 - used) & ~size_t(1);
}

// Read side, for session import: what the Rock Ridge entries of one record say.
struct RockRidgeRead
{
    bool hasName = false;
    std::string name;
    bool hasAttributes = false;
    uint32_t mode = 0, links = 0, uid = 0, gid = 0;
    bool hasModification = false;
    int64_t modificationTime = 0;
    bool hasLink = false;
    std::string linkTarget;
    // Relocation of directories deeper than eight levels (RRIP 1.12 4.1.5): RE marks the
    // relocated directory's own record, CL the file record standing at its real place.
    bool relocated = false;
    bool hasChildLink = false;
    uint32_t childLocation = 0;
};

// Walks the system use field (skip bytes into it, SUSP 1.12 5.3) and follows CE entries through
// readBlock; damaged entries end the walk without an error.
using BlockReader = std::function<bool(uint32_t sector, std::vector<uint8_t>& out)>;
RockRidgeRead ReadRockRidge(std::span<const uint8_t> systemUse, const BlockReader& readBlock);

} // namespace quillmere::image
