#pragma once
// TCueBurner: records audio CDs session at once (with a cue sheet) or track at once from the
// in-memory layout, on a read-ahead thread and a writer thread, and reports the end through
// OnWriteDone with an empty text on success.

#include "audio/AudioDevice.h"
#include "audio/CdText.h"
#include "audio/CueCacheThread.h"
#include "audio/CueLayout.h"
#include "drive/OpenSession.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillmere::audio {

constexpr int64_t kDefaultCacheSize = 4194304;
constexpr int64_t kMinimumCacheSize = 2097152;

// Texts of OnWriteDone and OnDebugMessage.
constexpr const char* kTextWriterBusy = "WRITER BUSY/BUFFER FULL";
constexpr const char* kTextWriterError = "WRITER ERROR";
constexpr const char* kTextCueSheetFailed = "SEND CUE SHEET FAILED";
constexpr const char* kTextNotWritable = ">>> DISC IS NOT WRITABLE";
constexpr const char* kTextErasable = ">>> BUT DISC IS ERASABLE, ERASE IT FIRST";
constexpr const char* kTextTestWrite = "TEST/DUMMY WRITE";
constexpr const char* kTextBurnStarted = ">>> BURN PROCESS STARTED";
constexpr const char* kTextBurnStartFailed = ">>> BURN PROCESS START FAILED";

// The session format of the write parameters page (CD-ROM XA).
constexpr uint8_t kSessionFormatCdRomXa = 0x20;

// Debug message types.
constexpr uint8_t kDebugCommand = 0;
constexpr uint8_t kDebugProgress = 1;
constexpr uint8_t kDebugMedium = 4;

class TThreadedWrite;

class TCueBurner : public TSCSIDevice
{
public:
    using WriteDoneEvent = std::function<void(const std::string& error)>;

    TCueBurner();
    ~TCueBurner() override;

    // Published properties.
    bool UnderrunProtection = true;
    bool FinalizeDisc = false;
    bool TestWrite = false;
    TWriteMethod WriteMethod = TWriteMethod::wmTAO;
    bool PerformOPC = false;
    uint16_t ReadSpeed = 0;
    std::string CDTitle;
    std::string CDSongWriter;
    std::string CDPerformer;
    std::string CDCatalog;
    // Beyond the stored properties: write CD-Text in session-at-once mode when the drive can.
    bool WriteCdText = true;
    WriteDoneEvent OnWriteDone;

    static const char* Version() { return "1.20.0"; }
    bool Erasing() const { return false; }
    uint16_t WriteSpeed() const { return m_writeSpeed; }
    void SetWriteSpeed(uint16_t speed);
    int64_t CacheSize() const { return m_cacheSize; }
    void SetCacheSize(int64_t bytes);

    // Layout.
    bool AddFile(const std::string& fileName, uint8_t fileType)
    {
        return m_layout.AddFile(fileName, fileType);
    }
    void AddTrack(uint8_t trackType) { m_layout.AddTrack(trackType); }
    bool AddIndex(int minutes, int seconds, int frames)
    {
        return m_layout.AddIndex(minutes, seconds, frames);
    }
    void SetPregap(uint32_t frames) { m_layout.SetPregap(frames); }
    void SetPostgap(uint32_t frames) { m_layout.SetPostgap(frames); }
    void SetFirstIndexIsZero(bool zero) { m_layout.SetFirstIndexIsZero(zero); }
    void ContinuePreviousTrack(int firstIndexNumber)
    {
        m_layout.ContinuePreviousTrack(firstIndexNumber);
    }
    void SetRawSectors(bool raw) { m_layout.SetRawSectors(raw); }
    bool SetIsrc(const std::string& isrc) { return m_layout.SetIsrc(isrc); }
    void SetControl(uint8_t control) { m_layout.SetControl(control); }
    void SetTrackText(const std::string& title, const std::string& performer,
                      const std::string& songwriter)
    {
        m_layout.SetTrackText(title, performer, songwriter);
    }
    void ClearTracks() { m_layout.ClearTracks(); }
    uint16_t BuildCueSheet();
    const CueLayout& Layout() const { return m_layout; }
    // Where the layout trace goes; by default standard output when it is a terminal.
    CueLayout::TraceSink OnCueTrace;

    bool IsDiscWritable();
    // Closes the last session when an interrupted recording (a killed program, a disc-at-once
    // run cut off before its lead-out) left it incomplete, so that the next recording is not
    // refused by the drive halfway; BurnCD does it first as well.
    drive::OpenSessionOutcome CloseIncompleteSession();
    // True: the recording runs and OnWriteDone comes exactly once, also on failure or abort.
    // False: nothing was written, OnWriteDone will not come, and ErrorText says why (empty
    // when the disc is not writable, the debug messages then tell, unless a session left open
    // was closed first).
    bool BurnCD();
    void AbortWrite();
    int GetCacheFill() const;
    bool Recording() const { return m_recording.load(); }
    // Blocks until the writer of the last BurnCD has ended (for callers without an event loop).
    void WaitForRecording();

    int64_t TotalBytes() const { return m_totalBytes.load(); }
    int64_t WrittenBytes() const { return m_writtenBytes.load(); }
    uint32_t DeviceBufferSize() const { return m_deviceBufferSize.load(); }
    uint32_t DeviceFreeBufferSize() const { return m_deviceFreeBufferSize.load(); }
    std::string CurrentFileName() const;
    // Number of the track being written (1-based; 0 before the first).
    int CurrentTrack() const { return m_currentTrack.load(); }
    // The component's error text (shown after a failed start, and inside "WRITER ERROR [...]").
    std::string ErrorText() const;

    // Mode page 05h for a recording, and back to a plain track-at-once page afterwards. A
    // track-at-once audio page carries the layout's catalog number and the ISRC of its track
    // number isrcTrack (1-based; 0 for none), which the drive writes into the Q sub-channel of
    // the track that follows.
    bool SetAudioWriteParameters(bool underrunProtection, bool multiSession, uint8_t sessionFormat,
                                 bool audioTrack, size_t isrcTrack = 0);
    bool RestoreWriteParameters(uint8_t mediumType);
    bool WaitUntilReady(uint32_t totalMs, uint32_t stepMs, uint8_t mediumType);

    // True when the drive records R-W sub-channel data in session-at-once mode (GET
    // CONFIGURATION feature 002Eh, CD Mastering, R-W bit).
    bool SupportsCdTextInSessionAtOnce();
    // The CD-Text packs of the current layout and properties (empty when there is no text).
    std::vector<CdTextPack> CdTextPacks() const;
    // The texts of the disc and its tracks that CD-Text cannot hold as they are.
    std::vector<std::string> CdTextNotEncodable() const;
    // The layout has CD-Text to write and the recording is track-at-once, where no drive takes
    // it (the drive writes the lead-in itself when the session is closed; only session-at-once
    // brings the host's lead-in).
    bool CdTextLostInTrackAtOnce() const;

private:
    friend class TThreadedWrite;

    void SetCurrentFileName(const std::string& name);
    void SetErrorText(const std::string& text);
    void Finish(const std::string& error);
    CdTextContent CdTextOfLayout() const;

    CueLayout m_layout;
    uint16_t m_writeSpeed = 0;
    int64_t m_cacheSize = kDefaultCacheSize;

    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_recording{false};
    std::atomic<int64_t> m_totalBytes{0};
    std::atomic<int64_t> m_writtenBytes{0};
    std::atomic<uint32_t> m_deviceBufferSize{0};
    std::atomic<uint32_t> m_deviceFreeBufferSize{0};
    std::atomic<int> m_currentTrack{0};

    mutable std::mutex m_textMutex;
    std::string m_currentFileName;
    std::string m_errorText;

    std::mutex m_finishing; // held while a recording closes, until OnWriteDone returned
    std::shared_ptr<TCueCacheThread> m_cache;
    std::unique_ptr<TThreadedWrite> m_writer;
};

} // namespace quillmere::audio
