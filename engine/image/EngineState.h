#pragma once
// The data engine's state record. The recorder component holds one inline; every operation of
// the tree, the layout and the producer takes it.

#include "common/Result.h"
#include "image/EngineTypes.h"
#include "image/EntryStore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillmere::image {

struct TEngineState;

// Engine error codes set by the producer and the image-file writer; the recorder turns them into
// its texts. Failures of a file after it was opened lie above 16 bits, where no drive sense code
// (ASC * 256 + ASCQ) can be.
enum TEngineError : int32_t
{
    kErrorNone = 0,
    kErrorDataNotPrepared = 1,
    kErrorOpeningFile = 2,
    kErrorCreatingFile = 3,
    kErrorAborted = 4,
    kErrorReadingFile = 0x10002, // a source could not be read whole (it shrank, or an I/O error)
    kErrorWritingFile = 0x10003, // the image file could not be written (a full disk, an I/O error)
};

// Engine status codes shown while a job runs.
enum TEngineStatus : int16_t
{
    kStatusIdle = 0,
    kStatusWriting = 1,
    kStatusClosing = 4,
    kStatusLayout = 6,
    kStatusAborted = 7,
};

// Byte sink of the header build: appends at the write position, refuses to run past the buffer.
class THeaderOutput
{
public:
    explicit THeaderOutput(std::vector<uint8_t>& buffer) : m_buffer(buffer) {}
    // A span of count zero bytes at the write position, which then advances; empty when the
    // buffer cannot hold it.
    std::span<uint8_t> Append(size_t count);
    size_t Position() const { return m_position; }

private:
    std::vector<uint8_t>& m_buffer;
    size_t m_position = 0;
};

// Where the UDF bridge attaches to the layout, the header build and the producer (ECMA-167 /
// OSTA UDF 1.50 structures). The engine runs without one when the bridge is off.
class TUdfBridgeHooks
{
public:
    virtual ~TUdfBridgeHooks() = default;
    // Right after the volume descriptors are counted; the terminator is at terminatorSector.
    virtual Status Initialise(TEngineState& state, uint32_t terminatorSector) = 0;
    // Places the File Entries and identifier streams from metadataStart; returns their sectors.
    virtual Result<uint32_t> PlaceMetadata(TEngineState& state, uint32_t metadataStart) = 0;
    // The layout adds one sector after the file data for the closing anchor; lastSector is the
    // last sector of the image after rounding to whole blocks.
    virtual void SetPartitionBounds(TEngineState& state, uint32_t dataAreaStart,
                                    uint32_t lastSector) = 0;
    // Starts the metadata stream over for a job whose image begins at state.startAddress. The
    // header build does it, unless the job started the stream itself (state.udfMetadataAside).
    virtual void RestartMetadata(TEngineState& state) = 0;
    // Sectors terminator + 1 up to and including 258.
    virtual Status WriteVolumeStructures(TEngineState& state, THeaderOutput& out) = 0;
    // The next sectors of File Entries and identifier streams, at most out.size() / 2048.
    virtual Result<uint32_t> GenerateMetadata(TEngineState& state, std::span<uint8_t> out) = 0;
    virtual void BuildClosingAnchor(TEngineState& state, std::span<uint8_t> sector) = 0;
};

// Where the El Torito boot record and catalog attach (the image itself is read like a file).
class TBootImageHooks
{
public:
    virtual ~TBootImageHooks() = default;
    virtual Status WriteBootRecord(TEngineState& state, std::span<uint8_t> sector) = 0;
    virtual Status WriteBootCatalog(TEngineState& state, std::span<uint8_t> sector) = 0;
};

// A source file open for the writer of an image file, which has the kernel move whole blocks of
// it (copy_file_range) instead of reading them into a queued block. Closed with its last user.
struct TSourceFile
{
    TSourceFile(int fd, std::string path, uint64_t size);
    ~TSourceFile();
    TSourceFile(const TSourceFile&) = delete;
    TSourceFile& operator=(const TSourceFile&) = delete;

    const int fd;
    const std::string path;
    const uint64_t size; // as the layout recorded it
};

struct TQueuedBlock
{
    std::unique_ptr<uint8_t[]> data; // null for a range of a source file
    int32_t byteCount = 0;           // from data + offset
    uint32_t offset = 0; // image files: bytes at the block's start that are not the image's
    int32_t fileIndex = -1;
    std::shared_ptr<TSourceFile> source; // image files only: byteCount bytes of it from
    uint64_t sourceOffset = 0;           // sourceOffset, whole blocks
    // Image files only: byteCount bytes the writer passes over; another thread writes them at
    // their place.
    bool skip = false;
};

class TCacheThread;
class TImageFileWriter;

struct TEngineState
{
    TEngineState();
    ~TEngineState();
    TEngineState(const TEngineState&) = delete;
    TEngineState& operator=(const TEngineState&) = delete;

    TEngineClock clock = TEngineClock::System();

    // --- compilation tree ---
    TEntryStore entries;                                     // owns what fileTable lists
    std::vector<TFileEntry*> fileTable;                      // creation order, folders included
    std::vector<std::unique_ptr<TDirEntry>> directoryTableA; // creation order, root first
    std::vector<TDirEntry*> directoryTableB;                 // path-table order after layout
    // The source folders of the entries' paths, each once; the folder of the last insertion
    // is looked at first, as files come folder by folder.
    std::unordered_set<std::string> sourceFolders;
    const std::string* lastSourceFolder = nullptr;
    TDirEntry* root = nullptr;
    bool prepared = false;
    int32_t gmtOffset = 0;          // 15-minute units east of UTC, taken when clearing
    int32_t localOffsetMinutes = 0; // the shift from UTC to local time in force when clearing
    bool replaceFile = false;
    bool iso9660v1999 = false;
    bool joliet = true;
    bool udfBridge = false;
    bool rockRidge = false;    // Rock Ridge entries in the primary tree
    bool rationalRock = false; // ownership 0, read for all, write bits off
    std::string bootImagePath;
    uint32_t bootImageSize = 0;
    TAddFileEvent onAddFile;

    // --- volume identifier ---
    std::string volumeId;        // 8-bit, at most 32 characters
    std::u16string volumeIdWide; // at most 31 characters

    // --- layout results (sectors relative to the image start) ---
    uint32_t startAddress = 0;
    uint32_t volumeAddend = 0;
    uint32_t isoPathTableSize = 0;
    uint32_t jolietPathTableSize = 0;
    uint32_t isoLTable = 0, isoMTable = 0;
    uint32_t jolietLTable = 0, jolietMTable = 0;
    uint32_t isoDirectoryArea = 0, isoDirectorySectors = 0;
    uint32_t rockRidgeArea = 0, rockRidgeSectors = 0; // continuation areas of the primary tree
    std::shared_ptr<struct TRelocation> relocation; // deep directories moved; null when none
    int64_t layoutTime = 0; // the layout's clock (UTC): volume dates, the root's times
    uint32_t jolietDirectoryArea = 0, jolietDirectorySectors = 0;
    uint32_t terminatorSector = 0;
    uint32_t bootCatalogSector = 0, bootImageSector = 0;
    int32_t paddingCount = 0;
    uint32_t headerSectors = 0; // sectors the header build writes
    uint32_t dataAreaStart = 0;
    uint32_t udfMetadataSectors = 0; // the bridge's metadata, right before dataAreaStart
    // Set only while an image file's job starts whose UDF metadata a thread of its own writes
    // at its place: the header build leaves the metadata stream to it, the producer skips it.
    bool udfMetadataAside = false;
    uint32_t fileDataSectors = 0;
    uint32_t totalSectors = 0;
    std::vector<uint8_t> headerBuffer;
    std::string layoutError; // why the last PrepareImage refused, empty when it did not

    TUdfBridgeHooks* udfHooks = nullptr;  // not owned
    TBootImageHooks* bootHooks = nullptr; // not owned

    // --- producer and writer ---
    std::mutex lock; // the engine lock: guards the queue and the end of a job
    std::condition_variable queueChanged;
    std::deque<TQueuedBlock> queue;
    std::vector<std::unique_ptr<uint8_t[]>> spareBlocks; // taken blocks kept for reuse
    std::atomic<int32_t> queuedCount{0};
    int32_t capacity = 512;         // blocks
    uint32_t cacheSize = 32u << 20; // bytes
    std::unique_ptr<uint8_t[]> writeBuffer;
    // The range the last taken block stands for (null when it was data in writeBuffer).
    std::shared_ptr<TSourceFile> takenSource;
    uint64_t takenSourceOffset = 0;
    bool takenSkip = false;    // the last taken block is to be passed over
    uint32_t takenOffset = 0; // where its bytes begin in writeBuffer
    std::atomic<int64_t> queuedBytes{0};
    std::atomic<int64_t> remainingSectors{0};
    std::atomic<bool> readyFlag{false};
    std::atomic<bool> producerStopped{false};
    std::atomic<bool> producerFinished{true};
    std::atomic<uint8_t> priorityState{2};
    std::atomic<bool> abortFlag{false};
    std::atomic<int32_t> errorCode{0};
    std::atomic<int16_t> engineStatus{0};
    std::atomic<int32_t> readingIndex{-1};
    std::atomic<int32_t> writingIndex{-1};
    std::atomic<uint32_t> announcedFileSectors{0};
    std::atomic<uint32_t> sectorsWritten{0};
    bool imageInputMode = false;
    bool imageOutputMode = false;
    std::string imagePath;
    int imageFileHandle = -1; // the input image in image-input mode
    // The path and the system's reason behind the last error code, for the message.
    std::mutex errorLock;
    std::string errorPath;
    std::string errorReason;
    // What the last job noticed without failing (a file that grew after it was added), under
    // errorLock; cleared when a job starts.
    std::vector<std::string> jobWarnings;

    std::unique_ptr<TCacheThread> cacheThread;
    std::unique_ptr<TImageFileWriter> imageWriter;
    // A writer whose end handler started the next job: its thread cannot join itself.
    std::unique_ptr<TImageFileWriter> endedWriter;
};

// Sets the volume identifier: the 8-bit copy (at most 32 characters, Windows-1252) and the wide
// copy (at most 31 characters).
void SetVolumeId(TEngineState& state, std::u16string_view volumeId);
// CacheSize in MiB: raised to 2, stored in bytes.
void SetCacheSize(TEngineState& state, uint32_t megabytes);

// Raises the abort flag under the engine lock and wakes every wait on the queue. Every flag a
// wait on queueChanged looks at is raised under the lock, so that no wake-up is lost between a
// wait's check and its sleep.
void RaiseAbort(TEngineState& state);

// Records the first error of a job (later ones do not replace it).
void SetEngineError(TEngineState& state, TEngineError code, std::string path, std::string reason);
// Adds a warning of the running job; JobWarnings returns a copy of those of the last job.
void AddJobWarning(TEngineState& state, std::string text);
std::vector<std::string> JobWarnings(TEngineState& state);
// "Error opening file \path\" and the like, with the system's reason when one is known.
std::string EngineErrorText(const TEngineState& state);

} // namespace quillmere::image
