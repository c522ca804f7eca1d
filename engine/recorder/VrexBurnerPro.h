#pragma once
// TVrexBurnerPro: the data recorder as the window program and the command line see it. It owns
// the image engine's state and one device object; its operations forward to the compilation
// tree, the layout, the write pipeline, verification, erasing and the drive layer. Jobs run on
// worker threads; their end events reach the caller through the event sink it was given, or run
// on the worker when there is none.

#include "drive/ScsiDevice.h"
#include "image/EngineState.h"
#include "image/ImageExtensions.h"
#include "recorder/EngineCodes.h"
#include "recorder/RecorderEvents.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillmere::recorder {

class JobThread;
class TWriteThread;
class TVerifyDiscThread;
class TEraseThread;

// Waits of the recorder's jobs. The defaults are the drive-facing times; tests against the
// virtual recorder shorten them.
struct RecorderTiming
{
    std::chrono::milliseconds longOperationPoll{5000}; // while the drive reports 04h
    std::chrono::milliseconds busyRetry{200};
    std::chrono::milliseconds resetRetry{1000}; // after a reset (ASC 29h)
    std::chrono::milliseconds writeRetry{100};
    std::chrono::milliseconds giveUpPause{100};
};

class TVrexBurnerPro
{
public:
    explicit TVrexBurnerPro(IEventSink* sink = nullptr,
                            drive::DriveBackends backends = drive::DriveBackends::System());
    ~TVrexBurnerPro();
    TVrexBurnerPro(const TVrexBurnerPro&) = delete;
    TVrexBurnerPro& operator=(const TVrexBurnerPro&) = delete;

    // ---- published properties
    bool BurnProof() const { return m_device.BurnProof; }
    void SetBurnProof(bool value) { m_device.BurnProof = value; }
    bool TestWrite() const { return m_device.TestWrite; }
    void SetTestWrite(bool value) { m_device.TestWrite = value; }
    bool FinalizeDisc() const { return m_device.FinalizeDisc; }
    void SetFinalizeDisc(bool value) { m_device.FinalizeDisc = value; }
    bool ReplaceFile() const { return m_engine.replaceFile; }
    void SetReplaceFile(bool value) { m_engine.replaceFile = value; }
    // UTF-8 on this side; the engine keeps the 8-bit and the wide copy.
    std::string VolumeID() const;
    void SetVolumeID(const std::string& value);
    uint32_t CacheSize() const;
    void SetCacheSize(uint32_t megabytes);
    bool JolietFileSystem() const { return m_engine.joliet; }
    void SetJolietFileSystem(bool value) { m_engine.joliet = value; }
    bool ISO9660v1999FS() const { return m_engine.iso9660v1999; }
    void SetISO9660v1999FS(bool value) { m_engine.iso9660v1999 = value; }
    bool UDFBridge() const { return m_engine.udfBridge; }
    void SetUDFBridge(bool value) { m_engine.udfBridge = value; }
    bool RockRidge() const { return m_engine.rockRidge; }
    void SetRockRidge(bool value) { m_engine.rockRidge = value; }
    bool RationalRock() const { return m_engine.rationalRock; }
    void SetRationalRock(bool value) { m_engine.rationalRock = value; }
    std::string Version() const;
    // Empty clears the boot image; otherwise accepted only for an existing file of a boot
    // image's size (the assignment is ignored when not).
    std::string BootImage() const { return m_engine.bootImagePath; }
    void SetBootImage(const std::string& path);

    // ---- events
    image::TAddFileEvent OnAddFile;
    TWriteDoneEvent OnWriteDone;
    TEraseDoneEvent OnEraseDone;
    TVerifyDoneEvent OnVerifyDone;
    TSmartRefGenDoneEvent OnGenerateSmartReferencesDone;

    // ---- compilation and layout
    void ClearCompilation();
    image::TDirEntry* CreateFolder(std::u16string_view parentPath, std::u16string_view name);
    image::TFileEntry* InsertFile(std::u16string_view destinationPath,
                                  const std::string& sourcePath, std::u16string_view shortName,
                                  std::u16string_view longName);
    // Adds the tree of a session on the disc (0: the last) under destinationPath ("\" is the
    // root); returns the session number used, 0 when the disc has no such session (or its last
    // session is incomplete and cannot be closed; LastImportAnomalies says why). Files whose
    // data lies beyond what the session's track recorded, or beyond the disc, are left out
    // with a note; imported files never replace files of the compilation.
    uint16_t ImportSession(uint16_t session, const std::string& destinationPath);
    // Closes the last session when an interrupted recording left it incomplete (open track),
    // so that the next session is not appended into it; true when there was nothing to close
    // or it was closed, with a note in `note` for the latter. False with the reason in `note`
    // when the drive could not close it. Overwritable media have nothing to close.
    bool CloseIncompleteSession(std::string& note);
    // What the last import skipped on a damaged disc, one line each.
    const std::vector<std::string>& LastImportAnomalies() const { return m_lastImportAnomalies; }
    uint32_t PrepareImage();
    int32_t FileCount() const;
    int32_t FolderCount() const;
    std::string FileSourcePath(int32_t index) const;
    std::u16string FileName(int32_t index) const;

    // ---- recording
    // Every start call keeps one contract. True: the job runs and its end event (OnWriteDone,
    // OnVerifyDone with file -1, OnEraseDone) comes exactly once, also when it fails or is
    // aborted. False: nothing runs, no end event will come, and GetErrorText says why. A handler
    // may start the next job, also when it runs on the worker (no sink).
    bool WriteDisc();
    bool BurnImageFile(const std::string& imagePath);
    bool SaveImageFile(const std::string& imagePath);
    // Always start (true): a disc that cannot be verified or erased fails in the end event.
    bool VerifyDisc(uint8_t unused = 0, bool unusedFlag = false);
    bool EraseDisc(uint8_t quick);
    void Abort();
    // Waits until the running job's threads have ended (not from an event handler).
    void WaitForJob();

    // ---- progress and status, safe to poll
    uint16_t EngineStatus() const { return uint16_t(m_engine.engineStatus.load()); }
    uint32_t TotalSectors() const { return m_engine.totalSectors; }
    uint32_t SectorsWritten() const { return m_engine.sectorsWritten; }
    uint32_t CacheFill() const { return uint32_t(m_engine.queuedCount.load()) * image::kBlockSize; }
    uint32_t CacheCapacity() const { return uint32_t(m_engine.capacity) * image::kBlockSize; }
    uint32_t VerifyTotalSectors() const { return m_engine.announcedFileSectors; }
    uint32_t VerifiedSectors() const { return m_verifiedSectors; }
    int32_t ReadingFileIndex() const { return m_engine.readingIndex; }
    int32_t WritingFileIndex() const { return m_engine.writingIndex; }
    uint16_t MeasuredWriteSpeed();
    uint16_t MeasuredReadSpeed();
    // The engine error code when set, else the first drive error that failed the job, else the
    // device's last error code; reading clears it.
    uint32_t GetErrorCode();
    // As GetErrorCode, as text; a drive error carries its sense text ("Hardware Error 3072
    // (MEDIUM ERROR: WRITE ERROR)").
    std::string GetErrorText();

    // ---- drive operations, forwarded to the drive layer
    bool InitializeDevice(bool useASPI, const std::string& aspiLibraryPath,
                          const std::string& commandLogPath);
    uint16_t GetDriveCount() const { return m_device.GetDriveCount(); }
    std::string GetDriveDescription(int index) const;
    bool SelectDrive(int index) { return m_device.SelectDrive(index); }
    bool SelectDriveByLetter(const std::string& letter)
    {
        return m_device.SelectDriveByLetter(letter);
    }
    bool IsRecorder() const { return m_device.IsRecorder(); }
    uint8_t GetCapability(uint8_t number) { return m_device.GetCapability(number); }
    bool LoadMedium(bool immediate) { return m_device.LoadMedium(immediate); }
    bool EjectMedium(bool immediate) { return m_device.EjectMedium(immediate); }
    bool TestUnitReady() { return m_device.TestUnitReady(); }
    // TEST UNIT READY until the drive is no longer busy or becoming ready (a reload, the end of
    // a close), with the write retry rules; a unit attention (new medium) is taken on the way.
    // True when the drive is ready.
    bool WaitUntilReady();
    bool IsErasable() { return m_device.IsErasable(); }
    bool IsDiscWritable() { return m_device.IsDiscWritable(); }
    uint16_t GetSessionCount() { return m_device.GetSessionCount(); }
    drive::TMediaType MediumType() { return m_device.GetMediaType(); }
    uint32_t GetFreeBlocks() { return m_device.GetFreeBlocks(); }
    uint32_t GetDiscCapacity() { return m_device.GetDiscCapacity(); }
    bool SetSpeeds(uint16_t readSpeed, uint16_t writeSpeed)
    {
        return m_device.SetSpeeds(readSpeed, writeSpeed);
    }
    uint16_t GetMaxReadSpeed() { return m_device.GetMaxReadSpeed(); }
    uint16_t GetMaxWriteSpeed() { return m_device.GetMaxWriteSpeed(); }
    uint16_t CurrentMaxWriteSpeed() { return m_device.GetCurrentMaxWriteSpeed(); }
    uint16_t GetCurrentReadSpeed() { return m_device.GetCurrentReadSpeed(); }
    uint16_t GetCurrentWriteSpeed() { return m_device.GetCurrentWriteSpeed(); }
    uint32_t BufferSize() const { return m_device.BufferSize; }
    uint32_t BufferFill() const { return m_device.GetBufferUsed(); }
    bool FlushDriveCache() { return m_device.SynchronizeCache(true); }

    // ---- parts, for the worker threads, the command line and tests
    image::TEngineState& Engine() { return m_engine; }
    drive::TSCSIDevice& Device() { return m_device; }
    RecorderTiming& Timing() { return m_timing; }
    IEventSink* Sink() const { return m_sink; }
    // The medium type read when the current job started.
    drive::TMediaType JobMediumType() const { return m_jobMediumType; }
    bool DriveIdle() const { return m_driveIdle; }
    // The last write job was asked to stop only after all its data was on the disc: its session
    // was closed and is complete.
    bool AbortCameAfterData() const { return m_abortedAfterData; }

private:
    friend class TWriteThread;
    friend class TVerifyDiscThread;
    friend class TEraseThread;

    bool StartDiscWrite();
    void ReportWriteDone(bool failed);
    // Keeps the sense of the device's last command as the job's error unless one is kept
    // already: the first failure is the cause, later ones (closing, polling) follow from it.
    // `fallback` describes a failure that left no sense.
    void KeepJobError(const std::string& fallback = "");
    // The same for a failure described by text alone (no drive sense belongs to it).
    void KeepJobMessage(const std::string& text);
    void ClearJobError();
    // Joins a finished worker unless it is the calling thread (an event handler run on it),
    // which is kept in m_endedJobs until a later call from another thread joins it.
    template <typename Thread> void Retire(std::unique_ptr<Thread>& thread);
    void RetireJobs();

    image::TEngineState m_engine;
    image::TImageExtensions m_extensions; // the UDF bridge and El Torito writers of m_engine
    drive::TSCSIDevice m_device;
    IEventSink* m_sink;
    RecorderTiming m_timing;
    drive::TMediaType m_jobMediumType = drive::MediaNone;
    std::atomic<bool> m_driveIdle{true};
    std::atomic<bool> m_abortedAfterData{false};
    std::atomic<uint32_t> m_verifiedSectors{0};
    uint16_t m_writeSpeedSample = 0;
    uint16_t m_readSpeedSample = 0;
    int m_imageInputFd = -1;
    std::vector<std::string> m_lastImportAnomalies;
    std::mutex m_jobErrorLock;
    uint16_t m_jobErrorCode = 0;
    std::string m_jobErrorText;
    std::unique_ptr<TWriteThread> m_writeThread;
    std::unique_ptr<TVerifyDiscThread> m_verifyThread;
    std::unique_ptr<TEraseThread> m_eraseThread;
    std::vector<std::unique_ptr<JobThread>> m_endedJobs;
};

} // namespace quillmere::recorder
