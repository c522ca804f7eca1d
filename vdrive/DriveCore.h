#pragma once
// The emulated drive behind VirtualRecorder: state folder, cross-process locking and the
// command handlers. The handlers are split by command group over several files
// (SpcCommands.cpp, InfoCommands.cpp, ReadWriteCommands.cpp, CloseCommands.cpp,
// EraseCommands.cpp).

#include "DriveState.h"
#include "FaultPlan.h"
#include "SectorStore.h"
#include "Sense.h"
#include "SpeedModel.h"
#include "common/Result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillmere::vdrive {

// One command as the host sent it.
struct Command
{
    std::span<const uint8_t> cdb; // CDBByte, 16 bytes
    uint8_t* buffer = nullptr;
    uint32_t bufferLength = 0;
    bool dataIn = false;
    bool dataOut = false;
    uint32_t answered = 0; // data-in bytes the command really returned

    uint8_t Opcode() const { return cdb[0]; }
    // Answer bytes for a data-in command: at most the allocation and the buffer.
    void Answer(std::span<const uint8_t> bytes, uint32_t allocation);
    std::span<const uint8_t> Parameters(uint32_t length) const;
};

// Big-endian CDB fields (MMC-5 4.1.2).
inline uint16_t CdbU16(std::span<const uint8_t> cdb, size_t offset)
{
    return uint16_t(cdb[offset] << 8 | cdb[offset + 1]);
}
inline uint32_t CdbU32(std::span<const uint8_t> cdb, size_t offset)
{
    return uint32_t(cdb[offset]) << 24 | uint32_t(cdb[offset + 1]) << 16 |
           uint32_t(cdb[offset + 2]) << 8 | cdb[offset + 3];
}

struct CommandResult
{
    Sense sense;       // kNone: GOOD status
    bool busy = false; // BUSY status, no sense
};

class DriveCore
{
public:
    static Result<std::unique_ptr<DriveCore>> Open(const std::string& folder);
    ~DriveCore();

    CommandResult Execute(Command& command);

    // Management from the command line.
    Status Insert(MediumKind kind, bool restrictedOverwrite);
    Status Eject();
    Result<DriveState> Snapshot();
    Status ArmFault(const Fault& fault);
    Status ClearFaults();
    Result<std::vector<Fault>> ArmedFaults();
    Status ChangeSettings(const std::function<void(DriveSettings&)>& change);
    // Runs work on the current state and the medium store, under the folder's lock.
    Status WithMedium(const std::function<Status(const Disc&, const SectorStore&)>& work);
    const std::string& Folder() const { return m_folder; }

private:
    explicit DriveCore(std::string folder);

    // Folder, lock and persistence.
    Status Lock();
    void Unlock();
    Status Refresh(); // reloads state and faults when another process changed them
    Status ReplaceMedium(std::optional<Disc> disc); // insert or eject
    Status SaveIfDirty(bool force);
    std::string StatePath() const { return m_folder + "/state"; }
    std::string FaultsPath() const { return m_folder + "/faults"; }
    std::string StorePath() const { return m_folder + "/medium.img"; }

    CommandResult Dispatch(Command& command);
    bool AllowedDuringOperation(uint8_t opcode) const;
    std::optional<Sense> MediumNotReady() const;
    void BeginLongOperation(Sense progress, std::chrono::milliseconds pacedDuration);
    // The disc, or its stand-in during a test write. A data write only moves the recorded
    // area on, which is saved on the interval; every other change is saved before the
    // command returns.
    Disc& MutableDisc(bool dataWrite = false);
    const Disc& CurrentDisc() const;
    void EndTestWrite();
    bool TestWriteRequested() const;
    uint64_t SlotOffset(int32_t address) const;
    uint32_t SlotSize() const;
    bool NextSessionAllowed() const;
    void MarkDirty()
    {
        m_stateDirty = true;
        m_publishNow = true;
    }
    void MarkWritten() { m_stateDirty = true; }

    // Primary commands (SpcCommands.cpp).
    Sense TestUnitReady(Command& c);
    Sense RequestSense(Command& c);
    Sense Inquiry(Command& c);
    Sense StartStopUnit(Command& c);
    Sense PreventAllowMediumRemoval(Command& c);
    Sense RezeroUnit(Command& c);
    Sense ModeSense(Command& c); // (6) and (10)
    Sense ModeSelect10(Command& c);
    Sense GetEventStatusNotification(Command& c);
    std::vector<uint8_t> CapabilitiesPage(bool defaults) const;

    // Drive and medium information (InfoCommands.cpp).
    Sense GetConfiguration(Command& c);
    Sense ReadDiscInformation(Command& c);
    Sense ReadTrackInformation(Command& c);
    Sense ReadToc(Command& c);
    Sense ReadSubChannel(Command& c);
    Sense ReadCapacity(Command& c);
    Sense ReadFormatCapacities(Command& c);
    Sense ReadBufferCapacity(Command& c);
    Sense GetPerformance(Command& c);
    Sense ReadDvdStructure(Command& c);

    // Reading and writing (ReadWriteCommands.cpp).
    Sense ReadableBlock(int32_t block, BlockLayout& layout) const; // where READs may go
    Sense Read10(Command& c);
    Sense ReadCd(Command& c);
    Sense Write10(Command& c);
    Sense WriteCueSession(Command& c, int32_t address, uint32_t blocks);
    Sense SendCueSheet(Command& c);
    // Forgets a cue sheet no block was written for; false when there is none.
    bool DropUnwrittenCue(Disc& disc);
    Sense SetCdSpeed(Command& c);
    Sense SetStreaming(Command& c);
    Sense SendOpcInformation(Command& c);
    Sense SendDvdStructure(Command& c);
    Sense StoreBlocks(int32_t address, uint32_t blocks, const BlockLayout& layout,
                      const uint8_t* data);
    void PaceWrite(uint32_t bytes); // the drive buffer, and real time when pacing is on

    // Closing (CloseCommands.cpp).
    Sense SynchronizeCache(Command& c);
    Sense CloseTrackSession(Command& c);
    Sense ReserveTrack(Command& c);

    // Erasing and formatting (EraseCommands.cpp).
    Sense Blank(Command& c);
    Sense FormatUnit(Command& c);

    std::string m_folder;
    int m_lockFd = -1;
    std::mutex m_mutex; // threads of one process; the file lock keeps other processes out
    DriveState m_state;
    std::optional<Error> m_stateProblem; // a state file that could not be read
    FaultPlan m_faults;
    SectorStore m_store;
    bool m_stateDirty = false;
    bool m_publishNow = false; // unsaved changes other than recording progress
    bool m_faultsDirty = false;
    bool m_writtenSinceSync = false; // a WRITE (10) was taken since the last SYNCHRONIZE CACHE
    struct FileStamp
    {
        ino_t inode = 0;
        int64_t size = -1;
        int64_t modified = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp m_stateStamp, m_faultsStamp;
    std::chrono::steady_clock::time_point m_lastSave{};

    bool m_unitAttention = false;       // medium changed by someone else
    std::optional<Disc> m_testBaseline; // the real disc while a test write runs
    struct LongOperation
    {
        Sense progress;
        uint32_t pollsLeft = 0;
        std::chrono::steady_clock::time_point until{};
    };
    std::optional<LongOperation> m_operation;
    DriveBuffer m_buffer;
    DriveBuffer::Clock::duration m_pacedWait{}; // slept by Execute once the command is done
    enum class MediaEvent : uint8_t
    {
        None,
        NewMedia,
        MediaRemoval,
        EjectRequest
    };
    MediaEvent m_mediaEvent = MediaEvent::None;
};

} // namespace quillmere::vdrive
