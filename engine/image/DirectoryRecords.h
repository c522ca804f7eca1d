#pragma once
// ECMA-119 9.1 directory records and the directory extents made of them.

#include "image/EngineState.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillmere::image {

constexpr uint8_t kFlagHidden = 0x01;      // ECMA-119 9.1.6 bit 0 ("existence")
constexpr uint8_t kFlagDirectory = 0x02;   // bit 1
constexpr uint8_t kFlagMultiExtent = 0x80; // bit 7: another record of this file follows

// The largest data length of one extent of a multi-extent file: whole sectors below 4 GiB.
constexpr uint64_t kLargestExtentBytes = 0xFFFFF800u;

struct RecordDate
{
    uint8_t bytes[7] = {}; // years since 1900, month, day, hour, minute, second, GMT offset
};
RecordDate MakeRecordDate(const TSystemTime& time, int32_t gmtOffset);
inline RecordDate MakeRecordDate(TLocalTime time, int32_t gmtOffset)
{
    return MakeRecordDate(time.Calendar(), gmtOffset);
}

// Seconds since 1970 of a clock time read as UTC (days from the civil date, H. Hinnant).
int64_t SecondsOf(const TSystemTime& time);
// As the calendar fields give it back (years are kept within 0 to 65535).
inline int64_t SecondsOf(TLocalTime time)
{
    return SecondsOf(time.Calendar());
}

struct DirectoryRecord
{
    uint32_t extent = 0;
    uint32_t dataLength = 0;
    RecordDate date;
    uint8_t flags = 0;
    std::span<const uint8_t> identifier;
    std::span<const uint8_t> systemUse; // SUSP entries after the identifier (even length)
};

// 33 + n, and one padding byte when n is even (ECMA-119 9.1.12).
constexpr uint32_t RecordLength(size_t identifierLength)
{
    return uint32_t(33 + identifierLength + (identifierLength % 2 == 0 ? 1 : 0));
}

constexpr uint32_t RecordLength(const DirectoryRecord& record)
{
    return RecordLength(record.identifier.size()) + uint32_t(record.systemUse.size());
}

// Writes the record at the start of out (out must hold RecordLength bytes); false on overflow.
bool EncodeDirectoryRecord(const DirectoryRecord& record, std::span<uint8_t> out);

// Records of one file: one per extent, several for files of 4 GiB and more (ECMA-119 6.5.1).
uint32_t ExtentCount(uint64_t size);

// Sectors a directory extent needs for "." and ".." and records of the given lengths, no
// record crossing a sector boundary (ECMA-119 6.8.1.1).
class DirectorySizer
{
public:
    DirectorySizer() = default;
    // "." and ".." of the given lengths, when they carry system use fields.
    explicit DirectorySizer(uint32_t dotRecordsLength) : m_room(kSectorSize - dotRecordsLength) {}
    void Add(uint32_t recordLength);
    uint32_t Sectors() const { return m_sectors; }

private:
    uint32_t m_sectors = 1;
    uint32_t m_room = kSectorSize - 68;
};

// Appends records to a directory extent, moving to the next sector when one does not fit.
class DirectoryExtentWriter
{
public:
    explicit DirectoryExtentWriter(std::span<uint8_t> extent) : m_extent(extent) {}
    bool Append(const DirectoryRecord& record);
    size_t Position() const { return m_position; }

private:
    std::span<uint8_t> m_extent;
    size_t m_position = 0;
};

} // namespace quillmere::image
