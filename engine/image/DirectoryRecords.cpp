/*
 * Encodes ISO 9660 directory records and packs them into 2048-byte sectors. DirectorySizer first
 * works out how many sectors a directory needs, and DirectoryExtentWriter then fills them. Both
 * follow the same rule for moving to a new sector and must keep doing so, or the extent would not
 * match its planned size.
 */
#include "image/DirectoryRecords.h"

#include "common/FieldWriter.h"

#include <algorithm>

namespace quillmere::image {

RecordDate MakeRecordDate(const TSystemTime& time, int32_t gmtOffset)
{
    RecordDate date;
    // One byte of years since 1900 holds 1900 to 2155.
    date.bytes[0] = uint8_t(std::clamp<int>(int(time.year) - 1900, 0, 255));
    date.bytes[1] = uint8_t(time.month);
    date.bytes[2] = uint8_t(time.day);
    date.bytes[3] = uint8_t(time.hour);
    date.bytes[4] = uint8_t(time.minute);
    date.bytes[5] = uint8_t(time.second);
    // The offset is a signed byte of quarter hours, from -12 to +13 hours; -14 is stored as 0xF2.
    date.bytes[6] = uint8_t(int8_t(std::clamp(gmtOffset, -48, 52)));
    return date;
}

bool EncodeDirectoryRecord(const DirectoryRecord& record, std::span<uint8_t> out)
{
    const uint32_t length = RecordLength(record.identifier.size());
    // The length must fit its one-byte field: a 221-byte identifier gives 254, one of 222 gives
    // 256 and is refused.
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
    const uint32_t length = RecordLength(record.identifier.size());
    const size_t room = kSectorSize - m_position % kSectorSize;
    // At position 2020 a 44-byte record finds 28 bytes of room and starts at 2048 instead.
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
