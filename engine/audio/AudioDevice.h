#pragma once
// The audio recorder's own device component: it talks ASPI only (the built-in emulation or an
// ASPI-style library), lists every device of the adapters, selects one by its list line, reads
// capabilities and the medium, and sends each command with its own time-out. Command blocks
// come from the drive layer.

#include "drive/AspiInterface.h"
#include "drive/Cdb.h"
#include "drive/CommandNames.h"
#include "drive/RequestBlock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillmere::audio {

// Status returned without sending when no layer or no device is there.
constexpr uint8_t kStatusNoDevice = 0xE2;
constexpr uint8_t kNoAddress = 254;
constexpr uint8_t kNoDeviceType = 127;

// Capabilities bits (mode page 2Ah and GET CONFIGURATION features).
namespace capability {
constexpr uint32_t kReadCdR = 0x00000001;
constexpr uint32_t kReadCdRw = 0x00000002;
constexpr uint32_t kReadMode2Form2 = 0x00000004;
constexpr uint32_t kReadDvdRom = 0x00000008;
constexpr uint32_t kReadDvdR = 0x00000030;
constexpr uint32_t kReadDvdRam = 0x00000040;
constexpr uint32_t kWriteCdR = 0x00000400;
constexpr uint32_t kWriteCdRw = 0x00000800;
constexpr uint32_t kTestWrite = 0x00001000;
constexpr uint32_t kWriteDvdR = 0x00006000;
constexpr uint32_t kWriteDvdRam = 0x00008000;
constexpr uint32_t kUnderrunFree = 0x00100000;
} // namespace capability

// Medium numbers of GetDiscType.
enum TDiscType : uint8_t
{
    dtUnknown = 0,
    dtCdRom = 1,
    dtCdR = 2,
    dtCdRw = 3,
    dtDvdRam = 6,
};

const char* DiscTypeName(uint8_t discType);

struct DriveQuirks
{
    bool assumeUnderrunProtection = false;
    bool linkSizeValid = false;
    bool slowReady = false;       // 1.5-second pauses while waiting; session closed immediately
    bool slowReadyModule = false; // the module-wide slow-ready flag
    bool noImmediateClose = false;
};

// Quirks from the trimmed product and vendor of an INQUIRY answer (raw product untrimmed).
DriveQuirks QuirksFor(const std::string& rawVendor, const std::string& rawProduct);

class TSCSIDevice
{
public:
    using DebugSink = std::function<void(const std::string& message, uint8_t type)>;
    using DeviceChangeSink = std::function<void()>;

    TSCSIDevice();
    virtual ~TSCSIDevice() = default;

    // The layer the component talks through. builtInEmulation tells ReloadASPI and the close-
    // after-command switch whether they apply.
    void AttachAspi(drive::AspiInterface aspi, bool builtInEmulation);
    bool InitializeASPI(bool internalFirst, const std::string& libraryPath);
    bool ASPIInitialized() const { return static_cast<bool>(m_aspi); }
    const std::string& AspiName() const { return m_aspi.name; }
    bool UsesBuiltInEmulation() const { return m_builtInEmulation; }
    // After a recording through the built-in emulation its drive table is rebuilt.
    void ReloadASPI();
    void SetCloseAfterCommand(bool close);

    void RefreshDeviceList();
    void SelectDevice(const std::string& identifier);
    bool ReadDeviceCapabilities();
    uint8_t GetDiscType();
    bool ReadDiscInfo();
    bool IsDiscErasable();
    void DebugMessage(const std::string& text, uint8_t type);

    const std::vector<std::string>& DeviceList() const { return m_deviceList; }
    const std::string& DeviceID() const { return m_deviceId; }
    const std::string& DeviceName() const { return m_deviceName; }
    uint8_t DeviceType() const { return m_deviceType; }
    uint8_t HostAdapter() const { return m_hostAdapter; }
    uint8_t Target() const { return m_target; }
    uint8_t Lun() const { return m_lun; }
    uint32_t Capabilities() const { return m_capabilities; }
    uint16_t DeviceMaxWriteSpeed() const { return m_maxWriteSpeed; }
    uint16_t DeviceMaxReadSpeed() const { return m_maxReadSpeed; }
    uint16_t CurrentWriteSpeed() const { return m_currentWriteSpeed; }
    const DriveQuirks& Quirks() const { return m_quirks; }
    std::string LastErrorText() const { return m_lastErrorText; }
    const std::array<uint8_t, 32>& LastSense() const { return m_lastSense; }
    uint8_t LastAsc() const { return m_lastSense[12]; }
    uint8_t LastAscq() const { return m_lastSense[13]; }
    bool Busy() const { return m_busy; }
    uint8_t DiscStatusByte() const { return m_discInfo[2]; }
    const std::array<uint8_t, 56>& DiscInformation() const { return m_discInfo; }
    bool DoDebug = false;
    DebugSink OnDebugMessage;
    DeviceChangeSink OnDeviceChange;

    // One command: direction by flags (08h in, 10h out, 0 none), time-out in milliseconds.
    // Returns SRB_Status (1 completed, 4 failed, E2h not sent).
    uint8_t ExecSCSICommand(const drive::Cdb& cdb, uint8_t flags, uint8_t* buffer, uint32_t length,
                            uint32_t timeoutMs);
    bool Command(const drive::Cdb& cdb, uint8_t flags, uint8_t* buffer, uint32_t length,
                 uint32_t timeoutMs)
    {
        return ExecSCSICommand(cdb, flags, buffer, length, timeoutMs) == drive::kSrbStatusCompleted;
    }

    // Commands of the recorder, with the audio recorder's time-outs.
    bool TestUnitReady(uint32_t timeoutMs = 5000);
    bool RezeroUnit();
    bool LoadMedium();
    bool AllowMediumRemoval();
    bool SetCdSpeed(uint16_t readSpeed, uint16_t writeSpeed);
    bool ModeSense10(uint8_t page, bool defaults, uint8_t* buffer, uint16_t length);
    bool ModeSelect10(const uint8_t* data, uint16_t length);
    bool ReadTrackInformation(uint8_t track, uint8_t* buffer, uint8_t length);
    bool SendCueSheet(const uint8_t* sheet, uint32_t length);
    bool Write10(int32_t lba, uint16_t blocks, const uint8_t* data, uint32_t length);
    bool ReadBufferCapacity(uint32_t& bufferSize, uint32_t& freeSize);
    bool SendOpcInformation();
    bool SynchronizeCache(bool immediate, uint32_t timeoutMs);
    bool CloseSession(bool immediate);
    bool CloseTrack(bool immediate);
    // CLOSE TRACK/SESSION with its close function (1 track, 2 session) and track number.
    bool CloseTrackSession(uint8_t function, uint16_t number, bool immediate);
    bool RequestSense(uint8_t* buffer, uint8_t length);
    bool GetConfiguration(uint16_t feature, uint8_t* buffer, uint8_t length);
    bool ReadAtip(uint8_t* buffer, uint8_t length);

protected:
    // Host-adapter inquiry for one adapter; the adapter count it reports (0 on failure).
    uint8_t HostAdapterInquiry(uint8_t adapter, std::string* managerId, std::string* identifier);
    std::string LetterOf(uint8_t adapter, uint8_t target, uint8_t lun);
    void ClearSelection();
    // Waits out what a drive reports once right after a disc was loaded or a reset (UNIT
    // ATTENTION) and a short BUSY or becoming-ready period, so that the first real question of
    // a job is not answered with it.
    void SettleDrive();

    drive::AspiInterface m_aspi;
    bool m_builtInEmulation = false;
    bool m_internalFirst = true;
    drive::CommandNameTable m_commandNames;
    uint8_t m_adapterCount = 0;

    std::vector<std::string> m_deviceList;
    std::string m_deviceId;
    std::string m_deviceName;
    uint8_t m_deviceType = kNoDeviceType;
    uint8_t m_hostAdapter = kNoAddress;
    uint8_t m_target = kNoAddress;
    uint8_t m_lun = kNoAddress;
    uint32_t m_capabilities = 0;
    uint16_t m_maxWriteSpeed = 0;
    uint16_t m_maxReadSpeed = 0;
    uint16_t m_currentWriteSpeed = 0;
    DriveQuirks m_quirks;

    std::string m_lastErrorText;
    std::array<uint8_t, 32> m_lastSense{};
    uint8_t m_lastStatus = 0;
    bool m_busy = false;
    bool m_diagnosticLineUsed = false;
    std::array<uint8_t, 56> m_discInfo{};
};

} // namespace quillmere::audio
