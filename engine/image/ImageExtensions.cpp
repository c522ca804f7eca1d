#include "image/ImageExtensions.h"

#include "image/DirectoryRecords.h"

#include <chrono>

namespace quillmere::image {

namespace {

// The times of an entry's File Entry: its source's when they are known, else its clock time as
// the ISO 9660 records carry it.
void RecordTimes(const TEngineState& state, const TFileEntry& entry, UdfNode& node)
{
    using namespace std::chrono;
    auto at = [](int64_t utc, uint32_t nanoseconds) {
        return system_clock::time_point(duration_cast<system_clock::duration>(
            seconds(utc) + std::chrono::nanoseconds(nanoseconds)));
    };
    const TPosixAttributes& posix = entry.posix;
    if (posix.known) {
        node.modification =
            UdfTimestampFromUtc(at(posix.modificationTime, posix.modificationNanoseconds));
        node.access = UdfTimestampFromUtc(at(posix.accessTime, posix.accessNanoseconds));
        node.attribute = UdfTimestampFromUtc(at(posix.changeTime, posix.changeNanoseconds));
    } else {
        // The entry holds the clock time of the zone the session is recorded in.
        const int64_t utc =
            SecondsOf(entry.modificationTime) - int64_t(state.localOffsetMinutes) * 60;
        node.modification = node.access = node.attribute = UdfTimestampFromUtc(at(utc, 0));
    }
    node.ownTimes = true;
}

// The compilation tree as the bridge records it: directories name their entries in the order
// the layout sorted them; a folder carries its directory's long name, a file its initial name,
// both viewed in the tree, which outlives the job that reads them.
std::vector<UdfNode> CollectNodes(const TEngineState& state, std::vector<const void*>& origins)
{
    std::vector<UdfNode> nodes;
    nodes.reserve(state.fileTable.size() + 1);
    nodes.emplace_back().directory = true;
    origins.reserve(state.fileTable.size() + 1);
    origins.assign(1, state.root);
    std::vector<std::pair<uint32_t, const TDirEntry*>> pending = {{0, state.root}};
    for (size_t at = 0; at < pending.size(); ++at) {
        const auto [index, dir] = pending[at];
        for (const TFileEntry* entry = dir->firstEntry; entry; entry = entry->next) {
            UdfNode node;
            RecordTimes(state, *entry, node);
            const uint32_t child = uint32_t(nodes.size());
            if (entry->IsFolder() && entry->directory) {
                node.directory = true;
                node.treeName = entry->directory->longName;
                pending.push_back({child, entry->directory});
                origins.push_back(entry->directory);
            } else {
                node.treeName =
                    entry->initialName.empty() ? entry->longName : entry->initialName.Text();
                node.size = entry->size;
                node.imported = entry->imported;
                node.dataSector = entry->dataAddress;
                origins.push_back(entry);
            }
            nodes[index].children.push_back(child);
            nodes.push_back(std::move(node));
        }
    }
    return nodes;
}

} // namespace

Status TUdfBridgeWriter::Initialise(TEngineState& state, uint32_t terminatorSector)
{
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(state.layoutTime));
    m_bridge.Initialise(state.volumeIdWide, now, terminatorSector);
    if (terminatorSector + 3 >= UdfBridge::kMainSequenceSector)
        return MakeError(ErrorKind::Internal,
                         "UDF volume recognition does not fit before sector 32");
    return {};
}

Result<uint32_t> TUdfBridgeWriter::PlaceMetadata(TEngineState& state, uint32_t metadataStart)
{
    if (!state.root)
        return MakeError(ErrorKind::Internal, "the compilation has no root");
    std::vector<const void*> origins;
    std::vector<UdfNode> nodes = CollectNodes(state, origins);
    std::vector<bool> isDirectory(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        isDirectory[i] = nodes[i].directory;
    Result<uint32_t> sectors = m_bridge.PlaceMetadata(std::move(nodes), metadataStart);
    if (!sectors)
        return sectors;
    // The bookkeeping fields of the tree, for whoever inspects it after the layout.
    for (uint32_t i = 0; i < origins.size(); ++i) {
        if (isDirectory[i]) {
            auto* dir = const_cast<TDirEntry*>(static_cast<const TDirEntry*>(origins[i]));
            dir->udfLinkCount = m_bridge.LinkCount(i);
            dir->udfIdentifierStreamLength = m_bridge.StreamLength(i);
            dir->udfFileEntrySector = m_bridge.FileEntrySector(i);
            dir->udfIdentifierStreamSector = m_bridge.StreamSector(i);
            if (dir->folderEntry)
                dir->folderEntry->udfFileEntrySector = m_bridge.FileEntrySector(i);
        } else {
            auto* entry = const_cast<TFileEntry*>(static_cast<const TFileEntry*>(origins[i]));
            entry->udfFileEntrySector = m_bridge.FileEntrySector(i);
        }
    }
    return sectors;
}

void TUdfBridgeWriter::SetPartitionBounds(TEngineState&, uint32_t dataAreaStart,
                                          uint32_t lastSector)
{
    m_bridge.SetPartitionBounds(dataAreaStart, lastSector);
}

Status TUdfBridgeWriter::WriteVolumeStructures(TEngineState& state, THeaderOutput& out)
{
    // The header is built once the start address is known; the metadata stream of this job
    // starts over with it.
    m_bridge.SetBase(state.startAddress);
    m_bridge.RestartMetadata();
    std::span<uint8_t> sectors =
        out.Append(size_t(m_bridge.VolumeStructureSectors()) * kSectorSize);
    if (sectors.empty())
        return MakeError(ErrorKind::Internal,
                         "no room in the header for the UDF volume structures");
    return m_bridge.WriteVolumeStructures(sectors);
}

Result<uint32_t> TUdfBridgeWriter::GenerateMetadata(TEngineState&, std::span<uint8_t> out)
{
    return m_bridge.GenerateMetadata(out);
}

void TUdfBridgeWriter::BuildClosingAnchor(TEngineState&, std::span<uint8_t> sector)
{
    m_bridge.EncodeClosingAnchor(sector);
}

Status TElToritoWriter::WriteBootRecord(TEngineState& state, std::span<uint8_t> sector)
{
    if (!EncodeBootRecord(state.startAddress + state.bootCatalogSector, sector))
        return MakeError(ErrorKind::Internal, "no room for the El Torito boot record");
    return {};
}

Status TElToritoWriter::WriteBootCatalog(TEngineState& state, std::span<uint8_t> sector)
{
    const std::optional<BootEmulation> emulation = BootEmulationForSize(state.bootImageSize);
    if (!emulation)
        return MakeError(ErrorKind::InvalidInput,
                         "boot image \"" + state.bootImagePath + "\" has an unsupported size");
    if (!Encode(BootCatalog{*emulation, state.startAddress + state.bootImageSector}, sector))
        return MakeError(ErrorKind::Internal, "no room for the El Torito boot catalog");
    return {};
}

Status SetBootImage(TEngineState& state, const std::string& path)
{
    state.bootImagePath.clear();
    state.bootImageSize = 0;
    if (path.empty())
        return {};
    Result<BootImageInfo> info = CheckBootImage(path);
    if (!info)
        return info.GetError();
    state.bootImagePath = info->path;
    state.bootImageSize = uint32_t(info->size);
    state.prepared = false;
    return {};
}

} // namespace quillmere::image
