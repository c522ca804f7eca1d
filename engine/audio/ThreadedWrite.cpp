#include "audio/ThreadedWrite.h"

#include "audio/CueBurner.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quillmere::audio {

namespace {

using namespace std::chrono_literals;

constexpr int kWriteRetries = 5000; // 100 ms apart: 500 seconds per block
constexpr int kCloseRetries = 1000; // 1 second apart
constexpr uint32_t kSyncBetweenTracksMs = 300000;
constexpr uint32_t kSyncAtEndMs = 120000;
constexpr uint32_t kReadyTotalMs = 240000;
constexpr uint32_t kReadyStepMs = 5000;

// Widening each byte first keeps the shift by 24 out of the sign bit of a promoted int.
uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The next writable address of the invisible track (READ TRACK INFORMATION, MMC-5 6.27,
// bytes 12-15, valid when byte 7 bit 0 is set).
bool NextWritableAddress(TCueBurner& burner, int32_t& address)
{
    // address is left alone on a false return, so callers keep the value they had.
    alignas(16) std::array<uint8_t, 40> answer{};
    if (!burner.ReadTrackInformation(0xFF, answer.data(), 0x28)) {
        return false;
    }
    if (!(answer[7] & 0x01)) {
        return false;
    }
    address = static_cast<int32_t>(Be32(answer.data() + 12));
    return true;
}

} // namespace

TThreadedWrite::TThreadedWrite(TCueBurner& burner, std::shared_ptr<TCueCacheThread> cache,
                               int64_t cacheSize, int64_t totalBytes)
    : m_burner(burner), m_cache(std::move(cache)), m_cacheSize(cacheSize), m_totalBytes(totalBytes),
      m_buffer(kBlockAreaBytes)
{
}

TThreadedWrite::~TThreadedWrite()
{
    Join();
    // Destroyed from its own OnWriteDone (a new recording started there): the thread is
    // returning already.
    if (m_thread.joinable()) {
        m_thread.detach();
    }
}

// An earlier thread must have been joined before: assigning to a std::thread that is still
// joinable terminates the program.
void TThreadedWrite::Start()
{
    m_thread = std::thread([this] { Execute(); });
}

// A thread cannot join itself, so a call from the write thread returns with m_thread still
// joinable; the destructor then detaches it.
void TThreadedWrite::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

// The text replaces one the reader has set, and the reader records its own only while the text is
// empty, so this verdict stands whichever thread comes first.
void TThreadedWrite::StopWithError(const std::string& text)
{
    m_cache->StopReading();
    m_cache->SetErrorText(text);
}

uint32_t TThreadedWrite::ConvertToSectorSize(uint32_t length)
{
    if (m_sectorSize == kFrameBytes) {
        return length;
    }
    // Each raw sector keeps its bytes from offset 16 on (after sync and header).
    const uint32_t sectors = length / kFrameBytes;
    // Packs the sectors in place. With a sector size of 2048, sector 1 moves from byte 2368 to
    // 2048, and 27 raw sectors shrink from 63504 to 55296 bytes. Going upwards is required, as a
    // target then never covers a sector not yet moved; source and target of one sector can
    // overlap, hence memmove.
    for (uint32_t i = 0; i < sectors; ++i) {
        std::memmove(m_buffer.data() + i * m_sectorSize, m_buffer.data() + i * kFrameBytes + 16,
                     m_sectorSize);
    }
    return sectors * m_sectorSize;
}

// Sends one block, 27 sectors for 63504 bytes of audio. m_lba advances only after a successful
// write, so a retry repeats the same address with the same data. On false an error text has been
// set, and the caller has to stop.
bool TThreadedWrite::WriteBlock(uint32_t length)
{
    for (int attempt = 1; attempt <= kWriteRetries; ++attempt) {
        if (m_burner.m_abort.load()) {
            StopWithError(kTextAborted);
            std::this_thread::sleep_for(100ms);
            return false;
        }
        if (m_burner.Write10(m_lba, static_cast<uint16_t>(length / m_sectorSize), m_buffer.data(),
                             length)) {
            m_lba += static_cast<int32_t>(length / m_sectorSize);
            return true;
        }
        // Sense code 0x04 means a unit that is not ready and 0x00 that no further information is
        // given; both are waited out like a busy drive, and other codes end the recording at once.
        const bool transient =
            m_burner.Busy() || m_burner.LastAsc() == 0x04 || m_burner.LastAsc() == 0x00;
        if (!transient) {
            StopWithError(std::string(kTextWriterError) + " [" + m_burner.LastErrorText() + "]");
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    StopWithError(kTextWriterBusy);
    return false;
}

// Returns the first block address of the lead-in, or 0 when no CD-Text is to be written; 0 cannot
// be a real result, as valid starts lie below -150.
int32_t TThreadedWrite::CdTextLeadInStart()
{
    if (!m_burner.WriteCdText || m_burner.CdTextPacks().empty() ||
        !m_burner.SupportsCdTextInSessionAtOnce()) {
        return 0;
    }
    // READ TOC/PMA/ATIP format 4 (MMC-5 6.34.3.5): bytes 8-10 hold the start time of the
    // lead-in; minutes of 90 and more count back from 00:00:00.
    alignas(16) std::array<uint8_t, 28> atip{};
    if (!m_burner.ReadAtip(atip.data(), atip.size())) {
        return 0;
    }
    const int32_t minutes = atip[8];
    const int32_t frames = (minutes * 60 + atip[9]) * 75 + atip[10];
    // 450150 is 100 minutes of frames plus the 150 before address 0. A start time of 97:15:00 is
    // 437625 frames and gives -12525.
    const int32_t start = minutes >= 90 ? frames - 450150 : frames - 150;
    return start < -150 ? start : 0;
}

// Fills the lead-in from start up to block -151 with the sub-channel frames, repeated as often as
// needed. subchannel must hold at least one frame, because its frame count is the divisor below.
bool TThreadedWrite::WriteLeadIn(int32_t start, const std::vector<uint8_t>& subchannel)
{
    constexpr int32_t kBlocksPerWrite = 640; // 61440 bytes
    const int32_t frames = static_cast<int32_t>(subchannel.size() / kSubchannelBytesPerFrame);
    std::vector<uint8_t> data(kBlocksPerWrite * kSubchannelBytesPerFrame);
    for (int32_t block = start; block < -150;) {
        // The last write is shortened to stop right before -150, where the program data begins.
        // From -12525 there are 12375 blocks: 19 writes of 640 and one of 215.
        const int32_t count = std::min(kBlocksPerWrite, -150 - block);
        for (int32_t i = 0; i < count; ++i) {
            // Counting from start and not from the current write keeps the repetition unbroken
            // between writes: with 7 frames, the second write begins at frame 640 % 7 = 3.
            const int32_t frame = (block + i - start) % frames;
            std::memcpy(data.data() + i * kSubchannelBytesPerFrame,
                        subchannel.data() + frame * kSubchannelBytesPerFrame,
                        kSubchannelBytesPerFrame);
        }
        const uint32_t length = static_cast<uint32_t>(count) * kSubchannelBytesPerFrame;
        bool written = false;
        for (int attempt = 1; attempt <= kWriteRetries && !written; ++attempt) {
            if (m_burner.m_abort.load()) {
                StopWithError(kTextAborted);
                return false;
            }
            written = m_burner.Write10(block, static_cast<uint16_t>(count), data.data(), length);
            if (!written) {
                if (!(m_burner.Busy() || m_burner.LastAsc() == 0x04 || m_burner.LastAsc() == 0)) {
                    StopWithError(std::string(kTextWriterError) + " [" + m_burner.LastErrorText() +
                                  "]");
                    return false;
                }
                std::this_thread::sleep_for(100ms);
            }
        }
        if (!written) {
            StopWithError(kTextWriterBusy);
            return false;
        }
        block += count;
    }
    return true;
}

bool TThreadedWrite::PrepareNextTrack(uint8_t entryType, size_t nextTrack)
{
    if (!m_burner.SynchronizeCache(false, kSyncBetweenTracksMs) &&
        !(m_burner.Busy() || m_burner.LastAsc() == 0x04)) {
        // A write error the drive reports late, with the flush: the track lost audio.
        StopWithError(std::string(kTextWriterError) + " [" + m_burner.LastErrorText() +
                      "; the drive could not write its cache to the disc]");
        return false;
    }
    // MMC-5 6.3: a track-at-once track stays open (and the next one would run on in it) until
    // CLOSE TRACK closes it.
    bool closed = m_burner.CloseTrack(false);
    for (int attempt = 0;
         !closed && attempt < kCloseRetries && (m_burner.Busy() || m_burner.LastAsc() == 0x04);
         ++attempt) {
        std::this_thread::sleep_for(1s);
        closed = m_burner.CloseTrack(false);
    }
    if (!closed) {
        // The next track would run on inside this one: the disc would hold fewer tracks than
        // the recording says.
        StopWithError(std::string(kTextWriterError) + " [" + m_burner.LastErrorText() +
                      "; the track could not be closed]");
        return false;
    }
    m_burner.TestUnitReady(5000);
    m_burner.RezeroUnit();
    m_burner.ReadDiscInfo();
    const bool audio = entryType == kFileCodeWave;
    if (audio) {
        m_burner.SetAudioWriteParameters(m_burner.UnderrunProtection, false, kSessionFormatCdRomXa,
                                         true, nextTrack);
    }
    int32_t address = 0;
    if (NextWritableAddress(m_burner, address)) {
        m_lba = address;
    }
    if (m_burner.PerformOPC) {
        m_burner.SendOpcInformation();
    }
    m_sectorSize = audio ? 2352 : 2332;
    return true;
}

void TThreadedWrite::Close(uint8_t mediumType)
{
    const bool trackAtOnce = m_burner.WriteMethod == TWriteMethod::wmTAO;
    m_burner.SetCloseAfterCommand(true);
    bool flushed = m_burner.SynchronizeCache(true, kSyncAtEndMs);
    for (int attempt = 0;
         !flushed && attempt < kCloseRetries && (m_burner.Busy() || m_burner.LastAsc() == 0x04);
         ++attempt) {
        std::this_thread::sleep_for(1s);
        flushed = m_burner.SynchronizeCache(true, kSyncAtEndMs);
    }
    // A write error the drive reports with the flush lost audio; in disc-at-once the flush
    // also closes the session.
    if (!flushed && m_cache->ErrorText().empty()) {
        StopWithError(std::string(kTextWriterError) + " [" + m_burner.LastErrorText() +
                      "; the drive could not write its cache to the disc]");
    }
    if (trackAtOnce) {
        // The drive may still be flushing its cache (the synchronize was immediate); the page
        // that says whether the disc stays open must reach it before the session is closed.
        for (int attempt = 0; attempt < kCloseRetries; ++attempt) {
            if (m_burner.SetAudioWriteParameters(m_burner.UnderrunProtection,
                                                 !m_burner.FinalizeDisc, kSessionFormatCdRomXa,
                                                 true) ||
                !(m_burner.Busy() || m_burner.LastAsc() == 0x04)) {
                break;
            }
            std::this_thread::sleep_for(1s);
        }
        const bool immediate = !m_burner.Quirks().noImmediateClose;
        bool closed = m_burner.CloseSession(immediate);
        for (int attempt = 0; !closed && attempt < kCloseRetries; ++attempt) {
            if (m_burner.Busy() || m_burner.LastAsc() == 0x04) {
                std::this_thread::sleep_for(1s);
                closed = m_burner.CloseSession(immediate);
            } else {
                closed = m_burner.CloseSession(immediate); // once more, then go on
                break;
            }
        }
        // Without its table of contents the session cannot be played: that is no recording.
        if (!closed && m_cache->ErrorText().empty()) {
            StopWithError(std::string(kTextWriterError) + " [" + m_burner.LastErrorText() +
                          "; the session could not be closed]");
        }
    }
    m_burner.WaitUntilReady(kReadyTotalMs, kReadyStepMs, mediumType);
    m_burner.RestoreWriteParameters(mediumType);
    m_burner.LoadMedium();
    m_burner.AllowMediumRemoval();
    if (mediumType != 5 && mediumType != 6 && mediumType != 8 && mediumType != 9 &&
        mediumType != 10) {
        m_burner.RezeroUnit();
    }
}

void TThreadedWrite::Execute()
{
    TCueBurner& burner = m_burner;
    const bool trackAtOnce = burner.WriteMethod == TWriteMethod::wmTAO;
    const std::vector<TFilesQue>& plan = burner.Layout().Plan();
    m_bufferPollCountdown = 5;
    burner.m_writtenBytes = trackAtOnce ? kTwoSecondsBytes : 0;
    burner.m_currentTrack = 1;
    m_cache->SetErrorText("");

    const uint8_t mediumType = burner.GetDiscType();
    burner.TestUnitReady(5000);
    burner.LoadMedium();
    burner.TestUnitReady(5000);
    burner.RezeroUnit();
    burner.SetCdSpeed(burner.ReadSpeed, burner.WriteSpeed());
    const uint16_t speed = burner.ReadDeviceCapabilities() ? burner.CurrentWriteSpeed() : 0;
    for (int i = 0; i < 2; ++i) {
        burner.SetAudioWriteParameters(burner.UnderrunProtection, false, kSessionFormatCdRomXa,
                                       false);
    }
    burner.ReadDiscInfo();
    burner.DebugMessage(std::string(">>> STARTING WRITE PROCESS ON ") + DiscTypeName(mediumType) +
                            " AT " + std::to_string(speed) + "X ",
                        kDebugProgress);
    if (burner.TestWrite) {
        burner.DebugMessage(std::string(">>> ") + kTextTestWrite, kDebugProgress);
    }

    const TFilesQue first = plan.empty() ? TFilesQue{} : plan.front();
    if (!trackAtOnce) {
        alignas(16) std::array<uint8_t, 40> trackInfo{};
        burner.ReadTrackInformation(0xFF, trackInfo.data(), 0x28);
        m_lba = -150;
        if (first.EntryType == kFileCodeWave) {
            m_sectorSize = 2352;
        } else if (first.TrackType == ttAudio) {
            m_sectorSize = 2352;
        } else if (first.TrackType == ttMode1_2352) {
            m_sectorSize = 2048;
        } else {
            m_sectorSize = 2336;
        }
        if (burner.Layout().RawSectors()) {
            m_sectorSize = 2352; // the image's sectors go as they are
        }
        std::vector<uint8_t> sheet;
        for (const CueSheetEntry& entry : burner.Layout().CueSheet()) {
            sheet.insert(sheet.end(), entry.begin(), entry.end());
        }
        // CD-Text goes into the lead-in: its cue entry announces R-W sub-channel data from
        // the host (data form bits 7-6 = 01b).
        // The catalog number's entries (ADR 2) come before the lead-in entry.
        const int32_t leadInStart = CdTextLeadInStart();
        size_t leadIn = 0;
        while (leadIn + 8 <= sheet.size() && (sheet[leadIn] & 0x0F) != 0x01) {
            leadIn += 8;
        }
        const bool textInLeadIn =
            leadInStart != 0 && leadIn + 8 <= sheet.size() && sheet[leadIn + 1] == 0x00;
        if (textInLeadIn) {
            sheet[leadIn + 3] |= 0x40;
        }
        if (!burner.SendCueSheet(sheet.data(), static_cast<uint32_t>(sheet.size()))) {
            burner.DebugMessage(kTextBurnStartFailed, kDebugProgress);
            m_cache->StopReading();
            burner.Finish(kTextCueSheetFailed);
            return;
        }
        burner.DebugMessage(kTextBurnStarted, kDebugProgress);
        if (textInLeadIn) {
            burner.DebugMessage(">>> WRITING CD-TEXT", kDebugProgress);
            WriteLeadIn(leadInStart, CdTextSubchannel(burner.CdTextPacks()));
        }
    } else {
        const bool audio = first.EntryType == kFileCodeWave;
        burner.SetAudioWriteParameters(burner.UnderrunProtection, false, kSessionFormatCdRomXa,
                                       audio, 1);
        m_sectorSize = audio ? 2352 : 2332;
        // The first track starts at the next writable address (0 on a blank disc), so that a
        // disc left open by an earlier track-at-once recording is appended to.
        m_lba = 0;
        int32_t address = 0;
        if (NextWritableAddress(burner, address)) {
            m_lba = address;
        }
    }

    burner.SetCloseAfterCommand(false);
    TCueCacheThread::BlockInfo info;
    int n = m_cache->ErrorText().empty() ? m_cache->WaitForBlock(m_buffer.data(), info)
                                         : TCueCacheThread::kEndOfData;
    if (trackAtOnce && burner.PerformOPC) {
        burner.SendOpcInformation();
    }
    while (n > 0 && m_cache->ErrorText().empty()) {
        burner.SetCurrentFileName(m_cache->CurrentFileName());
        burner.m_writtenBytes += n;
        const uint32_t length = ConvertToSectorSize(static_cast<uint32_t>(n));
        if (m_bufferPollCountdown == 0) {
            uint32_t size = 0;
            uint32_t free = 0;
            if (burner.ReadBufferCapacity(size, free)) {
                burner.m_deviceBufferSize = size;
                burner.m_deviceFreeBufferSize = free;
                m_bufferPollCountdown = 5;
            }
        }
        --m_bufferPollCountdown;
        if (!WriteBlock(length)) {
            break;
        }
        if (info.trackEnd) {
            const size_t nextTrack = static_cast<size_t>(burner.m_currentTrack.load()) + 1;
            if (trackAtOnce && !PrepareNextTrack(info.entryType, nextTrack)) {
                break;
            }
            const int tracks = static_cast<int>(burner.Layout().TrackCount());
            burner.m_currentTrack = std::min(burner.m_currentTrack.load() + info.trackEnd, tracks);
        }
        if (burner.m_abort.load()) {
            StopWithError(kTextAborted);
            break;
        }
        n = m_cache->WaitForBlock(m_buffer.data(), info);
        if (n == TCueCacheThread::kNoBlockYet && burner.m_abort.load()) {
            StopWithError(kTextAborted);
        }
    }
    if (burner.m_abort.load() && m_cache->ErrorText().empty()) {
        StopWithError(kTextAborted);
    }
    if (!m_cache->ErrorText().empty()) {
        burner.m_deviceBufferSize = 0;
        burner.m_deviceFreeBufferSize = 0;
    }
    Close(mediumType);
    burner.Finish(m_cache->ErrorText());
}

} // namespace quillmere::audio
