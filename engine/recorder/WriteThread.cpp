#include "recorder/WriteThread.h"

#include "image/CacheThread.h"
#include "image/ImageLayout.h"
#include "image/SessionImport.h"
#include "image/UdfDescriptors.h"
#include "recorder/DriveWaits.h"
#include "recorder/FormatLists.h"
#include "recorder/VrexBurnerPro.h"

#include <ctime>
#include <thread>

namespace quillmere::recorder {
namespace {

using namespace drive;

// CLOSE TRACK/SESSION close functions (MMC-5 6.3).
constexpr uint8_t kCloseTrack = 1;
constexpr uint8_t kCloseSession = 2;
constexpr uint8_t kCloseDvdPlusRw = 3;
constexpr uint8_t kCloseFinalize = 6;

// Write-once media whose drives ignore the multi-session field of the write parameters page: a
// session close (010b) leaves them appendable, only close function 110b finalizes them (MMC-5
// 6.3.3.3 DVD+R, 6.3.3.6 BD-R, 6.3.3.7 HD DVD-R).
bool FinalizesByCloseFunction(uint8_t m)
{
    return m == MediaDvdPlusR || m == MediaDvdPlusRDl || m == MediaBdRSequential ||
           m == MediaBdRRandom || m == MediaHdDvdR;
}

constexpr uint8_t kAscWriteProtectedFormat = 0x30; // 30h/05h: cannot write, incompatible format
constexpr uint8_t kAscReset = 0x29;

bool IsStreamingMedium(uint8_t m)
{
    switch (m) {
    case MediaDvdR:
    case MediaDvdRwRestricted:
    case MediaDvdRwSequential:
    case MediaDvdPlusRw:
    case MediaDvdPlusR:
    case MediaDvdPlusRDl:
    case MediaBdRSequential:
    case MediaBdRRandom:
    case MediaBdRe:
    case MediaHdDvdR:
    case MediaHdDvdRam:
        return true;
    default:
        return false;
    }
}

// The medium keeps its file system at sector 16, so a new tree is made visible by writing the
// first block of the image there as well. BD-RE is extended after its volume like DVD+RW and
// DVD-RAM, and needs the same, or the new session would never be seen. A sequential DVD-RW is
// appended to like a DVD-R: its start is never written again.
bool HasOverwritableStart(uint8_t m)
{
    return m == MediaDvdPlusRw || m == MediaDvdRwRestricted || m == MediaDvdRam || m == MediaBdRe;
}

// The new tree follows the volume already on the disc, and its volume size covers both: the
// imported extents lie inside it.
bool ExtendsAfterVolume(uint8_t m)
{
    return m == MediaDvdPlusRw || m == MediaDvdRwRestricted || m == MediaDvdRam || m == MediaBdRe;
}

uint16_t SectorsOf(int32_t bytes)
{
    return uint16_t((uint32_t(bytes) + image::kSectorSize - 1) / image::kSectorSize);
}

} // namespace

// The write start of a disc job (the compilation, or an image file in image-input mode), run on
// the caller's thread.
bool TVrexBurnerPro::StartDiscWrite()
{
    image::TEngineState& s = m_engine;
    TSCSIDevice& d = m_device;
    uint8_t m = m_jobMediumType;
    d.ResetTransferStats();
    s.volumeAddend = 0;
    if (!s.imageInputMode) {
        std::string note;
        if (!CloseIncompleteSession(note)) {
            KeepJobMessage(note);
            ReportWriteDone(true);
            return false;
        }
        d.SetWriteParameters(d.TestWrite, d.BurnProof, m, false);
        const bool blank = d.ReadDiscInformation(64) && d.DiscInfo.DiscStatus() == 0;
        if (m == MediaDvdRwSequential && blank) {
            // Only a blank sequential disc is turned into restricted overwrite: one that holds
            // sessions is appended to, or the new tree would be written over them.
            if (!d.FormatUnit(kFormatWithList, kFormatDvdRwQuick, 12))
                d.FormatUnit(kFormatWithList, kFormatDvdRwSecond, 12);
            PollDiscInformation(d, m_timing.longOperationPoll);
            if (d.GetMediaType() == MediaDvdRwRestricted)
                m = m_jobMediumType = MediaDvdRwRestricted;
        } else if (m == MediaDvdRwRestricted) {
            d.FormatUnit(kFormatWithList, kFormatDvdRwRestricted, 12);
            PollDiscInformation(d, m_timing.longOperationPoll);
        }
        if (ExtendsAfterVolume(m)) {
            const auto read = [&d](uint32_t sector, std::span<uint8_t> out) {
                return d.Read10(sector, 1, out);
            };
            s.volumeAddend = image::FindVolumeSpaceSize(read, 0).value_or(0);
            s.startAddress = s.volumeAddend;
        } else if (d.ReadTrackInformation(d.GetLastTrackNumber())) {
            s.startAddress =
                d.TrackInfo.NextWritableAddress == 1000 ? 0 : d.TrackInfo.NextWritableAddress;
        } else if (d.ReadTrackInformation(1)) {
            s.startAddress = d.TrackInfo.TrackStart;
        } else {
            s.startAddress = 0;
        }
    } else {
        s.startAddress = 0;
    }
    if (!s.imageInputMode) {
        if (auto built = image::BuildHeader(s); !built) {
            image::SetEngineError(s, image::kErrorDataNotPrepared, "", built.GetError().message);
            return false;
        }
    }

    s.abortFlag = false;
    s.cacheThread = std::make_unique<image::TCacheThread>(s);
    s.cacheThread->Start();
    {
        std::unique_lock guard(s.lock);
        s.queueChanged.wait(guard, [&s] { return s.readyFlag || s.abortFlag; });
    }
    if (s.abortFlag) {
        s.cacheThread.reset();
        s.engineStatus = image::kStatusIdle;
        return false;
    }
    m_writeThread = std::make_unique<TWriteThread>(*this);
    m_writeThread->Start();
    return true;
}

void TWriteThread::Start()
{
    JobThread::Start([this] { Run(); });
}

void TWriteThread::SetUp(uint32_t& address)
{
    image::TEngineState& s = m_owner.m_engine;
    TSCSIDevice& d = m_owner.m_device;
    const uint8_t m = m_mediumType;
    d.SynchronizeCache(false);
    d.RezeroUnit();
    d.SetWriteParameters(d.TestWrite, d.BurnProof, m, false);
    d.ReadDiscInformation(64);
    // The tray stays shut while the session is written; Close allows removal again.
    d.PreventMediumRemoval();
    if (d.ReadBufferCapacity() && LastAsc(d) == 0x14)
        m_skipBufferQuery = true;
    address = s.imageInputMode ? 0 : s.startAddress;
    d.SetWriteParameters(d.TestWrite, d.BurnProof, m, m == MediaDvdPlusR && !d.FinalizeDisc);
    d.SetSpeeds(d.RememberedReadSpeed, d.RememberedWriteSpeed);
    if (IsStreamingMedium(m)) {
        const uint32_t end = d.ReadTrackInformation(d.GetLastTrackNumber())
                                 ? d.TrackInfo.TrackSize
                                 : s.totalSectors + address;
        d.SetStreamingSpeed(end, 1000, d.GetCurrentWriteSpeed(), 1000, d.GetCurrentReadSpeed());
    }
}

bool TWriteThread::NeedsFormat() const
{
    const TSCSIDevice& d = m_owner.m_device;
    return (m_mediumType == MediaDvdPlusRw || m_mediumType == MediaBdRe) && !m_formatted &&
           LastAsc(d) == kAscWriteProtectedFormat && LastAscq(d) == 0x05;
}

void TWriteThread::FormatOnce()
{
    TSCSIDevice& d = m_owner.m_device;
    m_formatted = true;
    const uint8_t* list = m_mediumType == MediaBdRe ? kFormatBdRe : kFormatDvdPlusRw;
    if (d.FormatUnit(kFormatWithList, {list, 12}, 12))
        PollDiscInformation(d, m_owner.m_timing.longOperationPoll);
}

void TWriteThread::GiveUp()
{
    image::TEngineState& s = m_owner.m_engine;
    image::RaiseAbort(s);
    std::this_thread::sleep_for(m_owner.m_timing.giveUpPause);
    s.engineStatus = int16_t(EngineStatusCode::WritingGaveUp);
    m_failed = true;
}

bool TWriteThread::WriteOverwritableStart(std::span<const uint8_t> block)
{
    TSCSIDevice& d = m_owner.m_device;
    const RecorderTiming& t = m_owner.m_timing;
    const uint32_t count = uint32_t(block.size());
    for (uint32_t attempt = 0;; ++attempt) {
        if (d.Write10(0, SectorsOf(int32_t(count)), count, block))
            return d.SynchronizeCache(false);
        const uint8_t asc = LastAsc(d);
        if (NeedsFormat()) {
            // An unformatted DVD+RW: format it once, then write again at once.
            FormatOnce();
            continue;
        }
        if (d.Busy || asc == kAscNotReady) {
            if (attempt + 1 >= 5000)
                return false;
            std::this_thread::sleep_for(t.busyRetry);
        } else if (asc == kAscReset) {
            if (attempt + 1 >= 100)
                return false;
            std::this_thread::sleep_for(t.resetRetry);
            std::this_thread::sleep_for(t.busyRetry);
        } else if (asc == 0) {
            if (attempt + 1 >= 100)
                return false;
            std::this_thread::sleep_for(t.busyRetry);
        } else {
            return false;
        }
    }
}

bool TWriteThread::WriteOverwritableAnchor()
{
    // ECMA-167 3/8.4.2.1: readers look for the anchor at sector 256 first. Only an anchor is
    // replaced there: anything else at 256 is data of an earlier session and stays.
    TSCSIDevice& d = m_owner.m_device;
    std::vector<uint8_t> sector(image::kSectorSize);
    if (!d.Read10(256, 1, sector) || !image::IsUdfAnchor(sector, 256))
        return true;
    if (!m_owner.m_extensions.udf.Bridge().EncodeAnchorAt(256, sector))
        return false;
    for (uint32_t attempt = 0; attempt < 100; ++attempt) {
        if (d.Write10(256, 1, image::kSectorSize, sector))
            return d.SynchronizeCache(false);
        const bool transient = d.Busy || LastAsc(d) == kAscNotReady || LastAsc(d) == 0;
        if (!transient)
            return false;
        std::this_thread::sleep_for(m_owner.m_timing.writeRetry);
    }
    return false;
}

bool TWriteThread::WriteBlock(uint32_t address, uint32_t count)
{
    TSCSIDevice& d = m_owner.m_device;
    const uint8_t* buffer = m_owner.m_engine.writeBuffer.get();
    for (uint32_t attempt = 0; attempt < 5000; ++attempt) {
        if (d.Write10(address, SectorsOf(int32_t(count)), count, {buffer, count}))
            return true;
        // A DVD+RW or BD-RE that was never formatted refuses the first write wherever it goes,
        // also at sector 0 where no separate start write is made: format it once, write again.
        if (NeedsFormat()) {
            FormatOnce();
            continue;
        }
        const bool transient = d.Busy || LastAsc(d) == kAscNotReady || LastAsc(d) == 0;
        if (!transient)
            return false;
        // An abort ends the waiting for a busy drive (5,000 tries are minutes).
        if (m_owner.m_engine.abortFlag) {
            m_abortedWhileWaiting = true;
            return false;
        }
        std::this_thread::sleep_for(m_owner.m_timing.writeRetry);
    }
    return false;
}

void TWriteThread::Run()
{
    image::TEngineState& s = m_owner.m_engine;
    TSCSIDevice& d = m_owner.m_device;
    m_failed = false;
    // The error code was cleared by the write start on the caller's thread: clearing it here
    // would lose an Abort that came before this thread ran.
    s.engineStatus = image::kStatusWriting;
    d.BufferSize = 0;
    d.BufferFree = 0;
    m_mediumType = m_owner.m_jobMediumType;

    uint32_t address = 0;
    SetUp(address);
    const uint16_t sessions = d.GetSessionCount();
    if (m_mediumType == MediaDvdR) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        d.SendTimeStamp(local);
        d.ReserveTrack(s.totalSectors);
    }
    m_owner.m_driveIdle = false;

    s.sectorsWritten = 0;
    int32_t count = image::TakeBlock(s);
    while (count < 0) {
        image::WaitForBlock(s, std::chrono::milliseconds(10));
        count = image::TakeBlock(s);
    }
    // On an overwritable medium the first block (the volume descriptors) makes the new tree the
    // disc's once it is at sector 0. It is written there only after every other sector of the
    // session is on the disc and flushed, so that a failed or aborted burn leaves the earlier
    // tree in place. Where the session itself starts at 0 the block is held back altogether.
    std::vector<uint8_t> firstBlock;
    uint32_t heldBack = 0;
    if (count > 0 && HasOverwritableStart(m_mediumType)) {
        const uint8_t* buffer = s.writeBuffer.get();
        firstBlock.assign(buffer, buffer + count);
    }

    bool gaveUp = false;
    int bufferCountdown = 2;
    while (!gaveUp && count != 0) {
        if (count < 0) {
            image::WaitForBlock(s, std::chrono::milliseconds(10));
            count = image::TakeBlock(s);
            continue;
        }
        if (address == 0 && !firstBlock.empty() && heldBack == 0) {
            heldBack = SectorsOf(count);
            address += heldBack;
            count = image::TakeBlock(s);
            continue;
        }
        if (!WriteBlock(address, uint32_t(count))) {
            if (m_abortedWhileWaiting) {
                m_failed = true;
                break;
            }
            m_owner.KeepJobError();
            GiveUp();
            break;
        }
        if (!m_skipBufferQuery && --bufferCountdown == 0) {
            d.ReadBufferCapacity();
            bufferCountdown = 5;
        }
        const uint32_t sectors = SectorsOf(count);
        address += sectors;
        s.sectorsWritten += sectors;
        count = image::TakeBlock(s);
    }

    // Every sector went to the drive; an abort that came after the last one is too late to
    // stop the session, except for the switch of an overwritable medium's start.
    const int32_t streamError = s.errorCode;
    const bool streamed = !gaveUp && !m_failed &&
                          (streamError == image::kErrorNone || streamError == image::kErrorAborted) &&
                          s.sectorsWritten + heldBack >= s.totalSectors;
    bool switched = firstBlock.empty();
    if (streamed && !switched && !s.abortFlag) {
        // A write error the drive reports late comes with the flush: nothing is switched then.
        if (!d.SynchronizeCache(false)) {
            m_owner.KeepJobError("the drive could not write its cache to the disc");
            m_failed = true;
        } else if (!WriteOverwritableStart(firstBlock)) {
            m_owner.KeepJobError("the start of the disc could not be written");
            m_failed = true;
        } else {
            switched = true;
            s.sectorsWritten += heldBack;
            // A UDF anchor that an earlier session left at sector 256 is pointed at the new
            // session in the same way.
            if (s.udfBridge && s.startAddress != 0 && !WriteOverwritableAnchor()) {
                m_owner.KeepJobError("the UDF anchor could not be written");
                m_failed = true;
            }
        }
    }
    if (!switched && s.imageInputMode && s.sectorsWritten > 0) {
        // An image written over an overwritable disc replaced what an earlier tree there points
        // at: neither that tree nor the image's unfinished one may be read, so its start is
        // cleared (best effort: the job has failed already).
        std::vector<uint8_t> zeros(firstBlock.size());
        d.Write10(0, SectorsOf(int32_t(zeros.size())), uint32_t(zeros.size()), zeros);
        d.SynchronizeCache(false);
    }
    // Every sector is on the disc from here on: Ctrl+C no longer stops the job, the session is
    // closed and complete.
    const bool dataComplete = streamed && switched && !m_failed;

    s.engineStatus = image::kStatusClosing;
    const bool closed = Close(sessions);
    if (!closed)
        m_failed = true;

    {
        std::unique_lock guard(s.lock);
        s.queueChanged.wait(guard, [&s] { return s.producerFinished.load(); });
        if (dataComplete && closed && s.errorCode == image::kErrorAborted) {
            s.errorCode = image::kErrorNone;
            m_owner.m_abortedAfterData = true;
        }
        // Fewer sectors than the image holds is never a success, whatever stopped the stream.
        m_failed =
            m_failed || s.errorCode != image::kErrorNone || s.sectorsWritten < s.totalSectors;
        s.engineStatus = image::kStatusIdle;
    }
    // Reported outside the lock: a handler run on this thread may start the next job.
    m_owner.ReportWriteDone(m_failed);
}

bool TWriteThread::Close(uint16_t sessionCount)
{
    TSCSIDevice& d = m_owner.m_device;
    const RecorderTiming& t = m_owner.m_timing;
    const uint8_t m = m_mediumType;
    const uint16_t S = sessionCount;
    m_owner.m_driveIdle = true;

    // The session is closed when the final flush succeeded and one variant of the last close
    // command was taken (write-once and sequential media); a failure keeps its sense as the job's error (unless an earlier one is
    // kept) and the remaining steps still run, so that the tray is released.
    bool flushed = true;
    bool closed = true;
    const auto flush = [&](bool immediate) {
        if (!d.SynchronizeCache(immediate)) {
            m_owner.KeepJobError("the drive could not write its cache to the disc");
            flushed = false;
        }
    };
    const auto closeRaw = [&](bool immediate, uint8_t function, uint16_t number) {
        return d.CloseTrackSessionRaw(immediate, function, 0, uint8_t(number >> 8),
                                      uint8_t(number & 0xFF));
    };
    // Overwritable media have no session to close (DVD+RW stops a background format, others
    // may refuse the command): only their flush counts.
    const bool hasSessions = !HasOverwritableStart(m);
    const auto lastClose = [&](bool taken) {
        if (!taken && hasSessions) {
            m_owner.KeepJobError("the session could not be closed");
            closed = false;
        }
    };

    const bool dvdBranch = m == MediaDvdR || m == MediaDvdPlusR || m == MediaDvdPlusRDl ||
                           m == MediaDvdPlusRw || m == MediaDvdRwRestricted ||
                           m == MediaDvdRwSequential;
    if (dvdBranch) {
        flush(false);
        d.BufferSize = 0;
        d.BufferFree = 0;
    }
    const bool finalize = d.FinalizeDisc;
    switch (m) {
    case MediaDvdR:
        closeRaw(false, kCloseTrack, S + 1);
        closeRaw(false, kCloseTrack, S + 2);
        // The page of a DVD-R always allows a next border; the border closed last finalizes
        // the disc only when the page says no next session may follow (MMC-5 6.3.3.2).
        if (finalize)
            d.SetWriteParameters(d.TestWrite, d.BurnProof, m, false, true);
        lastClose(closeRaw(false, kCloseSession, S + 3));
        break;
    case MediaDvdPlusR:
        closeRaw(false, kCloseTrack, S + 1);
        if (finalize)
            lastClose(closeRaw(false, kCloseFinalize, 0));
        else
            lastClose(closeRaw(false, kCloseSession, 255));
        break;
    case MediaDvdPlusRDl:
        closeRaw(false, kCloseTrack, S + 1);
        if (finalize)
            lastClose(closeRaw(false, kCloseFinalize, 0));
        else
            lastClose(closeRaw(false, kCloseSession, 0));
        break;
    case MediaDvdPlusRw:
        lastClose(closeRaw(false, kCloseDvdPlusRw, 255));
        break;
    case MediaDvdRwRestricted:
    case MediaDvdRwSequential:
        // A sequential disc is appended to: its track is the last one, not the first.
        closeRaw(false, kCloseTrack, m == MediaDvdRwSequential ? d.GetLastTrackNumber() : 1);
        // A sequential disc's page always allows a next border, as on DVD-R.
        if (finalize && m == MediaDvdRwSequential)
            d.SetWriteParameters(d.TestWrite, d.BurnProof, m, false, true);
        lastClose(closeRaw(true, kCloseSession, 0));
        PollDiscInformation(d, t.longOperationPoll);
        break;
    default: {
        flush(true);
        if (m != MediaDvdRam) {
            PollDiscInformation(d, t.longOperationPoll);
            PollTestUnitReady(d, t.longOperationPoll);
        }
        d.BufferSize = 0;
        d.BufferFree = 0;
        const bool cd = m == MediaCdR || m == MediaCdRw;
        if (!cd) {
            const uint16_t track = d.GetLastTrackNumber();
            if (!closeRaw(false, kCloseTrack, track))
                closeRaw(true, kCloseTrack, track);
        }
        d.SetWriteParameters(d.TestWrite, d.BurnProof, m, !d.FinalizeDisc);
        if (finalize && FinalizesByCloseFunction(m)) {
            lastClose(d.CloseTrackSessionRaw(true, kCloseFinalize, 0, 0, 0) ||
                      d.CloseTrackSessionRaw(false, kCloseFinalize, 0, 0, 0));
        } else {
            lastClose(d.CloseTrackSessionRaw(true, kCloseSession, 0, 0, 0) ||
                      (cd ? d.CloseTrackSessionRaw(true, kCloseTrack, 0, 0, 0)
                          : d.CloseTrackSessionRaw(false, kCloseSession, 0, 0, 0)));
        }
        break;
    }
    }
    if (m != MediaDvdRam)
        PollDiscInformation(d, t.longOperationPoll);
    d.AllowMediumRemoval();
    d.LoadMedium(false); // START STOP UNIT with LoEj and Start: reload the tray
    d.RezeroUnit();
    d.TestUnitReady();
    return flushed && closed;
}

} // namespace quillmere::recorder
