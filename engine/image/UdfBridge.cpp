#include "image/UdfBridge.h"

#include "image/UdfNames.h"
#include "image/UdfStrings.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quillmere::image {

namespace {

constexpr uint32_t SectorsFor(uint64_t bytes)
{
    return uint32_t((bytes + kUdfSectorSize - 1) / kUdfSectorSize);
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
    m_nodes.clear();
    m_layout.clear();
    m_items.clear();
    RestartMetadata();
}

Result<uint32_t> UdfBridge::PlaceMetadata(std::vector<UdfNode> nodes, uint32_t metadataStart)
{
    if (nodes.empty() || !nodes[0].directory)
        return MakeError(ErrorKind::Internal, "UDF tree has no root directory");
    m_nodes = std::move(nodes);
    m_layout.assign(m_nodes.size(), NodeLayout{});
    m_items.clear();
    m_directories = 1;
    m_files = 0;
    m_metadataStart = metadataStart;

    // Every node is reached once, from one directory.
    std::vector<bool> reached(m_nodes.size(), false);
    reached[0] = true;
    for (uint32_t index = 0; index < m_nodes.size(); ++index) {
        UdfNode& node = m_nodes[index];
        if (!node.directory)
            continue;
        bool tooLong = false;
        for (uint32_t child : node.children) {
            if (child >= m_nodes.size() || reached[child])
                return MakeError(ErrorKind::Internal, "UDF tree lists an entry twice");
            reached[child] = true;
            m_layout[child].parent = index;
            tooLong = tooLong || m_nodes[child].Name().size() > kUdfMaxNameUnits;
        }
        if (!tooLong)
            continue; // the usual case: no copy of the names is needed
        std::vector<std::u16string> names;
        names.reserve(node.children.size());
        for (uint32_t child : node.children)
            names.emplace_back(m_nodes[child].Name());
        names = UdfIdentifiersForDirectory(names);
        for (size_t i = 0; i < names.size(); ++i)
            m_nodes[node.children[i]].name = std::move(names[i]);
    }

    // Depth-first: a directory's File Entry, its identifier stream, then its entries in order,
    // a sub-directory in full where it is listed.
    uint32_t cursor = metadataStart;
    uint64_t nextUniqueId = 16;
    auto takeFileEntry = [&](uint32_t node) {
        m_layout[node].fileEntrySector = cursor++;
        m_layout[node].uniqueId = node == 0 ? 0 : nextUniqueId++;
        m_items.push_back({node, ItemKind::FileEntry});
    };
    auto enter = [&](uint32_t dir) {
        NodeLayout& layout = m_layout[dir];
        layout.linkCount = 1;
        layout.streamLength = UdfFileIdentifierLength(0);
        for (uint32_t child : m_nodes[dir].children) {
            if (m_nodes[child].directory) {
                layout.linkCount = uint16_t(std::min<unsigned>(layout.linkCount + 1u, 0xFFFF));
                ++m_directories;
            } else {
                ++m_files;
            }
            layout.streamLength += UdfFileIdentifierLength(1 + 2 * m_nodes[child].Name().size());
        }
        takeFileEntry(dir);
        layout.streamSector = cursor;
        cursor += SectorsFor(layout.streamLength);
        m_items.push_back({dir, ItemKind::Stream});
    };

    struct Frame
    {
        uint32_t dir;
        size_t next;
    };
    std::vector<Frame> stack;
    enter(0);
    stack.push_back({0, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::vector<uint32_t>& children = m_nodes[frame.dir].children;
        if (frame.next == children.size()) {
            stack.pop_back();
            continue;
        }
        const uint32_t child = children[frame.next++];
        const UdfNode& node = m_nodes[child];
        if (node.directory) {
            enter(child);
            stack.push_back({child, 0});
            continue;
        }
        const uint64_t extents = (node.size + kUdfMaxExtentLength - 1) / kUdfMaxExtentLength;
        if (extents > kUdfMaxShortAds)
            return MakeError(ErrorKind::InvalidInput, "File \"" + Narrow(node.Name()) +
                                                          "\" is too large for the UDF bridge (" +
                                                          std::to_string(node.size) + " bytes)");
        takeFileEntry(child);
    }
    m_metadataSectors = cursor - metadataStart;
    SetBase(m_base);
    RestartMetadata();
    return m_metadataSectors;
}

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
    m_partitionStart = base + kFileSetSector;
    for (const UdfNode& node : m_nodes)
        if (!node.directory && node.imported && node.size > 0)
            m_partitionStart = std::min(m_partitionStart, node.dataSector);
}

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
    fileSet.rootBlock = m_layout.empty() ? 0 : Block(m_layout[0].fileEntrySector);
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
    m_nextItem = 0;
    m_stream.clear();
    m_streamOffset = 0;
}

Status UdfBridge::EncodeFileEntryOf(uint32_t index, std::span<uint8_t> sector)
{
    const UdfNode& node = m_nodes[index];
    const NodeLayout& layout = m_layout[index];
    UdfFileEntry& entry = m_entry;
    entry.extents.clear();
    entry.location = Block(layout.fileEntrySector);
    entry.directory = node.directory;
    entry.uniqueId = layout.uniqueId;
    entry.access = node.ownTimes ? node.access : m_recorded;
    entry.modification = node.ownTimes ? node.modification : m_recorded;
    entry.attribute = node.ownTimes ? node.attribute : m_recorded;
    if (node.directory) {
        entry.linkCount = layout.linkCount;
        entry.informationLength = layout.streamLength;
        SplitIntoShortAds(layout.streamLength, Block(layout.streamSector), entry.extents);
    } else {
        entry.linkCount = 1;
        entry.informationLength = node.size;
        if (node.size > 0) {
            const uint32_t first = node.imported ? node.dataSector - m_partitionStart
                                                 : Block(m_dataAreaStart + node.dataSector);
            SplitIntoShortAds(node.size, first, entry.extents);
        }
    }
    if (!Encode(entry, sector))
        return MakeError(ErrorKind::Internal, "UDF File Entry did not fit its sector");
    return {};
}

Status UdfBridge::EncodeStreamOf(uint32_t index, std::vector<uint8_t>& stream) const
{
    const NodeLayout& layout = m_layout[index];
    stream.assign(size_t(SectorsFor(layout.streamLength)) * kUdfSectorSize, 0);
    size_t offset = 0;
    auto put = [&](uint8_t characteristics, std::span<const uint8_t> identifier, uint32_t target) {
        UdfFileIdentifier fid;
        fid.location = Block(layout.streamSector + uint32_t(offset / kUdfSectorSize));
        fid.characteristics = characteristics;
        fid.identifier = identifier;
        fid.icbBlock = Block(m_layout[target].fileEntrySector);
        const size_t written = Encode(fid, std::span(stream).subspan(offset));
        offset += written;
        return written != 0;
    };
    if (!put(kUdfCharacteristicDirectory | kUdfCharacteristicParent, {}, layout.parent))
        return MakeError(ErrorKind::Internal, "UDF directory stream overflow");
    std::vector<uint8_t> identifier;
    for (uint32_t child : m_nodes[index].children) {
        FileIdentifierBytes(m_nodes[child].Name(), identifier);
        const uint8_t characteristics = m_nodes[child].directory ? kUdfCharacteristicDirectory : 0;
        if (!put(characteristics, identifier, child))
            return MakeError(ErrorKind::Internal, "UDF directory stream overflow");
    }
    if (offset != layout.streamLength)
        return MakeError(ErrorKind::Internal,
                         "UDF directory stream length differs from its layout");
    return {};
}

Result<uint32_t> UdfBridge::GenerateMetadata(std::span<uint8_t> out)
{
    const size_t sectors = out.size() / kUdfSectorSize;
    uint32_t written = 0;
    while (written < sectors && m_nextItem < m_items.size()) {
        std::span<uint8_t> sector = out.subspan(size_t(written) * kUdfSectorSize, kUdfSectorSize);
        const Item& item = m_items[m_nextItem];
        if (item.kind == ItemKind::FileEntry) {
            if (Status status = EncodeFileEntryOf(item.node, sector); !status)
                return status.GetError();
            ++m_nextItem;
        } else {
            if (m_stream.empty()) {
                if (Status status = EncodeStreamOf(item.node, m_stream); !status)
                    return status.GetError();
                m_streamOffset = 0;
            }
            std::memcpy(sector.data(), m_stream.data() + m_streamOffset, kUdfSectorSize);
            m_streamOffset += kUdfSectorSize;
            if (m_streamOffset == m_stream.size()) {
                m_stream.clear();
                ++m_nextItem;
            }
        }
        ++written;
    }
    return written;
}

} // namespace quillmere::image
