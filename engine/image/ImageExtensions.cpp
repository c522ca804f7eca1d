#include "image/ImageExtensions.h"

#include <chrono>

namespace quillmere::image {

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
    // The tree is read where it is kept: it outlives the job that generates the metadata and
    // does not change while the image is prepared.
    return m_bridge.PlaceMetadata(*state.root, state.localOffsetMinutes, metadataStart);
}

void TUdfBridgeWriter::SetPartitionBounds(TEngineState&, uint32_t dataAreaStart,
                                          uint32_t lastSector)
{
    m_bridge.SetPartitionBounds(dataAreaStart, lastSector);
}

void TUdfBridgeWriter::RestartMetadata(TEngineState& state)
{
    // Every location the bridge writes is absolute: the job's start address is known now.
    m_bridge.SetBase(state.startAddress);
    m_bridge.RestartMetadata();
}

Status TUdfBridgeWriter::WriteVolumeStructures(TEngineState&, THeaderOutput& out)
{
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
    // Added here because the layout counts from the image start: catalog sector 300 in a session
    // starting at 12000 is recorded as 12300, while an image file, starting at 0, records 300.
    if (!EncodeBootRecord(state.startAddress + state.bootCatalogSector, sector))
        return MakeError(ErrorKind::Internal, "no room for the El Torito boot record");
    return {};
}

Status TElToritoWriter::WriteBootCatalog(TEngineState& state, std::span<uint8_t> sector)
{
    // The emulation is worked out again from the stored size, so bootImageSize is the only thing
    // SetBootImage has to keep for it.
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
    // Cleared before the check, so a refused file leaves no boot image set rather than the
    // previous one.
    state.bootImagePath.clear();
    state.bootImageSize = 0;
    if (path.empty())
        return {};
    Result<BootImageInfo> info = CheckBootImage(path);
    if (!info)
        return info.GetError();
    state.bootImagePath = info->path;
    state.bootImageSize = uint32_t(info->size);
    // The last layout does not account for the new image. StartImageFileJob refuses to run while
    // this is false.
    state.prepared = false;
    return {};
}

} // namespace quillmere::image
