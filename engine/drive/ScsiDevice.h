#pragma once
// TSCSIDevice: the device object through which a recorder reaches its drives. It keeps the
// drive table, the selected drive, the last sense data and error code, the answer blocks,
// capabilities and speeds, and sends every MMC command of the recorders.
//
// Commands run synchronously on the calling thread; the object has no lock, its owner lets
// one thread at a time issue commands.

#include "drive/AspiInterface.h"
#include "drive/Cdb.h"
#include "drive/CommandNames.h"
#include "drive/MediaType.h"
#include "drive/PassThrough.h"
#include "drive/RequestBlock.h"
#include "drive/TransferStats.h"
#include "drive/Transport.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillmere::drive {

constexpr size_t kMaxDrives = 26;
constexpr size_t kDataBufferSize = 131072;
constexpr size_t kDescriptionCapacity = 128; // including the terminating NUL
constexpr uint8_t kNoAddress = 255;
constexpr uint8_t kPeripheralCdDvd = 5;

struct TDriveEntry
{
    std::string Letter = "?"; // the device name ("sr0"); "?" when unknown
    uint8_t DeviceType = 0;   // 5: CD/DVD
    uint8_t HostAdapter = 0;
    uint8_t Target = 0;
    uint8_t Lun = 0;
    std::string Description; // "host:target:lun,sr0: VENDOR PRODUCT REV "
    // The cleaned INQUIRY fields the description was built from.
    std::string Vendor;
    std::string Product;
    std::string Revision;
};

// "%d:%d:%d,%s: %s %s %s " of adapter, target, LUN, letter, vendor, product, revision, cut to
// 127 characters.
std::string FormatDriveDescription(const TDriveEntry& entry);

// A device the enumeration found but could not use, with the reason (for the user).
struct TScanProblem
{
    std::string device;
    int osError = 0;
    std::string text;
};

// Last READ TRACK INFORMATION answer (MMC-5 6.27), decoded.
struct TTrackInfo
{
    std::array<uint8_t, 38> raw{};
    uint16_t DataLength = 0;
    uint32_t TrackStart = 0;
    uint32_t NextWritableAddress = 0;
    uint32_t FreeBlocks = 0;
    uint32_t FixedPacketSize = 0;
    uint32_t TrackSize = 0;
    uint32_t LastRecordedAddress = 0;

    bool Blank() const { return raw[6] & 0x40; }
    bool Packet() const { return raw[6] & 0x20; }
    bool FixedPacket() const { return raw[6] & 0x10; }
    bool NextWritableValid() const { return raw[7] & 0x01; }
    bool LastRecordedValid() const { return raw[7] & 0x02; }
    void Decode();
};

// Last READ DISC INFORMATION answer (MMC-5 6.22), as received.
struct TDiscInfo
{
    std::array<uint8_t, 64> raw{};

    bool Erasable() const { return raw[2] & 0x10; }
    uint8_t LastSessionState() const { return (raw[2] >> 2) & 0x03; } // 0 empty, 1 incomplete
    uint8_t DiscStatus() const { return raw[2] & 0x03; } // 0 empty, 1 appendable, 2 complete
    // MMC-5 6.22.3.1: the least significant byte at 4, the most significant at 9.
    uint16_t NumberOfSessions() const { return uint16_t(raw[9] << 8 | raw[4]); }
    // The least significant bytes at 5 and 6, the most significant at 10 and 11.
    uint16_t FirstTrackInLastSession() const { return uint16_t(raw[10] << 8 | raw[5]); }
    uint16_t LastTrackInLastSession() const { return uint16_t(raw[11] << 8 | raw[6]); }
};

// Capability numbers of GetCapability that are actions rather than flags.
constexpr uint8_t kCapabilityOpenCommandLog = 72;
constexpr uint8_t kCapabilityCloseCommandLog = 73;
constexpr uint8_t kCapabilitySetWriteAddressQuirk = 77;

struct TCapabilityName
{
    uint8_t number;
    const char* name;
};
// The flags by number with their names in system information ("ReadCDR", ... "WriteTest").
std::span<const TCapabilityName> CapabilityNames();

// What a device object is built on: the pass-through platform (SG_IO by default) and how an
// ASPI library is opened (dlopen by default; tests hand in the virtual recorder).
struct DriveBackends
{
    std::shared_ptr<PassThroughPlatform> platform;
    std::function<Result<AspiInterface>(const std::string& path)> openAspi;

    static DriveBackends System();
};

class TSCSIDevice
{
public:
    explicit TSCSIDevice(DriveBackends backends = DriveBackends::System());
    ~TSCSIDevice();
    TSCSIDevice(const TSCSIDevice&) = delete;
    TSCSIDevice& operator=(const TSCSIDevice&) = delete;

    // ---- transport and drive table
    bool InitializeDevice(bool useASPI, const std::string& aspiLibraryPath,
                          const std::string& commandLogPath);
    uint16_t GetDriveCount() const { return DriveCount; }
    const char* GetDriveDescription(int index) const;
    bool SelectDrive(int index);
    bool SelectDriveByLetter(const std::string& letter);
    uint8_t ExecSCSICommand(SRB_ExecSCSICmd& request);
    uint8_t ExecPassThrough(SRB_ExecSCSICmd& request);
    std::string FindDriveLetter(uint8_t hostAdapter, uint8_t target, uint8_t lun);
    void CloseDevice();

    int Handle() const { return m_passThrough.Handle(); }
    int LastOSError() const;
    // What went wrong below the SCSI level on the last command, for the user ("" when
    // nothing did): permissions, a vanished drive.
    std::string TransportErrorText() const;
    // Name of the back end in use: "SG_IO" or the ASPI layer's name.
    std::string BackendName() const;
    const std::vector<TScanProblem>& ScanProblems() const { return m_scanProblems; }

    // ---- MMC commands (true when the command completed)
    bool TestUnitReady();
    bool RezeroUnit();
    bool RequestSense(std::span<uint8_t> buffer, uint8_t allocation);
    bool FormatUnit(uint8_t formatControl, std::span<const uint8_t> parameterList, uint16_t length);
    bool Inquiry(std::span<uint8_t> buffer);
    bool LoadMedium(bool immediate);
    bool EjectMedium(bool immediate);
    bool AllowMediumRemoval();
    bool PreventMediumRemoval();
    uint32_t ReadFormatCapacities();
    bool Read10(uint32_t lba, uint16_t blocks, std::span<uint8_t> buffer);
    bool Write10(uint32_t lba, uint16_t blocks, uint32_t byteCount,
                 std::span<const uint8_t> buffer);
    bool SynchronizeCache(bool immediate);
    bool ReadTOC(uint8_t format, uint8_t track, uint8_t allocation, std::span<uint8_t> buffer,
                 bool msf);
    bool GetConfiguration(std::span<uint8_t> buffer, uint16_t allocation, uint16_t startingFeature);
    bool ReadDiscInformation(std::span<uint8_t> buffer, uint16_t allocation);
    bool ReadDiscInformation(uint16_t allocation = 64); // into DiscInfo
    bool ReadTrackInformation(uint16_t track);           // into TrackInfo
    bool ReserveTrack(uint32_t size);
    bool SendOPCInformation();
    bool ModeSelect10(std::span<const uint8_t> buffer, uint16_t length);
    bool ModeSense10(std::span<uint8_t> buffer, uint16_t allocation, bool defaults, uint8_t page);
    bool CloseTrackSession(bool track, bool immediate, uint8_t number);
    bool CloseTrackSessionRaw(bool immediate, uint8_t byte2, uint8_t byte3, uint8_t byte4,
                              uint8_t byte5);
    bool ReadBufferCapacity();
    bool SendCueSheet(std::span<const uint8_t> sheet, uint32_t length);
    bool Blank(bool quick);
    bool SetStreaming(std::span<const uint8_t> descriptor);
    bool SetCDSpeed(uint16_t readSpeed, uint16_t writeSpeed);
    bool SendDVDStructure(uint8_t format, std::span<const uint8_t> parameterList, uint16_t length);

    bool SetSpeeds(uint16_t readSpeed, uint16_t writeSpeed);
    // lastSession sends multi-session 00b whatever the medium's own rule asks (the page of
    // DVD-R and DVD-RW otherwise always allows a next border), so that the session closed next
    // finalizes the disc (MMC-5 6.3.3.2).
    bool SetWriteParameters(bool testWrite, bool underrunProtection, uint8_t mediaType,
                            bool multiSession, bool lastSession = false);
    bool SendTimeStamp(const std::tm& time);
    bool SetStreamingSpeed(uint32_t endLba, uint32_t readSize, uint32_t writeSize,
                           uint32_t readTime, uint32_t writeTime);
    void ResetTransferStats();
    void RecordTransfer(uint64_t ticks, uint64_t bytes);
    uint32_t GetAverageTransferRate() const { return m_ring.Average(); }

    uint16_t TakeLastErrorCode();

    // ---- drive and medium information
    bool ReadCapabilities();
    uint8_t GetCapability(uint8_t number);
    bool IsRecorder() const;
    uint16_t GetMaxReadSpeed();
    uint16_t GetCurrentReadSpeed();
    uint16_t GetMaxWriteSpeed();
    uint16_t GetCurrentMaxWriteSpeed();
    uint16_t GetCurrentWriteSpeed();
    TMediaType GetMediaType();
    bool IsErasable();
    bool IsDiscWritable();
    uint32_t GetFreeBlocks();
    uint32_t GetDiscCapacity();
    uint16_t GetSessionCount();
    uint16_t GetLastTrackNumber();
    uint32_t ReadVolumeSize();
    uint32_t GetBufferSize() const { return BufferSize; }
    uint32_t GetBufferUsed() const
    {
        const uint32_t size = BufferSize;
        const uint32_t free = BufferFree;
        return size > free ? size - free : 0;
    }

    // ---- state, named as the recorders know it
    std::array<uint8_t, kDataBufferSize> DataBuffer{};
    CommandNameTable CommandNames;
    std::array<TDriveEntry, kMaxDrives> Drives;
    uint16_t DriveCount = 0;
    std::string CurrentLetter = "?";
    int CurrentIndex = -1;
    uint8_t CurrentHostAdapter = kNoAddress;
    uint8_t CurrentTarget = kNoAddress;
    uint8_t CurrentLun = kNoAddress;
    uint8_t CurrentDeviceType = kNoAddress;
    bool Initialized = false;
    bool PassThroughMode = false;
    bool UseASPI = false;
    bool CloseAfterCommand = false;
    std::string Vendor;
    std::string Product;
    std::array<uint8_t, 32> LastSense{};
    uint16_t LastErrorCode = 0;
    bool Busy = false;
    bool WriteAddressQuirk = false;
    bool TestWrite = false;
    bool BurnProof = false;
    bool FinalizeDisc = false;

    TDiscInfo DiscInfo;
    TTrackInfo TrackInfo;
    std::array<uint8_t, 112> ConfigBuffer{};
    uint16_t CurrentProfile = 0;
    // Written by the writer, polled by the progress display.
    std::atomic<uint32_t> BufferSize{0};
    std::atomic<uint32_t> BufferFree{0};
    std::array<uint8_t, 72> WriteParamsPage{};
    uint16_t RememberedReadSpeed = 0;
    uint16_t RememberedWriteSpeed = 0;
    TRateAccumulator ReadRate;
    TRateAccumulator WriteRate;
    uint16_t CurrentReadRate = 0;
    uint16_t CurrentWriteRate = 0;

    std::array<uint8_t, 64> CapPage{};
    uint16_t CapBufferSizeKB = 0;
    uint16_t DefaultMaxReadSpeed = 0;
    uint16_t DefaultMaxWriteSpeed = 0;
    uint16_t MaxReadSpeed = 0;
    uint16_t CurrentReadSpeed = 0;
    uint16_t MaxWriteSpeed = 0;
    uint16_t CurrentWriteSpeed = 0;

private:
    friend struct TSCSIDeviceTestAccess;

    void ResetState();
    bool OpenCommandLog(const std::string& path);
    void CloseCommandLog();
    void Log(const std::string& text);
    void WriteCommandLogLine(const SRB_ExecSCSICmd& request);
    bool PassThroughScan();
    void RenumberUnaddressedRows(int endRow);
    bool AspiScan(const std::string& libraryPath);
    uint8_t SendAspi(void* block);

    // Builds a fresh block for one command and runs it.
    uint8_t Run(const Cdb& cdb, uint8_t flags, uint8_t* buffer, uint32_t length);
    static bool Completed(uint8_t status) { return status == kSrbStatusCompleted; }
    static bool CompletedOrPending(uint8_t status)
    {
        return status == kSrbStatusCompleted || status == kSrbStatusPending;
    }
    bool FeaturePresent(uint16_t feature, bool exactCodeOnly);

    DriveBackends m_backends;
    PassThroughTransport m_passThrough;
    std::unique_ptr<AspiTransport> m_aspi;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_commandLog{nullptr, &std::fclose};
    std::vector<TScanProblem> m_scanProblems;
    std::array<bool, 43> m_flags{};
    TransferRing m_ring;
};

} // namespace quillmere::drive
