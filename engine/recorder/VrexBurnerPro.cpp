#include "recorder/VrexBurnerPro.h"

#include "drive/MediaType.h"
#include "drive/SenseText.h"
#include "image/CacheThread.h"
#include "image/CompilationTree.h"
#include "image/ImageFileWriter.h"
#include "image/ImageLayout.h"
#include "image/TextCodec.h"
#include "recorder/DriveWaits.h"
#include "recorder/EraseThread.h"
#include "recorder/RecorderProperties.h"
#include "recorder/VerifyDiscThread.h"
#include "recorder/WriteThread.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::recorder {

TVrexBurnerPro::TVrexBurnerPro(IEventSink* sink, drive::DriveBackends backends)
    : m_device(std::move(backends)), m_sink(sink)
{
    // A default-constructed RecorderProperties is the one source of the initial values, shared out
    // here between device and engine.
    const RecorderProperties defaults;
    m_device.BurnProof = defaults.BurnProof;
    m_device.TestWrite = defaults.TestWrite;
    m_device.FinalizeDisc = defaults.FinalizeDisc;
    m_engine.replaceFile = defaults.ReplaceFile;
    m_engine.joliet = defaults.JolietFileSystem;
    m_engine.iso9660v1999 = defaults.ISO9660v1999FS;
    m_engine.udfBridge = defaults.UDFBridge;
    m_extensions.Attach(m_engine);
    m_engine.cacheSize = uint32_t(defaults.CacheSizeBytes);
}

TVrexBurnerPro::~TVrexBurnerPro()
{
    image::RaiseAbort(m_engine);
    RetireJobs();
    m_device.CloseDevice();
    image::ClearCompilation(m_engine);
    if (m_imageInputFd >= 0)
        close(m_imageInputFd);
}

template <typename Thread> void TVrexBurnerPro::Retire(std::unique_ptr<Thread>& thread)
{
    if (!thread)
        return;
    if (thread->IsCurrentThread()) {
        // Called from a handler on this very worker: it still runs until the handler returns.
        m_endedJobs.push_back(std::move(thread));
        return;
    }
    thread.reset();
}

void TVrexBurnerPro::RetireJobs()
{
    std::erase_if(m_endedJobs, [](const std::unique_ptr<JobThread>& job) {
        return !job->IsCurrentThread(); // joined as it goes
    });
    Retire(m_writeThread);
    Retire(m_verifyThread);
    Retire(m_eraseThread);
    image::JoinJob(m_engine);
}

void TVrexBurnerPro::WaitForJob()
{
    RetireJobs();
}

// ---- properties

std::string TVrexBurnerPro::VolumeID() const
{
    std::u16string text;
    // The engine's 8-bit copy is Windows-1252, so each byte is widened to one UTF-16 unit before
    // the conversion to UTF-8.
    for (char c : m_engine.volumeId)
        text.push_back(image::Windows1252ToUtf16(uint8_t(c)));
    return image::Utf16ToUtf8(text);
}

void TVrexBurnerPro::SetVolumeID(const std::string& value)
{
    image::SetVolumeId(m_engine, image::Utf8ToUtf16(value));
}

uint32_t TVrexBurnerPro::CacheSize() const
{
    // Reports the size in effect, not the one asked for: after setting 1 this returns 2.
    return CacheMiBForBytes(m_engine.cacheSize);
}

void TVrexBurnerPro::SetCacheSize(uint32_t megabytes)
{
    m_engine.cacheSize = uint32_t(CacheBytesForMiB(megabytes));
}

std::string TVrexBurnerPro::Version() const
{
    return std::string(kRecorderVersion);
}

void TVrexBurnerPro::SetBootImage(const std::string& path)
{
    if (path.empty()) {
        m_engine.bootImagePath.clear();
        m_engine.bootImageSize = 0;
        return;
    }
    struct stat info
    {
    };
    // A refused path leaves the previous boot image and its size in place.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !IsAcceptedBootImageSize(uint64_t(info.st_size)))
        return;
    m_engine.bootImagePath = path;
    m_engine.bootImageSize = uint32_t(info.st_size);
}

// ---- compilation

void TVrexBurnerPro::ClearCompilation()
{
    image::ClearCompilation(m_engine);
}

image::TDirEntry* TVrexBurnerPro::CreateFolder(std::u16string_view parentPath,
                                               std::u16string_view name)
{
    return image::CreateFolder(m_engine, parentPath, name);
}

image::TFileEntry* TVrexBurnerPro::InsertFile(std::u16string_view destinationPath,
                                              const std::string& sourcePath,
                                              std::u16string_view shortName,
                                              std::u16string_view longName)
{
    return image::InsertFile(m_engine, destinationPath, sourcePath, shortName, longName, OnAddFile);
}

uint32_t TVrexBurnerPro::PrepareImage()
{
    // The status shows the layout phase while the call runs; it works on the calling thread and is
    // idle again on return.
    m_engine.engineStatus = int16_t(EngineStatusCode::ComputingLayout);
    const uint32_t sectors = image::PrepareImage(m_engine);
    m_engine.engineStatus = image::kStatusIdle;
    return sectors;
}

int32_t TVrexBurnerPro::FileCount() const
{
    return image::FileCount(m_engine);
}
int32_t TVrexBurnerPro::FolderCount() const
{
    return image::FolderCount(m_engine);
}
std::string TVrexBurnerPro::FileSourcePath(int32_t index) const
{
    return image::FileSourcePath(m_engine, index);
}
std::u16string TVrexBurnerPro::FileName(int32_t index) const
{
    return image::FileName(m_engine, index);
}

// ---- recording

void TVrexBurnerPro::ReportWriteDone(bool failed)
{
    // The handler is copied into the call, since a sink may run it after OnWriteDone has been
    // changed.
    const TWriteDoneEvent handler = OnWriteDone;
    if (!handler)
        return;
    DeliverEvent(m_sink, RecorderEventKind::WriteDone,
                 [handler, this, failed] { handler(this, 0, failed); });
}

bool TVrexBurnerPro::WriteDisc()
{
    RetireJobs();
    ClearJobError();
    m_engine.imagePath.clear();
    m_engine.imageInputMode = false;
    m_engine.imageOutputMode = false;
    m_engine.errorCode = image::kErrorNone;
    if (!m_engine.prepared) {
        image::SetEngineError(m_engine, image::kErrorDataNotPrepared, "", "");
        return false;
    }
    m_jobMediumType = m_device.GetMediaType();
    m_abortedAfterData = false;
    return StartDiscWrite();
}

bool TVrexBurnerPro::BurnImageFile(const std::string& imagePath)
{
    RetireJobs();
    ClearJobError();
    m_engine.imagePath = imagePath;
    m_engine.imageInputMode = true;
    m_engine.imageOutputMode = false;
    m_engine.totalSectors = 0;
    m_engine.errorCode = image::kErrorNone;
    if (m_imageInputFd >= 0)
        close(m_imageInputFd);
    m_imageInputFd = open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info
    {
    };
    if (m_imageInputFd < 0 || fstat(m_imageInputFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = m_imageInputFd < 0 ? errno : EISDIR;
        if (m_imageInputFd >= 0)
            close(m_imageInputFd);
        m_imageInputFd = -1;
        image::SetEngineError(m_engine, image::kErrorOpeningFile, imagePath, std::strerror(error));
        return false;
    }
    m_engine.imageFileHandle = m_imageInputFd;
    m_engine.totalSectors =
        uint32_t((uint64_t(info.st_size) + image::kSectorSize - 1) / image::kSectorSize);
    m_jobMediumType = m_device.GetMediaType();
    // Checked before anything is written: an image has sectors, and it is written from sector 0,
    // which only a blank disc or an overwritable medium takes.
    std::string refusal;
    if (info.st_size == 0)
        refusal = imagePath + ": the image is empty";
    else if (!drive::IsOverwritableMedium(m_jobMediumType) &&
             !(m_device.ReadDiscInformation(64) && m_device.DiscInfo.DiscStatus() == 0))
        refusal = std::string("an image is written from the start of the disc: the ") +
                  drive::MediaTypeName(m_jobMediumType) +
                  " in the drive is not blank (an image needs a blank disc, or a rewritable "
                  "one that can be overwritten)";
    if (!refusal.empty()) {
        close(m_imageInputFd);
        m_imageInputFd = -1;
        m_engine.imageFileHandle = -1;
        KeepJobMessage(refusal);
        return false;
    }
    m_abortedAfterData = false;
    return StartDiscWrite();
}

bool TVrexBurnerPro::SaveImageFile(const std::string& imagePath)
{
    RetireJobs();
    m_engine.imagePath = imagePath;
    m_engine.imageInputMode = false;
    m_engine.errorCode = image::kErrorNone;
    // No O_TRUNC on a file that is already empty (the command line's temporary file): ext4
    // flushes a file truncated to zero when it is closed, seconds for a large image.
    const int fd = open(imagePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    struct stat existing
    {
    };
    if (fd >= 0 && (fstat(fd, &existing) != 0 || existing.st_size > 0) && ftruncate(fd, 0) != 0) {
        image::SetEngineError(m_engine, image::kErrorCreatingFile, imagePath, std::strerror(errno));
        close(fd);
        return false;
    }
    if (fd < 0) {
        image::SetEngineError(m_engine, image::kErrorCreatingFile, imagePath, std::strerror(errno));
        return false;
    }
    m_engine.imageOutputMode = true;
    const TWriteDoneEvent handler = OnWriteDone;
    IEventSink* sink = m_sink;
    return image::StartImageFileJob(m_engine, fd, imagePath, [this, handler, sink](bool failed) {
        if (handler)
            DeliverEvent(sink, RecorderEventKind::WriteDone,
                         [handler, this, failed] { handler(this, 0, failed); });
    });
}

bool TVrexBurnerPro::VerifyDisc(uint8_t, bool)
{
    RetireJobs();
    ClearJobError();
    m_engine.engineStatus = int16_t(EngineStatusCode::VerificationStarted);
    m_engine.abortFlag = false;
    m_verifyThread = std::make_unique<TVerifyDiscThread>(*this);
    m_verifyThread->Start();
    return true;
}

bool TVrexBurnerPro::EraseDisc(uint8_t quick)
{
    RetireJobs();
    ClearJobError();
    m_engine.engineStatus = int16_t(EngineStatusCode::EraseStarted);
    m_eraseThread = std::make_unique<TEraseThread>(*this, quick == 1);
    m_eraseThread->Start();
    return true;
}

void TVrexBurnerPro::Abort()
{
    image::AbortJob(m_engine);
}

// ---- progress

uint16_t TVrexBurnerPro::MeasuredWriteSpeed()
{
    // Returns the sample taken by the call before and stores a fresh one, so the first call yields
    // 0. The division by 1024 rounds up: 1500 becomes 2.
    const uint16_t previous = m_writeSpeedSample;
    m_writeSpeedSample = uint16_t((m_device.GetAverageTransferRate() + 1023) / 1024);
    return previous;
}

uint16_t TVrexBurnerPro::MeasuredReadSpeed()
{
    // Works like the write speed but with its own sample, so polling one does not disturb the
    // other.
    const uint16_t previous = m_readSpeedSample;
    m_readSpeedSample = uint16_t((m_device.GetAverageTransferRate() + 1023) / 1024);
    return previous;
}

void TVrexBurnerPro::KeepJobError(const std::string& fallback)
{
    std::lock_guard guard(m_jobErrorLock);
    if (m_jobErrorCode != 0 || !m_jobErrorText.empty())
        return;
    const uint8_t* sense = m_device.LastSense.data();
    const uint8_t key = sense[2] & 0x0F;
    m_jobErrorCode = uint16_t(sense[12] << 8 | sense[13]);
    if (key == 0 && m_jobErrorCode == 0) {
        m_jobErrorText = fallback.empty() ? "the drive reported a failure without sense data"
                                          : fallback;
        return;
    }
    m_jobErrorText = drive::SenseKeyText(sense) + ": " + drive::AscTextOrNumbers(sense[12], sense[13]);
    if (!fallback.empty())
        m_jobErrorText += "; " + fallback;
}

void TVrexBurnerPro::KeepJobMessage(const std::string& text)
{
    std::lock_guard guard(m_jobErrorLock);
    if (m_jobErrorCode == 0 && m_jobErrorText.empty())
        m_jobErrorText = text;
}

void TVrexBurnerPro::ClearJobError()
{
    std::lock_guard guard(m_jobErrorLock);
    m_jobErrorCode = 0;
    m_jobErrorText.clear();
}

uint32_t TVrexBurnerPro::GetErrorCode()
{
    const int32_t engineCode = m_engine.errorCode.exchange(0);
    if (engineCode != 0)
        return uint32_t(engineCode);
    {
        std::lock_guard guard(m_jobErrorLock);
        if (m_jobErrorCode != 0 || !m_jobErrorText.empty()) {
            const uint16_t code = m_jobErrorCode;
            m_jobErrorCode = 0;
            m_jobErrorText.clear();
            m_device.TakeLastErrorCode();
            return code;
        }
    }
    return m_device.TakeLastErrorCode();
}

std::string TVrexBurnerPro::GetErrorText()
{
    if (m_engine.errorCode != 0) {
        std::string text = image::EngineErrorText(m_engine);
        m_engine.errorCode = 0;
        return text;
    }
    {
        std::lock_guard guard(m_jobErrorLock);
        if (m_jobErrorCode != 0 || !m_jobErrorText.empty()) {
            std::string text = m_jobErrorCode != 0
                                   ? HardwareErrorText(m_jobErrorCode) + " (" + m_jobErrorText + ")"
                                   : m_jobErrorText;
            m_jobErrorCode = 0;
            m_jobErrorText.clear();
            m_device.TakeLastErrorCode();
            return text;
        }
    }
    const uint16_t code = m_device.TakeLastErrorCode();
    if (code == 0)
        return "Unknown/No Error!";
    return HardwareErrorText(code);
}

// ---- drive

bool TVrexBurnerPro::WaitUntilReady()
{
    uint32_t attentions = 0;
    for (uint32_t attempt = 0; attempt < kReadyAttempts; ++attempt) {
        if (m_device.TestUnitReady())
            return true;
        if ((m_device.LastSense[2] & 0x0F) == 0x06 && ++attentions < 8)
            continue;
        if (!BecomingReady(m_device))
            return false;
        std::this_thread::sleep_for(m_timing.busyRetry);
    }
    return false;
}

bool TVrexBurnerPro::InitializeDevice(bool useASPI, const std::string& aspiLibraryPath,
                                      const std::string& commandLogPath)
{
    return m_device.InitializeDevice(useASPI, aspiLibraryPath, commandLogPath);
}

std::string TVrexBurnerPro::GetDriveDescription(int index) const
{
    // A null description becomes an empty string, as a std::string must not be built from a null
    // pointer.
    const char* text = m_device.GetDriveDescription(index);
    return text ? text : "";
}

} // namespace quillmere::recorder
