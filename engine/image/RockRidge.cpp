#include "image/RockRidge.h"

#include "common/ByteReader.h"
#include "common/FieldWriter.h"
#include "image/TextCodec.h"

#include <algorithm>

namespace quillmere::image {

namespace {

constexpr size_t kContinuationLength = 28; // SUSP 1.12 5.1
constexpr size_t kLongestEntry = 255;
constexpr size_t kEntryHeader = 5; // signature, length, version, flags

constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kTypeDirectory = 0040000;
constexpr uint32_t kTypeRegular = 0100000;
constexpr uint32_t kTypeLink = 0120000;

SystemUseEntry Header(char first, char second, size_t length)
{
    SystemUseEntry entry(length, 0);
    entry[0] = uint8_t(first);
    entry[1] = uint8_t(second);
    entry[2] = uint8_t(length);
    entry[3] = 1; // entry version
    return entry;
}

SystemUseEntry EncodeSharingProtocol()
{
    // SUSP 1.12 5.3: check bytes BE EF, no bytes skipped in later records.
    SystemUseEntry entry = Header('S', 'P', 7);
    FieldWriter w(entry, false);
    w.At(4).U8(0xBE).U8(0xEF).U8(0);
    return entry;
}

SystemUseEntry EncodeExtensionReference()
{
    // SUSP 1.12 5.5 with the identifier, descriptor and source RRIP 1.12 5.1 gives.
    constexpr std::string_view id = "RRIP_1991A";
    constexpr std::string_view descriptor =
        "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
    constexpr std::string_view source = "PLEASE CONTACT DISC PUBLISHER FOR SPECIFICATION SOURCE. "
                                        "SEE PUBLISHER IDENTIFIER IN PRIMARY VOLUME DESCRIPTOR FOR "
                                        "CONTACT INFORMATION.";
    const size_t length = 8 + id.size() + descriptor.size() + source.size();
    SystemUseEntry entry = Header('E', 'R', length);
    FieldWriter w(entry, false);
    w.At(4).U8(uint8_t(id.size())).U8(uint8_t(descriptor.size())).U8(uint8_t(source.size()));
    w.U8(1); // extension version
    w.Ascii(id).Ascii(descriptor).Ascii(source);
    return entry;
}

SystemUseEntry EncodeContinuation(uint32_t sector, uint32_t offset, uint32_t length)
{
    SystemUseEntry entry = Header('C', 'E', kContinuationLength);
    FieldWriter w(entry, false);
    w.At(4).Both32(sector).Both32(offset).Both32(length);
    return entry;
}

// RRIP 1.12 4.1.6: modification, access and attribute change, 7-byte dates of ECMA-119 9.1.5.
// Not the 17-byte long form, whose hundredths of a second would be the only gain: the Linux
// isofs of Debian 12 (6.1) reads every TF date as 7 bytes and shows long-form dates decades
// off. Seconds are what the kernel, xorriso and isoinfo show either way.
SystemUseEntry EncodeTimes(const RecordDate& modification, const RecordDate& access,
                           const RecordDate& change)
{
    SystemUseEntry entry = Header('T', 'F', kEntryHeader + 3 * 7);
    FieldWriter w(entry, false);
    w.At(4).U8(0x02 | 0x04 | 0x08);
    w.Bytes(modification.bytes).Bytes(access.bytes).Bytes(change.bytes);
    return entry;
}

RecordDate UtcDate(int64_t seconds)
{
    return MakeRecordDate(SystemTimeFromUnix(seconds), 0);
}

uint32_t SubfolderCount(const TDirEntry& directory)
{
    uint32_t count = 0;
    for (const TFileEntry* child = directory.firstEntry; child; child = child->next)
        if (child->IsFolder())
            ++count;
    return count;
}

uint32_t SubfoldersOf(const TDirEntry& directory, const RockRidgeOptions& options)
{
    if (options.subfolderCounts) {
        const auto counted = options.subfolderCounts->find(&directory);
        if (counted != options.subfolderCounts->end())
            return counted->second;
    }
    return SubfolderCount(directory);
}

uint32_t RationalMode(uint32_t mode)
{
    // Read for all, execute for all where anyone could execute, no write bits. The owner
    // becomes 0, so a set-user-id or set-group-id bit would hand out programs that run as root;
    // those and the sticky bit are dropped.
    uint32_t result = (mode & kTypeMask) | 0444;
    if ((mode & 0111) != 0 || (mode & kTypeMask) == kTypeDirectory)
        result |= 0111;
    return result;
}

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// An ECMA-119 9.1.5 date (7 bytes) or 8.4.26.1 date (17 bytes) as seconds since 1970 UTC.
bool DecodeDate(std::span<const uint8_t> bytes, bool longForm, int64_t& seconds)
{
    int64_t year, month, day, hour, minute, second;
    int8_t offset;
    if (longForm) {
        if (bytes.size() < 17)
            return false;
        auto number = [&](size_t at, size_t width) {
            int64_t value = 0;
            for (size_t i = 0; i < width; ++i)
                value = value * 10 + (bytes[at + i] >= '0' && bytes[at + i] <= '9'
                                          ? bytes[at + i] - '0'
                                          : 0);
            return value;
        };
        year = number(0, 4), month = number(4, 2), day = number(6, 2);
        hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
        offset = int8_t(bytes[16]);
    } else {
        if (bytes.size() < 7)
            return false;
        year = 1900 + bytes[0], month = bytes[1], day = bytes[2];
        hour = bytes[3], minute = bytes[4], second = bytes[5];
        offset = int8_t(bytes[6]);
    }
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
              int64_t(offset) * 15 * 60;
    return true;
}

} // namespace

SystemUseEntry EncodePosixAttributes(uint32_t mode, uint32_t links, uint32_t uid, uint32_t gid,
                                     uint64_t serial)
{
    SystemUseEntry entry = Header('P', 'X', 44);
    FieldWriter w(entry, false);
    w.At(4).Both32(mode).Both32(links).Both32(uid).Both32(gid).Both32(uint32_t(serial));
    return entry;
}

SystemUseEntry EncodeRelocationLink(char second, uint32_t extent)
{
    SystemUseEntry entry = Header(second == 'C' ? 'C' : 'P', 'L', 12);
    FieldWriter w(entry, false);
    w.At(4).Both32(extent);
    return entry;
}

SystemUseEntry EncodeRelocated()
{
    return Header('R', 'E', 4);
}

std::vector<SystemUseEntry> EncodeAlternateName(std::string_view name)
{
    // RRIP 1.12 4.1.4: flag bit 0 says the name goes on in the next NM entry.
    std::vector<SystemUseEntry> entries;
    constexpr size_t kChunk = kLongestEntry - kEntryHeader;
    size_t position = 0;
    do {
        const size_t length = std::min(kChunk, name.size() - position);
        const bool more = position + length < name.size();
        SystemUseEntry entry = Header('N', 'M', kEntryHeader + length);
        FieldWriter w(entry, false);
        w.At(4).U8(more ? 1 : 0).Ascii(name.substr(position, length));
        entries.push_back(std::move(entry));
        position += length;
    } while (position < name.size());
    return entries;
}

std::vector<SystemUseEntry> EncodeSymbolicLink(std::string_view target)
{
    // RRIP 1.12 4.1.3.1: component records of flags, length and content. Flags: 0x01 the
    // component goes on in the next record, 0x02 ".", 0x04 "..", 0x08 the root.
    struct Component
    {
        uint8_t flags;
        std::string_view content;
    };
    std::vector<Component> components;
    if (!target.empty() && target.front() == '/')
        components.push_back({0x08, {}});
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string_view::npos)
            end = target.size();
        const std::string_view part = target.substr(start, end - start);
        if (part == ".")
            components.push_back({0x02, {}});
        else if (part == "..")
            components.push_back({0x04, {}});
        else if (!part.empty())
            components.push_back({0, part});
        start = end + 1;
    }

    std::vector<SystemUseEntry> entries;
    std::vector<uint8_t> data;
    constexpr size_t kData = kLongestEntry - kEntryHeader;
    auto flush = [&](bool more) {
        SystemUseEntry entry = Header('S', 'L', kEntryHeader + data.size());
        FieldWriter w(entry, false);
        w.At(4).U8(more ? 1 : 0).Bytes(data);
        entries.push_back(std::move(entry));
        data.clear();
    };
    for (const Component& component : components) {
        size_t position = 0;
        do {
            const size_t left = component.content.size() - position;
            if (kData - data.size() < (left > 0 ? 3u : 2u))
                flush(true);
            const size_t length = std::min(left, kData - data.size() - 2);
            const bool more = position + length < component.content.size();
            data.push_back(uint8_t(component.flags | (more ? 0x01 : 0)));
            data.push_back(uint8_t(length));
            data.insert(data.end(), component.content.begin() + position,
                        component.content.begin() + position + length);
            position += length;
        } while (position < component.content.size());
    }
    flush(false);
    return entries;
}

std::vector<SystemUseEntry> RockRidgeEntries(const TFileEntry* entry, const TDirEntry* directory,
                                             RecordRole role, bool root,
                                             const RockRidgeOptions& options)
{
    std::vector<SystemUseEntry> entries;
    entries.reserve(4); // PX, TF, NM, and SL or the root's SP and ER
    if (root && role == RecordRole::Self) {
        entries.push_back(EncodeSharingProtocol());
        entries.push_back(EncodeExtensionReference());
    }

    const bool folder = directory != nullptr || !entry || entry->IsFolder();
    const bool link = entry && !entry->LinkTarget().empty();
    uint32_t mode;
    uint32_t uid = 0, gid = 0;
    if (entry && entry->posix.known) {
        mode = entry->posix.mode;
        uid = entry->posix.uid;
        gid = entry->posix.gid;
    } else {
        mode = folder ? (kTypeDirectory | 0755) : link ? (kTypeLink | 0777) : (kTypeRegular | 0644);
    }
    // The type follows what the record is, whatever the source said.
    mode = (mode & ~kTypeMask) | (folder ? kTypeDirectory : link ? kTypeLink : kTypeRegular);
    if (options.rational && !link) {
        mode = RationalMode(mode);
        uid = gid = 0;
    } else if (options.rational) {
        uid = gid = 0;
    }
    uint32_t links = entry && !folder ? entry->rockRidgeLinks : 1;
    if (folder) {
        if (!directory && entry)
            directory = entry->directory;
        links = 2 + (directory ? SubfoldersOf(*directory, options) : 0);
    }
    const uint64_t serial = entry ? entry->rockRidgeSerial : 1;
    entries.push_back(EncodePosixAttributes(mode, links, uid, gid, serial));

    if (entry && entry->posix.known) {
        entries.push_back(EncodeTimes(UtcDate(entry->posix.modificationTime),
                                      UtcDate(entry->posix.accessTime),
                                      UtcDate(entry->posix.changeTime)));
    } else if (entry) {
        const RecordDate date = MakeRecordDate(entry->modificationTime, options.gmtOffset);
        entries.push_back(EncodeTimes(date, date, date));
    } else {
        const RecordDate date = UtcDate(options.layoutTime);
        entries.push_back(EncodeTimes(date, date, date));
    }

    if (role == RecordRole::Entry && entry) {
        std::string converted;
        const std::string_view name =
            entry->PosixName().empty() ? std::string_view(converted = Utf16ToUtf8(entry->longName))
                                       : entry->PosixName();
        for (auto& part : EncodeAlternateName(name))
            entries.push_back(std::move(part));
        if (link)
            for (auto& part : EncodeSymbolicLink(entry->LinkTarget()))
                entries.push_back(std::move(part));
    }
    return entries;
}

std::unordered_map<const TDirEntry*, uint32_t>
CountSubfolders(const std::vector<TDirEntry*>& directories)
{
    std::unordered_map<const TDirEntry*, uint32_t> counts;
    counts.reserve(directories.size());
    for (const TDirEntry* directory : directories)
        counts.emplace(directory, SubfolderCount(*directory));
    return counts;
}

uint64_t ContinuationArea::Reserve(size_t length)
{
    const uint64_t room = kSectorSize - m_position % kSectorSize;
    if (length > room)
        m_position += room;
    const uint64_t offset = m_position;
    m_position += length;
    return offset;
}

PlacedSystemUse PlaceSystemUse(const std::vector<SystemUseEntry>& entries, size_t room,
                               ContinuationArea& area, uint32_t areaStart)
{
    PlacedSystemUse placed;
    size_t total = 0;
    for (const auto& entry : entries)
        total += entry.size();
    size_t index = 0;
    if (total <= room) {
        index = entries.size();
    } else {
        size_t used = 0;
        while (index < entries.size() && used + entries[index].size() + kContinuationLength <= room)
            used += entries[index++].size();
    }
    placed.inRecord.reserve(std::min(total, room) + 1);
    for (size_t i = 0; i < index; ++i)
        placed.inRecord.insert(placed.inRecord.end(), entries[i].begin(), entries[i].end());

    // The rest in pieces of at most one sector, each but the last ending with a CE to the next.
    std::vector<std::pair<size_t, size_t>> ranges; // entry index range of each piece
    while (index < entries.size()) {
        const size_t first = index;
        size_t size = 0;
        while (index < entries.size()) {
            const bool last = index + 1 == entries.size();
            if (size + entries[index].size() + (last ? 0 : kContinuationLength) > kSectorSize)
                break;
            size += entries[index++].size();
        }
        ranges.emplace_back(first, index);
    }
    for (size_t piece = 0; piece < ranges.size(); ++piece) {
        PlacedSystemUse::Piece out;
        for (size_t i = ranges[piece].first; i < ranges[piece].second; ++i)
            out.bytes.insert(out.bytes.end(), entries[i].begin(), entries[i].end());
        if (piece + 1 < ranges.size())
            out.bytes.resize(out.bytes.size() + kContinuationLength); // the CE, filled below
        out.offset = area.Reserve(out.bytes.size());
        placed.pieces.push_back(std::move(out));
    }
    auto pointTo = [&](const PlacedSystemUse::Piece& piece) {
        return EncodeContinuation(areaStart + uint32_t(piece.offset / kSectorSize),
                                  uint32_t(piece.offset % kSectorSize),
                                  uint32_t(piece.bytes.size()));
    };
    if (!placed.pieces.empty()) {
        const SystemUseEntry first = pointTo(placed.pieces.front());
        placed.inRecord.insert(placed.inRecord.end(), first.begin(), first.end());
    }
    for (size_t piece = 0; piece + 1 < placed.pieces.size(); ++piece) {
        const SystemUseEntry next = pointTo(placed.pieces[piece + 1]);
        auto& bytes = placed.pieces[piece].bytes;
        std::copy(next.begin(), next.end(), bytes.end() - kContinuationLength);
    }
    if (placed.inRecord.size() % 2 != 0)
        placed.inRecord.push_back(0); // ECMA-119 9.1.13: the record length stays even
    return placed;
}

RockRidgeRead ReadRockRidge(std::span<const uint8_t> systemUse, const BlockReader& readBlock)
{
    RockRidgeRead read;
    std::vector<uint8_t> area(systemUse.begin(), systemUse.end());
    std::string linkText;
    bool linkComponentOpen = false;
    bool nameDone = false;
    int continuations = 0;
    while (true) {
        size_t position = 0;
        bool continued = false;
        uint32_t nextSector = 0, nextOffset = 0, nextLength = 0;
        while (position + 4 <= area.size()) {
            const uint8_t* e = area.data() + position;
            const size_t length = e[2];
            if (length < 4 || position + length > area.size())
                break;
            const std::span<const uint8_t> data(e + 4, length - 4);
            const std::string_view signature(reinterpret_cast<const char*>(e), 2);
            if (signature == "ST") {
                break;
            } else if (signature == "CE" && data.size() >= 24) {
                ByteReader r(data);
                nextSector = r.At(0).U32Le();
                nextOffset = r.At(8).U32Le();
                nextLength = r.At(16).U32Le();
                continued = true;
            } else if (signature == "RE") {
                read.relocated = true;
            } else if (signature == "CL" && data.size() >= 8) {
                read.childLocation = ByteReader(data).At(0).U32Le();
                read.hasChildLink = true;
            } else if (signature == "PX" && data.size() >= 32) {
                ByteReader r(data);
                read.mode = r.At(0).U32Le();
                read.links = r.At(8).U32Le();
                read.uid = r.At(16).U32Le();
                read.gid = r.At(24).U32Le();
                read.hasAttributes = true;
            } else if (signature == "NM" && !data.empty() && !nameDone) {
                // Flags 0x02 and 0x04 name "." and "..": not a name to keep.
                if ((data[0] & 0x06) == 0) {
                    read.name.append(reinterpret_cast<const char*>(data.data() + 1),
                                     data.size() - 1);
                    read.hasName = true;
                }
                if ((data[0] & 0x01) == 0)
                    nameDone = true;
            } else if (signature == "SL" && !data.empty()) {
                size_t at = 1;
                while (at + 2 <= data.size()) {
                    const uint8_t flags = data[at];
                    const size_t size = data[at + 1];
                    if (at + 2 + size > data.size())
                        break;
                    if (!linkComponentOpen && !linkText.empty() && linkText.back() != '/')
                        linkText.push_back('/');
                    if (flags & 0x08)
                        linkText = "/";
                    else if (flags & 0x02)
                        linkText += ".";
                    else if (flags & 0x04)
                        linkText += "..";
                    else
                        linkText.append(reinterpret_cast<const char*>(data.data() + at + 2), size);
                    linkComponentOpen = (flags & 0x01) != 0;
                    at += 2 + size;
                }
                read.hasLink = true;
            } else if (signature == "TF" && !data.empty()) {
                const uint8_t flags = data[0];
                const bool longForm = (flags & 0x80) != 0;
                const size_t width = longForm ? 17 : 7;
                size_t at = 1;
                if (flags & 0x01)
                    at += width; // creation
                if ((flags & 0x02) && at + width <= data.size()) {
                    int64_t seconds = 0;
                    if (DecodeDate(data.subspan(at, width), longForm, seconds)) {
                        read.modificationTime = seconds;
                        read.hasModification = true;
                    }
                }
            }
            position += length;
        }
        // Chains are short; a loop of CE entries on a damaged disc ends here.
        if (!continued || !readBlock || ++continuations > 64)
            break;
        std::vector<uint8_t> block;
        if (nextOffset >= kSectorSize || nextLength > kSectorSize - nextOffset ||
            !readBlock(nextSector, block) || block.size() < kSectorSize)
            break;
        area.assign(block.begin() + nextOffset, block.begin() + nextOffset + nextLength);
    }
    if (read.hasLink)
        read.linkTarget = linkText;
    return read;
}

} // namespace quillmere::image
