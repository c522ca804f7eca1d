#pragma once
// The UDF bridge and the El Torito boot image attached to the engine's layout, header build and
// producer. An owner (the recorder component, the image command) keeps one TImageExtensions
// per engine state and attaches it before the layout runs.

#include "image/ElToritoCatalog.h"
#include "image/EngineState.h"
#include "image/UdfBridge.h"

#include <string>

namespace quillmere::image {

class TUdfBridgeWriter final : public TUdfBridgeHooks
{
public:
    Status Initialise(TEngineState& state, uint32_t terminatorSector) override;
    Result<uint32_t> PlaceMetadata(TEngineState& state, uint32_t metadataStart) override;
    void SetPartitionBounds(TEngineState& state, uint32_t dataAreaStart,
                            uint32_t lastSector) override;
    void RestartMetadata(TEngineState& state) override;
    Status WriteVolumeStructures(TEngineState& state, THeaderOutput& out) override;
    Result<uint32_t> GenerateMetadata(TEngineState& state, std::span<uint8_t> out) override;
    void BuildClosingAnchor(TEngineState& state, std::span<uint8_t> sector) override;

    const UdfBridge& Bridge() const { return m_bridge; }

private:
    UdfBridge m_bridge;
};

// Boot record and catalog. Both carry absolute sectors (start address + relative sector), as
// El Torito 1.0 2.0 and 2.2 define them, so that an image appended as a later session boots.
class TElToritoWriter final : public TBootImageHooks
{
public:
    Status WriteBootRecord(TEngineState& state, std::span<uint8_t> sector) override;
    Status WriteBootCatalog(TEngineState& state, std::span<uint8_t> sector) override;
};

struct TImageExtensions
{
    TUdfBridgeWriter udf;
    TElToritoWriter boot;
    void Attach(TEngineState& state)
    {
        state.udfHooks = &udf;
        state.bootHooks = &boot;
    }
};

// The boot image setter: an empty path clears it; otherwise the file must open and have one of
// the accepted sizes, else the path is cleared and the reason returned.
Status SetBootImage(TEngineState& state, const std::string& path);

} // namespace quillmere::image
