#include "audio/CueBurner.h"

#include "audio/ThreadedWrite.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>
#include <unistd.h>
#include <utility>

namespace quillmere::audio {

using namespace std::chrono_literals;

namespace {

// How long a close of a session left open is waited for, and how often asked after.
constexpr uint32_t kCloseWaitMs = 240000;
constexpr uint32_t kCloseWaitStepMs = 100;

} // namespace

TCueBurner::TCueBurner()
{
    if (::isatty(STDOUT_FILENO)) {
        OnCueTrace = [](const std::string& line) { std::cout << line << '\n'; };
    }
}

TCueBurner::~TCueBurner()
{
    AbortWrite();
    if (m_writer) {
        m_writer->Join();
    }
}

void TCueBurner::SetWriteSpeed(uint16_t speed)
{
    m_writeSpeed = speed;
    // Sent to the drive at once together with the current ReadSpeed, so ReadSpeed has to be set
    // first to take effect here.
    SetCdSpeed(ReadSpeed, speed);
}

void TCueBurner::SetCacheSize(int64_t bytes)
{
    constexpr int64_t kMiB = 1048576;
    // Rounds down to whole MiB: 5000000 becomes 4194304. The minimum is itself a multiple, so the
    // result never falls below it.
    m_cacheSize = std::max(bytes, kMinimumCacheSize) / kMiB * kMiB;
}

uint16_t TCueBurner::BuildCueSheet()
{
    // A catalog number that is not 13 digits cannot go into the Q sub-channel.
    m_layout.SetCatalog(IsCatalogNumber(CDCatalog) ? CDCatalog : std::string());
    return m_layout.BuildCueSheet(WriteMethod, OnCueTrace);
}

bool TCueBurner::IsDiscWritable()
{
    // Bit 1 of the status byte is set for a complete disc, so blank and appendable discs pass. The
    // byte is only fresh after ReadDiscInfo, hence the order.
    return ReadDiscInfo() && !(DiscStatusByte() & 0x02);
}

drive::OpenSessionOutcome TCueBurner::CloseIncompleteSession()
{
    drive::OpenSessionSteps steps;
    steps.readDiscState = [this](uint16_t& lastTrack) -> std::optional<uint8_t> {
        if (!ReadDiscInfo()) {
            return std::nullopt;
        }
        const auto& info = DiscInformation();
        lastTrack = static_cast<uint16_t>(info[11] << 8 | info[6]);
        return static_cast<uint8_t>((info[2] >> 2) & 0x03);
    };
    steps.close = [this](uint8_t function, uint16_t number) {
        return CloseTrackSession(function, number, false);
    };
    steps.beforeSessionClose = [this] {
        // The close is no test: the page must not carry this job's test-write bit.
        const bool testWrite = std::exchange(TestWrite, false);
        SetAudioWriteParameters(UnderrunProtection, true, kSessionFormatCdRomXa, true);
        TestWrite = testWrite;
    };
    steps.waitForClose = [this] {
        for (uint32_t waited = 0; waited < kCloseWaitMs; waited += kCloseWaitStepMs) {
            ReadDiscInfo();
            if (LastAsc() != 0x04) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kCloseWaitStepMs));
        }
    };
    steps.lastSense = [this] { return std::pair(LastAsc(), LastAscq()); };
    return drive::CloseOpenSession(steps);
}

std::string TCueBurner::CurrentFileName() const
{
    std::lock_guard lock(m_textMutex);
    return m_currentFileName;
}

void TCueBurner::SetCurrentFileName(const std::string& name)
{
    std::lock_guard lock(m_textMutex);
    m_currentFileName = name;
}

std::string TCueBurner::ErrorText() const
{
    std::lock_guard lock(m_textMutex);
    return m_errorText;
}

void TCueBurner::SetErrorText(const std::string& text)
{
    std::lock_guard lock(m_textMutex);
    m_errorText = text;
}

int TCueBurner::GetCacheFill() const
{
    std::shared_ptr<TCueCacheThread> cache;
    {
        std::lock_guard lock(m_textMutex);
        // The copied pointer keeps the cache alive while its fill is read, even if Finish drops
        // the member meanwhile.
        cache = m_cache;
    }
    if (!cache || m_cacheSize <= 0) {
        return 0;
    }
    return static_cast<int>(
        std::lround(static_cast<double>(cache->CachedBytes()) * 100.0 / m_cacheSize));
}

void TCueBurner::AbortWrite()
{
    m_abort = true;
    std::shared_ptr<TCueCacheThread> cache;
    {
        std::lock_guard lock(m_textMutex);
        cache = m_cache;
    }
    if (cache) {
        cache->Wake();
    }
}

void TCueBurner::WaitForRecording()
{
    if (m_writer) {
        m_writer->Join();
    }
}

void TCueBurner::Finish(const std::string& error)
{
    {
        std::lock_guard finishing(m_finishing);
        if (UsesBuiltInEmulation()) {
            ReloadASPI();
        }
        // Cleared before the callback, which therefore sees Recording() as false.
        m_recording = false;
        if (OnWriteDone) {
            OnWriteDone(error);
        }
    }
    // Taken only after OnWriteDone has returned: the mutex is not recursive, and a callback asking
    // for ErrorText or CurrentFileName would otherwise block forever.
    std::lock_guard lock(m_textMutex);
    m_cache.reset();
}

bool TCueBurner::BurnCD()
{
    if (m_recording.load()) {
        SetErrorText("A RECORDING IS ALREADY RUNNING");
        return false;
    }
    if (m_writer) {
        m_writer->Join();
        m_writer.reset();
    }
    SetErrorText("");
    const drive::OpenSessionOutcome leftOpen = CloseIncompleteSession();
    if (leftOpen.result == drive::OpenSessionOutcome::Result::NotClosed) {
        SetErrorText(leftOpen.Note());
        return false;
    }
    if (!IsDiscWritable()) {
        DebugMessage(kTextNotWritable, kDebugMedium);
        if (DiscStatusByte() & 0x10) {
            DebugMessage(kTextErasable, kDebugMedium);
        }
        if (leftOpen.result == drive::OpenSessionOutcome::Result::Closed) {
            SetErrorText(leftOpen.Note(false));
        }
        return false;
    }
    if (leftOpen.result == drive::OpenSessionOutcome::Result::Closed) {
        DebugMessage(">>> " + leftOpen.Note(), kDebugMedium);
    }
    // A layout that cannot become a disc is refused before anything is written: no track at
    // all, a file without a track, or more tracks than a CD can number.
    if (BuildCueSheet() != kCueSheetOk || m_layout.TrackCount() == 0) {
        SetErrorText("NO TRACKS TO RECORD");
        return false;
    }
    if (m_layout.TrackCount() > 99) {
        SetErrorText("TOO MANY TRACKS (AT MOST 99)");
        return false;
    }
    m_totalBytes = m_layout.TotalBytes();
    m_writtenBytes = 0;
    m_abort = false;
    auto cache = std::make_shared<TCueCacheThread>(m_layout.Plan(), m_cacheSize,
                                                   m_layout.TotalBytes(), &m_abort);
    {
        std::lock_guard lock(m_textMutex);
        m_cache = cache;
    }
    if (cache->WaitUntilReady()) {
        m_recording = true;
        m_writer =
            std::make_unique<TThreadedWrite>(*this, cache, m_cacheSize, m_layout.TotalBytes());
        m_writer->Start();
        return true;
    }
    // Not started, so no end event: the text tells the caller why.
    const std::string error = cache->ErrorText();
    SetCurrentFileName(cache->CurrentFileName());
    SetErrorText(error.empty() ? std::string(kTextAborted) : error);
    {
        std::lock_guard lock(m_textMutex);
        m_cache.reset();
    }
    return false;
}

CdTextContent TCueBurner::CdTextOfLayout() const
{
    CdTextContent content;
    content.titles.push_back(CDTitle);
    content.performers.push_back(CDPerformer);
    content.songwriters.push_back(CDSongWriter);
    for (const TFiles& file : m_layout.Files()) {
        for (const TTrack& track : file.Tracks) {
            if (track.Continues) {
                continue;
            }
            content.titles.push_back(track.Title);
            content.performers.push_back(track.Performer);
            content.songwriters.push_back(track.Songwriter);
        }
    }
    return content;
}

std::vector<CdTextPack> TCueBurner::CdTextPacks() const
{
    return EncodeCdText(CdTextOfLayout(), static_cast<uint8_t>(m_layout.TrackCount()));
}

std::vector<std::string> TCueBurner::CdTextNotEncodable() const
{
    const CdTextContent content = CdTextOfLayout();
    std::vector<std::string> lost;
    for (const auto* texts : {&content.titles, &content.performers, &content.songwriters}) {
        for (const std::string& text : *texts) {
            if (!CdTextCanHold(text)) {
                lost.push_back(text);
            }
        }
    }
    return lost;
}

bool TCueBurner::CdTextLostInTrackAtOnce() const
{
    return WriteMethod == TWriteMethod::wmTAO && WriteCdText && !CdTextPacks().empty();
}

bool TCueBurner::SupportsCdTextInSessionAtOnce()
{
    alignas(16) std::array<uint8_t, 114> answer{};
    // The feature descriptor follows an 8-byte header. Its code is compared because a drive
    // without the feature may answer with the header alone, and the zeroed buffer then fails the
    // test. Byte 10 bit 0 says the feature is current, byte 12 bit 0 is the R-W bit.
    return GetConfiguration(0x002E, answer.data(), answer.size()) && answer[8] == 0x00 &&
           answer[9] == 0x2E && (answer[10] & 0x01) && (answer[12] & 0x01);
}

} // namespace quillmere::audio
