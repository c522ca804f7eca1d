#include "image/UdfBridge.h"

#include "image/DirectoryRecords.h"
#include "image/UdfNames.h"
#include "image/UdfStrings.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quillmere::image {

namespace {

// Rounds up: 0 bytes take no sector, and one byte more than a sector takes two.
constexpr uint32_t SectorsFor(uint64_t bytes)
{
    return uint32_t((bytes + kUdfSectorSize - 1) / kUdfSectorSize);
}

bool IsUdfDirectory(const TFileEntry& entry)
{
    return entry.IsFolder() && entry.directory;
}

// The name an entry is recorded under: a folder its directory's long name, a file its initial
// name.
std::u16string_view UdfName(const TFileEntry& entry)
{
    if (IsUdfDirectory(entry))
        return entry.directory->longName;
    return entry.initialName.empty() ? std::u16string_view(entry.longName)
                                     : entry.initialName.View();
}

std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

} // namespace

void UdfBridge::Initialise(std::u16string_view volumeId, std::chrono::system_clock::time_point now,
                           uint32_t terminatorSector)
{
    m_recorded = UdfTimestampFromUtc(now);
    m_label = MakeUdfVolumeLabel(volumeId);
    m_terminatorSector = terminatorSector;
    m_directories = 1;
    m_files = 0;
    m_metadataStart = m_metadataSectors = 0;
    m_dataAreaStart = m_lastSector = 0;
    m_directoryRecords.clear();
    m_order.clear();
    m_shortened.clear();
    m_lowestImported = UINT32_MAX;
    RestartMetadata();
}

void UdfBridge::PlaceDirectory(TDirEntry& dir, const TFileEntry* entry, uint32_t parent,
                               uint32_t& cursor)
{
    Directory& record = m_directoryRecords.emplace_back();
    record.entry = entry;
    record.firstChild = uint32_t(m_order.size());
    record.parent = parent;
    record.streamLength = UdfFileIdentifierLength(0);
    bool tooLong = false;
    for (const TFileEntry* child = dir.firstEntry; child; child = child->next) {
        if (IsUdfDirectory(*child)) {
            record.linkCount = uint16_t(std::min<unsigned>(record.linkCount + 1u, 0xFFFF));
            ++m_directories;
        } else {
            ++m_files;
        }
        const std::u16string_view name = UdfName(*child);
        tooLong = tooLong || name.size() > kUdfMaxNameUnits;
        record.streamLength += UdfFileIdentifierLength(1 + 2 * name.size());
    }
    record.firstShortened = record.endShortened = uint32_t(m_shortened.size());
    if (tooLong) {
        // Rare: only here are the names of a directory copied.
        std::vector<std::u16string> names;
        for (const TFileEntry* child = dir.firstEntry; child; child = child->next)
            names.emplace_back(UdfName(*child));
        std::vector<std::u16string> recorded = UdfIdentifiersForDirectory(names);
        for (uint32_t position = 0; position < names.size(); ++position) {
            if (recorded[position] == names[position])
                continue;
            record.streamLength += UdfFileIdentifierLength(1 + 2 * recorded[position].size());
            record.streamLength -= UdfFileIdentifierLength(1 + 2 * names[position].size());
            m_shortened.emplace_back(position, std::move(recorded[position]));
        }
        record.endShortened = uint32_t(m_shortened.size());
    }
    record.fileEntrySector = cursor;
    cursor += 1 + SectorsFor(record.streamLength);

    // The bookkeeping fields of the tree, for whoever inspects it after the layout.
    dir.udfLinkCount = record.linkCount;
    dir.udfIdentifierStreamLength = record.streamLength;
    dir.udfFileEntrySector = record.fileEntrySector;
    dir.udfIdentifierStreamSector = record.fileEntrySector + 1;
    if (dir.folderEntry)
        dir.folderEntry->udfFileEntrySector = record.fileEntrySector;
}

Result<uint32_t> UdfBridge::PlaceMetadata(TDirEntry& root, int32_t localOffsetMinutes,
                                          uint32_t metadataStart)
{
    m_localOffsetMinutes = localOffsetMinutes;
    m_directoryRecords.clear();
    m_order.clear();
    m_shortened.clear();
    m_directories = 1;
    m_files = 0;
    m_lowestImported = UINT32_MAX;
    m_metadataStart = metadataStart;

    // Depth-first: a directory's File Entry, its identifier stream, then its entries in order,
    // a sub-directory in full where it is listed.
    struct Frame
    {
        uint32_t directory;
        TFileEntry* next;
    };
    std::vector<Frame> stack;
    uint32_t cursor = metadataStart;
    PlaceDirectory(root, nullptr, 0, cursor);
    stack.push_back({0, root.firstEntry});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (!frame.next) {
            Directory& record = m_directoryRecords[frame.directory];
            record.endSector = cursor;
            record.nextSibling = uint32_t(m_directoryRecords.size());
            record.endChildren = uint32_t(m_order.size());
            stack.pop_back();
            continue;
        }
        TFileEntry& child = *frame.next;
        frame.next = child.next;
        m_order.push_back(&child);
        if (IsUdfDirectory(child)) {
            const uint32_t index = uint32_t(m_directoryRecords.size());
            PlaceDirectory(*child.directory, &child, frame.directory, cursor);
            stack.push_back({index, child.directory->firstEntry});
            continue;
        }
        const uint64_t extents = (child.size + kUdfMaxExtentLength - 1) / kUdfMaxExtentLength;
        if (extents > kUdfMaxShortAds)
            return MakeError(ErrorKind::InvalidInput, "File \"" + Narrow(UdfName(child)) +
                                                          "\" is too large for the UDF bridge (" +
                                                          std::to_string(child.size) + " bytes)");
        child.udfFileEntrySector = cursor++;
        if (child.imported && child.size > 0)
            m_lowestImported = std::min(m_lowestImported, child.dataAddress);
    }
    m_metadataSectors = cursor - metadataStart;
    SetBase(m_base);
    RestartMetadata();
    return m_metadataSectors;
}

// Both sectors count from the start of the image; the base is added where they are used. File
// Entries of new files depend on the data area start, so this must come before GenerateMetadata.
void UdfBridge::SetPartitionBounds(uint32_t dataAreaStart, uint32_t lastSector)
{
    m_dataAreaStart = dataAreaStart;
    m_lastSector = lastSector;
}

void UdfBridge::SetBase(uint32_t base)
{
    m_base = base;
    // Files of an earlier session lie before this image: the partition then begins at the
    // first of them so that short allocation descriptors (unsigned block numbers) reach them.
    m_partitionStart = std::min(base + kFileSetSector, m_lowestImported);
}

// Ends just before the image's last sector, which is where the closing anchor goes. Base 10000,
// last sector 3000 and a partition start of 500 give 12500 blocks.
uint32_t UdfBridge::PartitionLength() const
{
    return m_base + m_lastSector - m_partitionStart;
}

Status UdfBridge::WriteVolumeStructures(std::span<uint8_t> out) const
{
    const uint32_t first = m_terminatorSector + 1;
    if (first + 3 > kMainSequenceSector)
        return MakeError(ErrorKind::Internal,
                         "UDF volume recognition does not fit before sector 32");
    if (out.size() != size_t(VolumeStructureSectors()) * kUdfSectorSize)
        return MakeError(ErrorKind::Internal, "UDF volume structures need " +
                                                  std::to_string(VolumeStructureSectors()) +
                                                  " sectors");
    std::fill(out.begin(), out.end(), uint8_t{0});
    auto sector = [&](uint32_t number) {
        return out.subspan((number - first) * kUdfSectorSize, kUdfSectorSize);
    };

    bool ok = EncodeVolumeStructureDescriptor("BEA01", sector(first)) &&
              EncodeVolumeStructureDescriptor("NSR02", sector(first + 1)) &&
              EncodeVolumeStructureDescriptor("TEA01", sector(first + 2));

    const uint32_t partitionLength = PartitionLength();
    for (uint32_t start : {kMainSequenceSector, kReserveSequenceSector}) {
        UdfPrimaryVolume primary;
        primary.location = m_base + start;
        primary.label = m_label;
        primary.recorded = m_recorded;
        UdfLogicalVolume logical;
        logical.location = m_base + start + 1;
        logical.label = m_label;
        logical.fileSetBlock = Block(kFileSetSector);
        logical.integrity = {4 * kUdfSectorSize, m_base + kIntegritySector};
        UdfPartition partition;
        partition.location = m_base + start + 2;
        partition.startingLocation = m_partitionStart;
        partition.length = partitionLength;
        UdfUnallocatedSpace unallocated;
        unallocated.location = m_base + start + 3;
        UdfImplementationUse implementation;
        implementation.location = m_base + start + 4;
        implementation.label = m_label;
        UdfTerminating terminating;
        terminating.location = m_base + start + 5;
        ok = ok && Encode(primary, sector(start)) && Encode(logical, sector(start + 1)) &&
             Encode(partition, sector(start + 2)) && Encode(unallocated, sector(start + 3)) &&
             Encode(implementation, sector(start + 4)) && Encode(terminating, sector(start + 5));
    }

    UdfLogicalVolumeIntegrity integrity;
    integrity.location = m_base + kIntegritySector;
    integrity.recorded = m_recorded;
    integrity.nextUniqueId = uint64_t(m_directories) + m_files + 16;
    integrity.partitionLength = partitionLength;
    integrity.files = m_files;
    integrity.directories = m_directories;
    ok = ok && Encode(integrity, sector(kIntegritySector)) &&
         Encode(UdfTerminating{m_base + kIntegritySector + 1}, sector(kIntegritySector + 1));

    UdfAnchor anchor;
    anchor.location = m_base + kAnchorSector;
    anchor.mainSequence = {16 * kUdfSectorSize, m_base + kMainSequenceSector};
    anchor.reserveSequence = {16 * kUdfSectorSize, m_base + kReserveSequenceSector};
    ok = ok && Encode(anchor, sector(kAnchorSector));

    UdfFileSet fileSet;
    fileSet.location = Block(kFileSetSector);
    fileSet.recorded = m_recorded;
    fileSet.label = m_label;
    fileSet.rootBlock =
        m_directoryRecords.empty() ? 0 : Block(m_directoryRecords[0].fileEntrySector);
    ok = ok && Encode(fileSet, sector(kFileSetSector)) &&
         Encode(UdfTerminating{Block(kFileSetSector + 1)}, sector(kFileSetSector + 1));
    if (!ok)
        return MakeError(ErrorKind::Internal, "UDF volume structure did not fit its sector");
    return {};
}

bool UdfBridge::EncodeClosingAnchor(std::span<uint8_t> sector) const
{
    return EncodeAnchorAt(m_base + m_lastSector, sector);
}

// The descriptor must record the sector it is written to, so an anchor cannot be copied from one
// place to another; each needs its own call. All of them refer to the same two sequences.
bool UdfBridge::EncodeAnchorAt(uint32_t discSector, std::span<uint8_t> sector) const
{
    UdfAnchor anchor;
    anchor.location = discSector;
    anchor.mainSequence = {16 * kUdfSectorSize, m_base + kMainSequenceSector};
    anchor.reserveSequence = {16 * kUdfSectorSize, m_base + kReserveSequenceSector};
    return Encode(anchor, sector);
}

void UdfBridge::RestartMetadata()
{
    m_nextEntry = 0;
    m_nextDirectory = 0;
    m_cursor = m_metadataStart;
    m_nextUniqueId = 16;
    m_started = false;
    m_finished = m_directoryRecords.empty();
    m_stream.clear();
    m_streamOffset = 0;
    m_streamSectorsLeft = 0;
    m_streamCursor = {};
}

void UdfBridge::SetTimes(const TFileEntry* source)
{
    UdfFileEntry& entry = m_entry;
    if (!source) {
        entry.access = entry.modification = entry.attribute = m_recorded;
        return;
    }
    using namespace std::chrono;
    auto at = [](int64_t utc, uint32_t nanoseconds) {
        return system_clock::time_point(duration_cast<system_clock::duration>(
            seconds(utc) + std::chrono::nanoseconds(nanoseconds)));
    };
    const TPosixAttributes& posix = source->posix;
    if (posix.known) {
        entry.modification =
            UdfTimestampFromUtc(at(posix.modificationTime, posix.modificationNanoseconds));
        entry.access = UdfTimestampFromUtc(at(posix.accessTime, posix.accessNanoseconds));
        entry.attribute = UdfTimestampFromUtc(at(posix.changeTime, posix.changeNanoseconds));
    } else {
        // The entry holds the clock time of the zone the session is recorded in.
        const int64_t utc =
            SecondsOf(source->modificationTime) - int64_t(m_localOffsetMinutes) * 60;
        entry.modification = entry.access = entry.attribute = UdfTimestampFromUtc(at(utc, 0));
    }
}

Status UdfBridge::EnterDirectory(uint32_t index, std::span<uint8_t> sector)
{
    const Directory& record = m_directoryRecords[index];
    if (record.fileEntrySector != m_cursor)
        return MakeError(ErrorKind::Internal, "the UDF metadata differs from its layout");
    UdfFileEntry& entry = m_entry;
    entry.location = Block(m_cursor);
    entry.directory = true;
    entry.uniqueId = index == 0 ? 0 : m_nextUniqueId++;
    SetTimes(record.entry);
    entry.linkCount = record.linkCount;
    entry.informationLength = record.streamLength;
    SplitIntoShortAds(record.streamLength, Block(m_cursor + 1), entry.extents);
    if (!Encode(entry, sector))
        return MakeError(ErrorKind::Internal, "UDF File Entry did not fit its sector");
    StreamCursor& c = m_streamCursor;
    c = {};
    c.directory = index;
    c.streamSector = m_cursor + 1;
    c.at = record.firstChild;
    c.fileSector = c.streamSector + SectorsFor(record.streamLength);
    c.nextDirectory = index + 1;
    c.shortened = record.firstShortened;
    c.done = false;
    m_stream.clear();
    m_streamOffset = 0;
    m_streamSectorsLeft = SectorsFor(record.streamLength);
    m_cursor += 1 + m_streamSectorsLeft;
    m_nextDirectory = index + 1;
    return {};
}

Status UdfBridge::EncodeFileEntryOf(const TFileEntry& file, std::span<uint8_t> sector)
{
    UdfFileEntry& entry = m_entry;
    entry.extents.clear();
    entry.location = Block(m_cursor++);
    entry.directory = false;
    entry.uniqueId = m_nextUniqueId++;
    SetTimes(&file);
    entry.linkCount = 1;
    entry.informationLength = file.size;
    if (file.size > 0) {
        const uint32_t first = file.imported ? file.dataAddress - m_partitionStart
                                             : Block(m_dataAreaStart + file.dataAddress);
        SplitIntoShortAds(file.size, first, entry.extents);
    }
    if (!Encode(entry, sector))
        return MakeError(ErrorKind::Internal, "UDF File Entry did not fit its sector");
    return {};
}

Status UdfBridge::ContinueStream()
{
    // Pieces of about this size; an identifier takes at most kLargestIdentifier bytes.
    constexpr size_t kPiece = 64 * 1024, kLargestIdentifier = 512;
    StreamCursor& c = m_streamCursor;
    const Directory& record = m_directoryRecords[c.directory];
    m_stream.erase(m_stream.begin(), m_stream.begin() + ptrdiff_t(m_streamOffset));
    m_streamOffset = 0;
    size_t used = m_stream.size();
    m_stream.resize(kPiece + kLargestIdentifier);
    const Status overflow = MakeError(ErrorKind::Internal, "UDF directory stream overflow");
    auto put = [&](uint8_t characteristics, std::span<const uint8_t> identifier, uint32_t target) {
        UdfFileIdentifier fid;
        fid.location = Block(c.streamSector + uint32_t(c.encoded / kUdfSectorSize));
        fid.characteristics = characteristics;
        fid.identifier = identifier;
        fid.icbBlock = Block(target);
        const size_t written = Encode(fid, std::span(m_stream).subspan(used));
        used += written;
        c.encoded += written;
        return written != 0 && c.encoded <= record.streamLength;
    };
    if (!c.parentDone) {
        c.parentDone = true;
        if (!put(kUdfCharacteristicDirectory | kUdfCharacteristicParent, {},
                 m_directoryRecords[record.parent].fileEntrySector))
            return overflow;
    }
    // The File Entries of the entries follow the stream in their order, a sub-directory's with
    // everything below it.
    while (c.at < record.endChildren && used < kPiece) {
        PrefetchAhead(c.at);
        const TFileEntry& child = *m_order[c.at];
        std::u16string_view name = UdfName(child);
        if (c.shortened < record.endShortened && m_shortened[c.shortened].first == c.position)
            name = m_shortened[c.shortened++].second;
        FileIdentifierBytes(name, m_identifier);
        uint32_t target = c.fileSector++;
        uint8_t characteristics = 0;
        ++c.at;
        if (c.nextDirectory < m_directoryRecords.size() &&
            m_directoryRecords[c.nextDirectory].entry == &child) {
            const Directory& sub = m_directoryRecords[c.nextDirectory];
            target = sub.fileEntrySector;
            c.fileSector = sub.endSector;
            c.at = sub.endChildren;
            c.nextDirectory = sub.nextSibling;
            characteristics = kUdfCharacteristicDirectory;
        }
        ++c.position;
        if (!put(characteristics, m_identifier, target))
            return overflow;
    }
    if (c.at >= record.endChildren && !c.done) {
        c.done = true;
        if (c.encoded != record.streamLength)
            return MakeError(ErrorKind::Internal,
                             "UDF directory stream length differs from its layout");
        // The last sector is padded with zeros.
        const size_t padded = (used + kUdfSectorSize - 1) / kUdfSectorSize * kUdfSectorSize;
        std::fill(m_stream.begin() + ptrdiff_t(used), m_stream.begin() + ptrdiff_t(padded), 0);
        used = padded;
    }
    m_stream.resize(used);
    return {};
}

void UdfBridge::PrefetchAhead(size_t position) const
{
    // The entries lie where the tree put them, seldom in this order: their fields are asked for
    // a few entries ahead, and the name of a nearer one, so that the walk does not wait on
    // memory at every step.
    constexpr size_t kEntriesAhead = 16, kNamesAhead = 8;
    if (position + kEntriesAhead < m_order.size()) {
        const TFileEntry* entry = m_order[position + kEntriesAhead];
        __builtin_prefetch(&entry->longName);
        __builtin_prefetch(&entry->size);
        __builtin_prefetch(&entry->posix);
        __builtin_prefetch(&entry->posix.known);
    }
    if (position + kNamesAhead < m_order.size())
        __builtin_prefetch(m_order[position + kNamesAhead]->longName.data());
}

Result<uint32_t> UdfBridge::GenerateMetadata(std::span<uint8_t> out)
{
    const size_t sectors = out.size() / kUdfSectorSize;
    uint32_t written = 0;
    while (written < sectors) {
        std::span<uint8_t> sector = out.subspan(size_t(written) * kUdfSectorSize, kUdfSectorSize);
        if (m_streamSectorsLeft > 0) {
            if (m_stream.size() - m_streamOffset < kUdfSectorSize)
                if (Status status = ContinueStream(); !status)
                    return status.GetError();
            if (m_stream.size() - m_streamOffset < kUdfSectorSize)
                return MakeError(ErrorKind::Internal,
                                 "UDF directory stream length differs from its layout");
            std::memcpy(sector.data(), m_stream.data() + m_streamOffset, kUdfSectorSize);
            m_streamOffset += kUdfSectorSize;
            --m_streamSectorsLeft;
            ++written;
            continue;
        }
        if (m_finished)
            break;
        if (!m_started) {
            m_started = true;
            if (Status status = EnterDirectory(0, sector); !status)
                return status.GetError();
        } else {
            PrefetchAhead(m_nextEntry);
            const TFileEntry& entry = *m_order[m_nextEntry++];
            if (m_nextDirectory < m_directoryRecords.size() &&
                m_directoryRecords[m_nextDirectory].entry == &entry) {
                if (Status status = EnterDirectory(m_nextDirectory, sector); !status)
                    return status.GetError();
            } else if (Status status = EncodeFileEntryOf(entry, sector); !status) {
                return status.GetError();
            }
        }
        ++written;
        if (m_nextEntry == m_order.size()) {
            m_finished = true;
            if (m_cursor != m_metadataStart + m_metadataSectors ||
                m_nextDirectory != m_directoryRecords.size())
                return MakeError(ErrorKind::Internal, "the UDF metadata differs from its layout");
        }
    }
    return written;
}

} // namespace quillmere::image
