#include "DriveCore.h"

#include "StateFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace quillmere::vdrive {

namespace {

// Operation codes (MMC-5 table 11, SPC-3).
enum Opcode : uint8_t
{
    kTestUnitReady = 0x00,
    kRezeroUnit = 0x01,
    kRequestSense = 0x03,
    kFormatUnit = 0x04,
    kInquiry = 0x12,
    kModeSense6 = 0x1A,
    kStartStopUnit = 0x1B,
    kPreventAllowMediumRemoval = 0x1E,
    kReadFormatCapacities = 0x23,
    kReadCapacity = 0x25,
    kRead10 = 0x28,
    kWrite10 = 0x2A,
    kSynchronizeCache = 0x35,
    kReadSubChannel = 0x42,
    kReadToc = 0x43,
    kGetConfiguration = 0x46,
    kGetEventStatusNotification = 0x4A,
    kReadDiscInformation = 0x51,
    kReadTrackInformation = 0x52,
    kReserveTrack = 0x53,
    kSendOpcInformation = 0x54,
    kModeSelect10 = 0x55,
    kModeSense10 = 0x5A,
    kCloseTrackSession = 0x5B,
    kReadBufferCapacity = 0x5C,
    kSendCueSheet = 0x5D,
    kBlank = 0xA1,
    kGetPerformance = 0xAC,
    kReadDvdStructure = 0xAD,
    kSetStreaming = 0xB6,
    kSetCdSpeed = 0xBB,
    kReadCd = 0xBE,
    kSendDvdStructure = 0xBF,
};

// No timer stands behind this interval: progress held back by it stays in memory until a later
// command finds 500 ms gone by, or until the destructor forces the save.
constexpr auto kSaveInterval = std::chrono::milliseconds(500);

Error IoError(const std::string& what)
{
    return MakeError(ErrorKind::Io, what + ": " + std::strerror(errno));
}

// A file that cannot be opened reads as empty text, so Refresh treats a missing faults file as a
// plan without text, not as an error.
Result<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

void Command::Answer(std::span<const uint8_t> bytes, uint32_t allocation)
{
    const size_t count = std::min<size_t>({bytes.size(), allocation, bufferLength});
    if (buffer && count > 0)
        std::memcpy(buffer, bytes.data(), count);
    answered = buffer ? uint32_t(count) : 0;
}

// The span points into the host's buffer and may be shorter than length, so a handler has to check
// its size before parsing, as FormatUnit does with its 12 bytes.
std::span<const uint8_t> Command::Parameters(uint32_t length) const
{
    if (!buffer)
        return {};
    return std::span<const uint8_t>(buffer, std::min(length, bufferLength));
}

DriveCore::DriveCore(std::string folder) : m_folder(std::move(folder)) {}

// Forces out recording progress that the save interval held back. If Open failed before it had a
// lock file, flock fails on descriptor -1, so nothing is saved and nothing is closed.
DriveCore::~DriveCore()
{
    if (Lock()) {
        (void)SaveIfDirty(true);
        Unlock();
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

Result<std::unique_ptr<DriveCore>> DriveCore::Open(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return MakeError(ErrorKind::Io, "cannot create the virtual recorder folder " + folder +
                                            ": " + error.message());
    std::unique_ptr<DriveCore> core(new DriveCore(folder));
    core->m_lockFd = ::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (core->m_lockFd < 0)
        return IoError("cannot open the lock of " + folder);
    if (auto status = core->m_store.Open(core->StorePath()); !status)
        return status.GetError();
    if (auto status = core->Lock(); !status)
        return status.GetError();
    // The first load usually sees the generation move from 0 to the stored number, which Refresh
    // takes for a medium change; the two resets after it drop that false report.
    auto status = core->Refresh();
    core->m_unitAttention = false; // a fresh host sees the medium as it is
    core->m_mediaEvent = MediaEvent::None;
    core->Unlock();
    if (!status)
        return status.GetError();
    return core;
}

// On success both locks are held and the caller must call Unlock on each way out; on failure
// neither is held. The mutex is needed because threads sharing m_lockFd share one flock and would
// not keep each other out. It is not recursive, so code running under the lock must not call a
// public method that locks again.
Status DriveCore::Lock()
{
    m_mutex.lock();
    // A signal can interrupt the wait, which is then simply repeated.
    while (::flock(m_lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_mutex.unlock();
            return IoError("cannot lock the virtual recorder folder " + m_folder);
        }
    }
    return {};
}

void DriveCore::Unlock()
{
    ::flock(m_lockFd, LOCK_UN);
    // The mutex goes last. Released first, it would let another thread take the flock already held
    // on this descriptor, and the LOCK_UN here would then drop that thread's lock.
    m_mutex.unlock();
}

Status DriveCore::Refresh()
{
    auto stampOf = [](const std::string& path) {
        FileStamp stamp;
        struct stat info
        {
        };
        if (::stat(path.c_str(), &info) == 0) {
            stamp.inode = info.st_ino;
            stamp.size = info.st_size;
            stamp.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
        return stamp;
    };
    const FileStamp stateStamp = stampOf(StatePath());
    if (!(stateStamp == m_stateStamp)) {
        auto loaded = LoadStateFile(StatePath());
        m_stateStamp = stateStamp;
        if (!loaded) {
            m_stateProblem = loaded.GetError();
        } else {
            const uint64_t oldGeneration = m_state.settings.mediumGeneration;
            const bool hadDisc = m_state.disc.has_value();
            m_stateProblem.reset();
            if (m_stateDirty && hadDisc && loaded->disc &&
                loaded->settings.mediumGeneration == oldGeneration) {
                // Another process changed a setting while this one had recording progress not
                // yet saved (only plain write progress waits): the disc here is the newer one.
                m_state.settings = loaded->settings;
            } else {
                m_state = std::move(*loaded);
                m_stateDirty = false;
                m_publishNow = false;
                m_testBaseline.reset();
                if (m_state.settings.mediumGeneration != oldGeneration) {
                    m_unitAttention = true;
                    m_operation.reset();
                    m_mediaEvent = m_state.disc
                                       ? MediaEvent::NewMedia
                                       : (hadDisc ? MediaEvent::MediaRemoval : m_mediaEvent);
                }
            }
        }
    }
    const FileStamp faultsStamp = stampOf(FaultsPath());
    if (!(faultsStamp == m_faultsStamp)) {
        m_faultsStamp = faultsStamp;
        auto text = ReadWholeFile(FaultsPath());
        m_faults = FaultPlan::Parse(text ? *text : std::string());
        m_faultsDirty = false;
    }
    return {};
}

// State and faults are saved separately: force and the interval concern only the state. A failed
// write leaves the dirty flag set, so the next call tries again.
Status DriveCore::SaveIfDirty(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // While m_stateProblem is set, the unreadable file is not overwritten.
    if (m_stateDirty && (force || now - m_lastSave >= kSaveInterval) && !m_stateProblem) {
        DriveState saved = m_state;
        // The file gets the real disc even in the middle of a test write, so a process that ends
        // there leaves no simulated recording behind.
        if (m_testBaseline)
            saved.disc = *m_testBaseline;
        if (auto status = SaveStateFile(StatePath(), saved); !status)
            return status;
        m_stateDirty = false;
        m_publishNow = false;
        m_lastSave = now;
        struct stat info
        {
        };
        // Without taking the stamp of its own write, the next Refresh would see a foreign change
        // and reload, which would end a running test write.
        if (::stat(StatePath().c_str(), &info) == 0)
            m_stateStamp =
                FileStamp{info.st_ino, int64_t(info.st_size),
                          int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    if (m_faultsDirty) {
        const std::string text = m_faults.Format();
        if (text.empty()) {
            std::remove(FaultsPath().c_str());
        } else {
            // Written beside the real file and renamed over it, so that a reader finds either the
            // old plan or the whole new one. Closing before the check makes a failed flush show in
            // the stream.
            const std::string temporary = FaultsPath() + ".new";
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            if (!out || std::rename(temporary.c_str(), FaultsPath().c_str()) != 0)
                return IoError("cannot write " + FaultsPath());
        }
        m_faultsDirty = false;
        struct stat info
        {
        };
        // After a removal the stamp stays at its default, which is what Refresh computes for a
        // missing file.
        m_faultsStamp = FileStamp{};
        if (::stat(FaultsPath().c_str(), &info) == 0)
            m_faultsStamp =
                FileStamp{info.st_ino, int64_t(info.st_size),
                          int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    return {};
}

// REQUEST SENSE is not listed because Dispatch handles it separately while an operation runs.
bool DriveCore::AllowedDuringOperation(uint8_t opcode) const
{
    // MMC-5 4.1.7: while an immediate operation runs, only commands that do not touch the
    // medium are carried out.
    switch (opcode) {
    case kInquiry:
    case kGetConfiguration:
    case kGetEventStatusNotification:
    case kModeSense10:
    case kReadBufferCapacity:
        return true;
    default:
        return false;
    }
}

// An open tray counts as no medium even when the state still holds a disc. Handlers ask this
// before they touch the disc, since CurrentDisc and MutableDisc dereference it unchecked.
std::optional<Sense> DriveCore::MediumNotReady() const
{
    if (m_stateProblem)
        return sense::kMediumFormatCorrupted;
    if (!m_state.disc || m_state.settings.trayOpen)
        return m_state.settings.trayOpen ? sense::kMediumNotPresentTrayOpen
                                         : sense::kMediumNotPresentTrayClosed;
    return std::nullopt;
}

// Only the answers are delayed: Blank and FormatUnit have changed the disc by the time they call
// this. The operation lasts until the polls are used up and the time has passed. With one poll and
// pacing off, the next medium command is told of progress and the one after it is carried out;
// with no polls and no pacing, nothing is started.
void DriveCore::BeginLongOperation(Sense progress, std::chrono::milliseconds pacedDuration)
{
    LongOperation operation;
    operation.progress = progress;
    operation.pollsLeft = m_state.settings.progressPolls;
    operation.until =
        std::chrono::steady_clock::now() +
        (m_state.settings.pacing != kPacingOff ? pacedDuration : std::chrono::milliseconds(0));
    if (operation.pollsLeft > 0 || m_state.settings.pacing != kPacingOff)
        m_operation = operation;
}

bool DriveCore::TestWriteRequested() const
{
    return (m_state.settings.writeParameters[2] & 0x10) != 0;
}

Disc& DriveCore::MutableDisc(bool dataWrite)
{
    // The real disc is copied once, before the first simulated change; later changes go on in
    // m_state.disc and leave the copy alone.
    if (TestWriteRequested() && !m_testBaseline)
        m_testBaseline = *m_state.disc;
    if (dataWrite)
        MarkWritten();
    else
        MarkDirty();
    return *m_state.disc;
}

const Disc& DriveCore::CurrentDisc() const
{
    return *m_state.disc;
}

void DriveCore::EndTestWrite()
{
    if (m_testBaseline) {
        m_state.disc = std::move(*m_testBaseline);
        m_testBaseline.reset();
        MarkDirty();
    }
}

uint32_t DriveCore::SlotSize() const
{
    return IsCd(CurrentDisc().Kind()) ? 2352 : 2048;
}

// The first slot of a CD is the start of the pregap, so address -kCdPregapBlocks maps to offset 0.
// Other media start at block 0: address 16 lies at 16 * 2048 = 32768. An address before the first
// slot would wrap to a huge offset.
uint64_t DriveCore::SlotOffset(int32_t address) const
{
    const int64_t first = IsCd(CurrentDisc().Kind()) ? -kCdPregapBlocks : 0;
    return uint64_t(int64_t(address) - first) * SlotSize();
}

bool DriveCore::NextSessionAllowed() const
{
    // MMC-5 7.5.4.4: multi-session field 11b lets a next session follow.
    return (m_state.settings.writeParameters[3] & 0xC0) == 0xC0;
}

CommandResult DriveCore::Execute(Command& command)
{
    CommandResult result;
    if (!Lock()) {
        result.sense = Sense{0x4, 0x44, 0x00}; // INTERNAL TARGET FAILURE
        return result;
    }
    (void)Refresh();
    result = Dispatch(command);
    // Recording progress alone is saved at most every kSaveInterval: a writer asks READ BUFFER
    // CAPACITY every few blocks, and rewriting the state file for each of those halved the
    // speed of a burn. Whatever else a command changed is in the file before the lock is
    // released, so that another process sees it at once.
    if (auto status = SaveIfDirty(m_publishNow); !status)
        result.sense = Sense{0x3, 0x0C, 0x00};
    const auto wait = std::exchange(m_pacedWait, {});
    Unlock();
    if (wait.count() > 0)
        std::this_thread::sleep_for(wait);
    return result;
}

CommandResult DriveCore::Dispatch(Command& c)
{
    CommandResult result;
    const uint8_t opcode = c.Opcode();
    if (opcode != kInquiry && opcode != kRequestSense) {
        bool changed = false;
        const FaultOutcome outcome = m_faults.BeforeCommand(changed);
        m_faultsDirty |= changed;
        if (outcome.busy) {
            result.busy = true;
            return result;
        }
        if (outcome.sense) {
            result.sense = *outcome.sense;
            return result;
        }
    }
    // SPC-3 5.9.7: a changed medium is reported once, to the first command that is not exempt.
    if (m_unitAttention && opcode != kInquiry && opcode != kRequestSense &&
        opcode != kGetConfiguration && opcode != kGetEventStatusNotification) {
        m_unitAttention = false;
        result.sense = sense::kMediumMayHaveChanged;
        return result;
    }
    if (m_operation) {
        const bool timeLeft = std::chrono::steady_clock::now() < m_operation->until;
        if (m_operation->pollsLeft == 0 && !timeLeft) {
            m_operation.reset();
        } else if (!AllowedDuringOperation(opcode)) {
            if (m_operation->pollsLeft > 0)
                --m_operation->pollsLeft;
            if (opcode == kRequestSense)
                return {RequestSense(c), false};
            result.sense = m_operation->progress;
            return result;
        }
    }
    switch (opcode) {
    case kTestUnitReady:
        result.sense = TestUnitReady(c);
        break;
    case kRezeroUnit:
        result.sense = RezeroUnit(c);
        break;
    case kRequestSense:
        result.sense = RequestSense(c);
        break;
    case kFormatUnit:
        result.sense = FormatUnit(c);
        break;
    case kInquiry:
        result.sense = Inquiry(c);
        break;
    case kStartStopUnit:
        result.sense = StartStopUnit(c);
        break;
    case kPreventAllowMediumRemoval:
        result.sense = PreventAllowMediumRemoval(c);
        break;
    case kReadFormatCapacities:
        result.sense = ReadFormatCapacities(c);
        break;
    case kReadCapacity:
        result.sense = ReadCapacity(c);
        break;
    case kRead10:
        result.sense = Read10(c);
        break;
    case kWrite10:
        result.sense = Write10(c);
        break;
    case kSynchronizeCache:
        result.sense = SynchronizeCache(c);
        break;
    case kReadSubChannel:
        result.sense = ReadSubChannel(c);
        break;
    case kReadToc:
        result.sense = ReadToc(c);
        break;
    case kGetConfiguration:
        result.sense = GetConfiguration(c);
        break;
    case kGetEventStatusNotification:
        result.sense = GetEventStatusNotification(c);
        break;
    case kReadDiscInformation:
        result.sense = ReadDiscInformation(c);
        break;
    case kReadTrackInformation:
        result.sense = ReadTrackInformation(c);
        break;
    case kReserveTrack:
        result.sense = ReserveTrack(c);
        break;
    case kSendOpcInformation:
        result.sense = SendOpcInformation(c);
        break;
    case kModeSelect10:
        result.sense = ModeSelect10(c);
        break;
    case kModeSense6:
    case kModeSense10:
        result.sense = ModeSense(c);
        break;
    case kGetPerformance:
        result.sense = GetPerformance(c);
        break;
    case kReadDvdStructure:
        result.sense = ReadDvdStructure(c);
        break;
    case kReadCd:
        result.sense = ReadCd(c);
        break;
    case kCloseTrackSession:
        result.sense = CloseTrackSession(c);
        break;
    case kReadBufferCapacity:
        result.sense = ReadBufferCapacity(c);
        break;
    case kSendCueSheet:
        result.sense = SendCueSheet(c);
        break;
    case kBlank:
        result.sense = Blank(c);
        break;
    case kSetStreaming:
        result.sense = SetStreaming(c);
        break;
    case kSetCdSpeed:
        result.sense = SetCdSpeed(c);
        break;
    case kSendDvdStructure:
        result.sense = SendDvdStructure(c);
        break;
    default:
        result.sense = sense::kInvalidCommandOperationCode;
        break;
    }
    return result;
}

// Settings other than the tray and the removal lock survive the change of medium.
Status DriveCore::ReplaceMedium(std::optional<Disc> disc)
{
    if (auto status = Lock(); !status)
        return status;
    (void)Refresh();
    if (m_stateProblem) {
        // The user replaces whatever the unreadable state described; keep it for a look.
        std::error_code ignored;
        std::filesystem::rename(StatePath(), StatePath() + ".unreadable", ignored);
        m_stateProblem.reset();
    }
    m_state.disc = std::move(disc);
    m_state.settings.trayOpen = false;
    m_state.settings.removalPrevented = false;
    // Other processes recognise the new medium by this number when they refresh. This object saves
    // its own stamp and so raises no unit attention for itself.
    ++m_state.settings.mediumGeneration;
    m_testBaseline.reset();
    m_operation.reset();
    // The outcome is kept until after the unlock, and the new state is saved even if clearing the
    // store failed; that failure is then the one returned.
    auto cleared = m_store.Clear();
    MarkDirty();
    auto saved = SaveIfDirty(true);
    Unlock();
    if (!cleared)
        return cleared;
    return saved;
}

// restrictedOverwrite matters only for DVD-RW and is ignored for other kinds.
Status DriveCore::Insert(MediumKind kind, bool restrictedOverwrite)
{
    Disc disc(kind);
    if (restrictedOverwrite && kind == MediumKind::DvdMinusRw)
        disc.Format(0, true);
    return ReplaceMedium(std::move(disc));
}

Status DriveCore::Eject()
{
    return ReplaceMedium(std::nullopt);
}

// Returns a copy taken under the lock, with the real disc in place of the simulated one during a
// test write.
Result<DriveState> DriveCore::Snapshot()
{
    if (auto status = Lock(); !status)
        return status.GetError();
    (void)Refresh();
    if (m_stateProblem) {
        Error problem = *m_stateProblem;
        Unlock();
        return problem;
    }
    DriveState state = m_state;
    if (m_testBaseline)
        state.disc = *m_testBaseline;
    Unlock();
    return state;
}

Status DriveCore::ArmFault(const Fault& fault)
{
    if (auto status = Lock(); !status)
        return status;
    (void)Refresh();
    m_faults.Add(fault);
    m_faultsDirty = true;
    // Faults are written without waiting for the interval; false only keeps recording progress
    // from being forced out with them.
    auto saved = SaveIfDirty(false);
    Unlock();
    return saved;
}

Status DriveCore::ClearFaults()
{
    if (auto status = Lock(); !status)
        return status;
    (void)Refresh();
    m_faults = FaultPlan();
    m_faultsDirty = true;
    auto saved = SaveIfDirty(false);
    Unlock();
    return saved;
}

Result<std::vector<Fault>> DriveCore::ArmedFaults()
{
    if (auto status = Lock(); !status)
        return status.GetError();
    (void)Refresh();
    std::vector<Fault> faults = m_faults.Faults();
    Unlock();
    return faults;
}

// The callback runs with the lock held, so calling a public method that locks from inside it would
// deadlock. An unreadable state is returned as the error before the callback runs.
Status DriveCore::ChangeSettings(const std::function<void(DriveSettings&)>& change)
{
    if (auto status = Lock(); !status)
        return status;
    (void)Refresh();
    if (m_stateProblem) {
        Error problem = *m_stateProblem;
        Unlock();
        return problem;
    }
    change(m_state.settings);
    MarkDirty();
    auto saved = SaveIfDirty(true);
    Unlock();
    return saved;
}

// Other threads and processes wait for as long as work runs, and work must not call back into a
// locking method. It gets the real disc during a test write, and is not called when there is no
// disc or the state is unreadable.
Status DriveCore::WithMedium(const std::function<Status(const Disc&, const SectorStore&)>& work)
{
    if (auto status = Lock(); !status)
        return status;
    (void)Refresh();
    Status result;
    if (m_stateProblem)
        result = *m_stateProblem;
    else if (!m_state.disc)
        result = MakeError(ErrorKind::InvalidMedium, "the virtual recorder holds no medium");
    else
        result = work(m_testBaseline ? *m_testBaseline : *m_state.disc, m_store);
    Unlock();
    return result;
}

} // namespace quillmere::vdrive
