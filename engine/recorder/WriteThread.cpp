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
// DVD-RAM, and needs the same, or the new session would never be seen.
bool HasOverwritableStart(uint8_t m)
{
    return m == MediaDvdPlusRw || m == MediaDvdRwRestricted || m == MediaDvdRwSequential ||
           m == MediaDvdRam || m == MediaBdRe;
}

bool ExtendsAfterVolume(uint8_t m)
{
    return m == MediaDvdPlusRw || m == MediaDvdRam || m == MediaBdRe;
}

void CloseRaw(TSCSIDevice& device, bool immediate, uint8_t function, uint16_t number)
{
    device.CloseTrackSessionRaw(immediate, function, 0, uint8_t(number >> 8),
                                uint8_t(number & 0xFF));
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
    const uint8_t m = m_jobMediumType;
    d.ResetTransferStats();
    s.volumeAddend = 0;
    if (!s.imageInputMode) {
        d.SetWriteParameters(d.TestWrite, d.BurnProof, m, false);
        d.ReadDiscInformation(64);
        if (m == MediaDvdRwSequential || m == MediaDvdRwRestricted) {
            if (m == MediaDvdRwSequential) {
                if (!d.FormatUnit(kFormatWithList, kFormatDvdRwQuick, 12))
                    d.FormatUnit(kFormatWithList, kFormatDvdRwSecond, 12);
            } else {
                d.FormatUnit(kFormatWithList, kFormatDvdRwRestricted, 12);
            }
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

bool TWriteThread::WriteOverwritableStart(uint32_t count)
{
    TSCSIDevice& d = m_owner.m_device;
    const RecorderTiming& t = m_owner.m_timing;
    const uint8_t* buffer = m_owner.m_engine.writeBuffer.get();
    for (uint32_t attempt = 0;; ++attempt) {
        if (d.Write10(0, SectorsOf(int32_t(count)), count, {buffer, count})) {
            d.SynchronizeCache(false);
            return true;
        }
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
        if (d.Write10(256, 1, image::kSectorSize, sector)) {
            d.SynchronizeCache(false);
            return true;
        }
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
    const uint8_t sessions = d.GetSessionCount();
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
    bool gaveUp = false;
    if (count > 0 && !s.imageInputMode && HasOverwritableStart(m_mediumType)) {
        d.SynchronizeCache(false);
        if (address != 0 && !WriteOverwritableStart(uint32_t(count))) {
            GiveUp();
            gaveUp = true;
        }
    }

    int bufferCountdown = 2;
    while (!gaveUp && count != 0) {
        if (count < 0) {
            image::WaitForBlock(s, std::chrono::milliseconds(10));
            count = image::TakeBlock(s);
            continue;
        }
        if (!WriteBlock(address, uint32_t(count))) {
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

    // The first block at sector 0 made the new ISO 9660 tree the disc's; a UDF anchor that an
    // earlier session left at sector 256 is pointed at the new session in the same way, once
    // every sector of it is on the disc.
    if (!gaveUp && !s.abortFlag && s.udfBridge && s.startAddress != 0 && !s.imageInputMode &&
        HasOverwritableStart(m_mediumType) && s.sectorsWritten >= s.totalSectors &&
        !WriteOverwritableAnchor())
        m_failed = true;

    s.engineStatus = image::kStatusClosing;
    Close(sessions);

    {
        std::unique_lock guard(s.lock);
        s.queueChanged.wait(guard, [&s] { return s.producerFinished.load(); });
        // Fewer sectors than the image holds is never a success, whatever stopped the stream.
        m_failed =
            m_failed || s.errorCode != image::kErrorNone || s.sectorsWritten < s.totalSectors;
        s.engineStatus = image::kStatusIdle;
    }
    // Reported outside the lock: a handler run on this thread may start the next job.
    m_owner.ReportWriteDone(m_failed);
}

void TWriteThread::Close(uint8_t sessionCount)
{
    TSCSIDevice& d = m_owner.m_device;
    const RecorderTiming& t = m_owner.m_timing;
    const uint8_t m = m_mediumType;
    const uint16_t S = sessionCount;
    m_owner.m_driveIdle = true;

    const bool dvdBranch = m == MediaDvdR || m == MediaDvdPlusR || m == MediaDvdPlusRDl ||
                           m == MediaDvdPlusRw || m == MediaDvdRwRestricted ||
                           m == MediaDvdRwSequential;
    if (dvdBranch) {
        d.SynchronizeCache(false);
        d.BufferSize = 0;
        d.BufferFree = 0;
    }
    const bool finalize = d.FinalizeDisc;
    switch (m) {
    case MediaDvdR:
        CloseRaw(d, false, kCloseTrack, S + 1);
        CloseRaw(d, false, kCloseTrack, S + 2);
        // The page of a DVD-R always allows a next border; the border closed last finalizes
        // the disc only when the page says no next session may follow (MMC-5 6.3.3.2).
        if (finalize)
            d.SetWriteParameters(d.TestWrite, d.BurnProof, m, false, true);
        CloseRaw(d, false, kCloseSession, S + 3);
        break;
    case MediaDvdPlusR:
        CloseRaw(d, false, kCloseTrack, S + 1);
        if (finalize)
            CloseRaw(d, false, kCloseFinalize, 0);
        else
            CloseRaw(d, false, kCloseSession, 255);
        break;
    case MediaDvdPlusRDl:
        CloseRaw(d, false, kCloseTrack, S + 1);
        if (finalize)
            CloseRaw(d, false, kCloseFinalize, 0);
        else
            CloseRaw(d, false, kCloseSession, 0);
        break;
    case MediaDvdPlusRw:
        CloseRaw(d, false, kCloseDvdPlusRw, 255);
        break;
    case MediaDvdRwRestricted:
    case MediaDvdRwSequential:
        CloseRaw(d, false, kCloseTrack, 1);
        // A disc the write start could not turn into restricted overwrite is still
        // sequential: its page always allows a next border, as on DVD-R.
        if (finalize && m == MediaDvdRwSequential)
            d.SetWriteParameters(d.TestWrite, d.BurnProof, m, false, true);
        CloseRaw(d, true, kCloseSession, 0);
        PollDiscInformation(d, t.longOperationPoll);
        break;
    default: {
        d.SynchronizeCache(true);
        if (m != MediaDvdRam) {
            PollDiscInformation(d, t.longOperationPoll);
            PollTestUnitReady(d, t.longOperationPoll);
        }
        d.BufferSize = 0;
        d.BufferFree = 0;
        const bool cd = m == MediaCdR || m == MediaCdRw;
        if (!cd) {
            const uint8_t track = d.GetLastTrackNumber();
            if (!d.CloseTrackSessionRaw(false, kCloseTrack, 0, 0, track))
                d.CloseTrackSessionRaw(true, kCloseTrack, 0, 0, track);
        }
        d.SetWriteParameters(d.TestWrite, d.BurnProof, m, !d.FinalizeDisc);
        if (finalize && FinalizesByCloseFunction(m)) {
            if (!d.CloseTrackSessionRaw(true, kCloseFinalize, 0, 0, 0))
                d.CloseTrackSessionRaw(false, kCloseFinalize, 0, 0, 0);
        } else if (!d.CloseTrackSessionRaw(true, kCloseSession, 0, 0, 0)) {
            if (cd)
                d.CloseTrackSessionRaw(true, kCloseTrack, 0, 0, 0);
            else
                d.CloseTrackSessionRaw(false, kCloseSession, 0, 0, 0);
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
}

} // namespace quillmere::recorder
