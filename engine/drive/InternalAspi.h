#pragma once
// The built-in ASPI emulation ("FWASPI32"): the two ASPI entry points on top of the
// pass-through, for the audio recorder, which always talks ASPI. Drives found on the
// pass-through get ASPI addresses (their SCSI address, or a made-up one on an adapter of
// their own when the system cannot tell it).

#include "drive/AspiInterface.h"
#include "drive/PassThrough.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace quillmere::drive {

// Device-type query block (SRB_Cmd 1), ASPI layout.
struct SRB_GDEVBlock
{
    uint8_t SRB_Cmd;
    uint8_t SRB_Status;
    uint8_t SRB_HaId;
    uint8_t SRB_Flags;
    uint32_t SRB_Hdr_Rsvd;
    uint8_t SRB_Target;
    uint8_t SRB_Lun;
    uint8_t SRB_DeviceType;
    uint8_t SRB_Rsvd1;
};
static_assert(sizeof(SRB_GDEVBlock) == 12);

constexpr uint32_t kEmulationTimeoutSeconds = 120;
constexpr char kEmulationManagerId[] = "QUILLMERE SG_IO "; // 16 characters
constexpr uint8_t kUnknownLetter = 127;

class InternalAspi
{
public:
    explicit InternalAspi(std::shared_ptr<PassThroughPlatform> platform);
    ~InternalAspi();
    InternalAspi(const InternalAspi&) = delete;
    InternalAspi& operator=(const InternalAspi&) = delete;

    // Probes the drives; returns how many were found, or 0 when already started.
    int Start();
    void Stop();
    bool Started() const { return m_started; }
    int DriveCount() const { return m_rowCount; }

    uint32_t GetASPI32SupportInfo() const;
    uint32_t SendASPI32Command(void* block);
    // The device name at an ASPI address, "" when none is there.
    std::string LetterAt(uint8_t adapter, uint8_t target, uint8_t lun) const;

    // The audio recorder's process-wide close-after-command flag.
    void SetCloseAfterCommand(bool close) { m_closeAfterCommand = close; }

    // Entry points bound to this object (which must outlive them).
    AspiInterface Interface();

private:
    struct Row
    {
        uint8_t adapter = 0;
        uint8_t target = 0;
        uint8_t lun = 0;
        std::string letter;
        int handle = -1;
        std::array<uint8_t, 40> inquiry{};
        bool present = false;
    };

    Row* Find(uint8_t adapter, uint8_t target, uint8_t lun);
    const Row* Find(uint8_t adapter, uint8_t target, uint8_t lun) const;
    uint8_t Execute(void* block);
    void ComputeAdapterCount();

    std::shared_ptr<PassThroughPlatform> m_platform;
    std::array<Row, 26> m_rows;
    int m_rowCount = 0;
    uint8_t m_adapterCount = 0;
    bool m_started = false;
    bool m_closeAfterCommand = false;
};

} // namespace quillmere::drive
