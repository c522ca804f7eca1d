#include "image/DirectoryRecords.h"

#include "common/FieldWriter.h"

#include <algorithm>

namespace quillmere::image {

int64_t SecondsOf(const TSystemTime& time)
{
    const int64_t year = int64_t(time.year) - (time.month <= 2 ? 1 : 0);
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t month = time.month;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + time.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

RecordDate MakeRecordDate(const TSystemTime& localTime, int32_t gmtOffset)
{
    // ECMA-119 9.1.5 offsets run from -48 to +52 (UTC-12:00 to UTC+13:00). In a zone beyond,
    // the clock time of the zone recorded is written, so that the instant stays right.
    const int32_t recordedOffset = std::clamp(gmtOffset, -48, 52);
    const TSystemTime time =
        recordedOffset == gmtOffset
            ? localTime
            : SystemTimeFromUnix(SecondsOf(localTime) +
                                 int64_t(recordedOffset - gmtOffset) * 15 * 60);
    RecordDate date;
    // One byte of years since 1900 holds 1900 to 2155.
    date.bytes[0] = uint8_t(std::clamp<int>(int(time.year) - 1900, 0, 255));
    date.bytes[1] = uint8_t(time.month);
    date.bytes[2] = uint8_t(time.day);
    date.bytes[3] = uint8_t(time.hour);
    date.bytes[4] = uint8_t(time.minute);
    date.bytes[5] = uint8_t(time.second);
    date.bytes[6] = uint8_t(int8_t(recordedOffset));
    return date;
}

bool EncodeDirectoryRecord(const DirectoryRecord& record, std::span<uint8_t> out)
{
    const uint32_t length = RecordLength(record);
    if (length > 255 || out.size() < length)
        return false;
    FieldWriter w(out.first(length));
    w.At(0).U8(uint8_t(length));
    w.At(1).U8(0); // extended attribute record length
    w.At(2).Both32(record.extent);
    w.At(10).Both32(record.dataLength);
    w.At(18).Bytes(record.date.bytes);
    w.At(25).U8(record.flags);
    w.At(26).U8(0);     // file unit size
    w.At(27).U8(0);     // interleave gap size
    w.At(28).Both16(1); // volume sequence number
    w.At(32).U8(uint8_t(record.identifier.size()));
    w.At(33).Bytes(record.identifier);
    w.At(RecordLength(record.identifier.size())).Bytes(record.systemUse);
    return !w.Failed();
}

uint32_t ExtentCount(uint64_t size)
{
    // An empty file still needs one record. Otherwise the division rounds up: 4294965248 bytes fit
    // one extent, 4294967296 need two.
    if (size == 0)
        return 1;
    return uint32_t((size + kLargestExtentBytes - 1) / kLargestExtentBytes);
}

void DirectorySizer::Add(uint32_t recordLength)
{
    // A record that fits exactly stays. The first sector has 1980 bytes free after "." and "..",
    // enough for 45 records of 44 bytes; the 46th opens a new sector and leaves 2004.
    if (recordLength > m_room) {
        ++m_sectors;
        m_room = kSectorSize - recordLength;
    } else {
        m_room -= recordLength;
    }
}

bool DirectoryExtentWriter::Append(const DirectoryRecord& record)
{
    const uint32_t length = RecordLength(record);
    const size_t room = kSectorSize - m_position % kSectorSize;
    if (length > room)
        m_position += room; // the rest of the sector stays zero
    if (m_position + length > m_extent.size())
        return false;
    if (!EncodeDirectoryRecord(record, m_extent.subspan(m_position)))
        return false;
    m_position += length;
    return true;
}

} // namespace quillmere::image
