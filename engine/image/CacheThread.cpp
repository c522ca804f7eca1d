#include "image/CacheThread.h"

#include "image/OpenAhead.h"
#include "image/TextCodec.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::image {

namespace {

// Rounds up: one byte past a sector counts as two sectors, and zero bytes count as none.
uint32_t SectorsFor(uint64_t bytes)
{
    return uint32_t((bytes + kSectorSize - 1) / kSectorSize);
}

// An image file's writer takes at most this much of a source file per queued range, so that
// progress and an abort are seen as often as with data blocks.
constexpr uint64_t kRangeBytes = 8u << 20;

// Reads up to count bytes; returns what was read, and the errno of a failed read (0 at EOF).
size_t ReadFully(int fd, uint8_t* buffer, size_t count, int& error)
{
    size_t done = 0;
    error = 0;
    // read may return less than asked, so the loop goes on until the count is met, the file ends
    // or a real error occurs. An interrupted call is simply repeated.
    while (done < count) {
        const ssize_t got = ::read(fd, buffer + done, count - done);
        if (got > 0) {
            done += size_t(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    return done;
}

// ReadFully at an offset, leaving the file position alone.
size_t ReadFullyAt(int fd, uint8_t* buffer, size_t count, uint64_t offset, int& error)
{
    size_t done = 0;
    error = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, buffer + done, count - done, off_t(offset + done));
        if (got > 0) {
            done += size_t(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    return done;
}

// The pages of a large header that are already queued go back to the system while the rest
// is queued, so that the header and the queue do not both hold it. The bytes are not read
// again: the buffer is freed once it is queued.
void ReleaseCopiedPages(std::vector<uint8_t>& header, size_t copied)
{
    constexpr size_t kStep = 1u << 20;
    if (copied % kStep != 0)
        return;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(header.data()) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(header.data()) + copied) / page * page;
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

class FileHandle
{
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace

TCacheThread::TCacheThread(TEngineState& state) : m_state(state)
{
    m_state.capacity = int32_t(std::max<uint32_t>(m_state.cacheSize / kBlockSize, 2));
    m_state.remainingSectors = m_state.totalSectors;
    m_state.announcedFileSectors = 0;
    m_state.readyFlag = false;
    m_state.producerStopped = false;
    m_state.producerFinished = false;
    m_state.priorityState = 2;
    m_state.queuedBytes = 0;
    m_state.readingIndex = -1;
    m_state.writingIndex = -1;
    m_state.takenSource.reset();
    // Only an image file of a compilation: a recorder is given every byte in its blocks.
    m_passRanges = m_state.imageOutputMode && !m_state.imageInputMode;
    m_metadataAside = m_passRanges && m_state.udfMetadataAside;
    {
        std::lock_guard guard(m_state.errorLock);
        m_state.jobWarnings.clear();
    }
    if (!m_state.writeBuffer)
        m_state.writeBuffer = std::make_unique<uint8_t[]>(kBlockSize);
    m_staging = std::make_unique<uint8_t[]>(kBlockSize);
}

TCacheThread::~TCacheThread()
{
    if (m_thread.joinable()) {
        if (!m_state.producerFinished)
            RaiseAbort(m_state);
        m_thread.join();
    }
}

void TCacheThread::Start()
{
    m_thread = std::thread([this] { Run(); });
}

std::unique_ptr<uint8_t[]> TCacheThread::NewBlock()
{
    {
        std::lock_guard guard(m_state.lock);
        if (!m_state.spareBlocks.empty()) {
            auto block = std::move(m_state.spareBlocks.back());
            m_state.spareBlocks.pop_back();
            return block;
        }
    }
    // Every byte of a block is written before it is queued: it need not be cleared first.
    return std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
}

void TCacheThread::Run()
{
    if (m_state.imageInputMode)
        ProduceImageFile();
    else
        ProduceCompilation();

    // Every block still queued is freed; the writer learns of the end from the flags.
    std::lock_guard guard(m_state.lock);
    m_state.queue.clear();
    m_state.queuedCount = 0;
    m_state.producerStopped = true;
    m_state.producerFinished = true;
    m_state.readyFlag = true;
    m_state.queueChanged.notify_all();
}

void TCacheThread::Stop()
{
    {
        std::lock_guard guard(m_state.lock);
        m_state.producerStopped = true;
    }
    m_state.queueChanged.notify_all();
}

// The emptier the queue, the higher the value. With a capacity of 40, fewer than 10 blocks give 5,
// 10 to 19 give 3, and 20 or more give 1. The result is only recorded in the state.
void TCacheThread::UpdatePriority()
{
    const int32_t queued = m_state.queuedCount;
    uint8_t priority = 1; // lowest
    if (queued < m_state.capacity / 4)
        priority = 5; // highest
    else if (queued < m_state.capacity / 2)
        priority = 3; // normal
    m_state.priorityState = priority;
}

bool TCacheThread::WaitForRoom(int32_t limit, bool filePhase)
{
    std::unique_lock guard(m_state.lock);
    if (m_state.queuedCount >= limit) {
        if (filePhase)
            m_state.priorityState = 0; // idle while the queue is full
        m_state.readyFlag = true;
        m_state.queueChanged.notify_all();
        m_state.queueChanged.wait(
            guard, [&] { return m_state.queuedCount < limit || m_state.abortFlag; });
    }
    return !m_state.abortFlag;
}

void TCacheThread::QueueStaging(int32_t byteCount, int32_t fileIndex)
{
    // The filled staging block is queued as it is and a free block becomes the staging block.
    // byteCount counts from the block's start; a head that is not the image's is left out.
    auto block = NewBlock();
    std::swap(block, m_staging);
    const int32_t imageBytes = byteCount - int32_t(m_stagingHead);
    {
        std::lock_guard guard(m_state.lock);
        TQueuedBlock queued;
        queued.data = std::move(block);
        queued.byteCount = imageBytes;
        queued.fileIndex = fileIndex;
        queued.offset = m_stagingHead;
        m_state.queue.push_back(std::move(queued));
        ++m_state.queuedCount;
        m_state.queuedBytes += imageBytes;
    }
    m_state.queueChanged.notify_all();
    m_producedSectors += SectorsFor(uint32_t(imageBytes));
    m_stagingPosition = 0;
    m_stagingHead = 0;
    UpdatePriority();
}

bool TCacheThread::QueueHeader()
{
    const std::vector<uint8_t>& header = m_state.headerBuffer;
    size_t position = 0;
    while (header.size() - position >= kBlockSize) {
        if (!WaitForRoom(m_state.capacity, false))
            return false;
        std::memcpy(m_staging.get(), header.data() + position, kBlockSize);
        QueueStaging(int32_t(kBlockSize), -1);
        position += kBlockSize;
        ReleaseCopiedPages(m_state.headerBuffer, position);
    }
    // A last piece shorter than a block stays in the staging block; the data continues after it.
    const size_t rest = header.size() - position;
    std::memcpy(m_staging.get(), header.data() + position, rest);
    m_stagingPosition = uint32_t(rest);
    m_state.headerBuffer.clear();
    m_state.headerBuffer.shrink_to_fit();
    return true;
}

bool TCacheThread::ProduceUdfMetadata()
{
    TUdfBridgeHooks* hooks = m_state.udfHooks;
    for (;;) {
        auto produced =
            hooks->GenerateMetadata(m_state, std::span<uint8_t>(m_staging.get() + m_stagingPosition,
                                                                kBlockSize - m_stagingPosition));
        if (!produced) {
            SetEngineError(m_state, kErrorDataNotPrepared, {}, produced.GetError().message);
            RaiseAbort(m_state);
            return false;
        }
        if (*produced == 0)
            return true;
        m_stagingPosition += *produced * kSectorSize;
        if (m_stagingPosition == kBlockSize) {
            if (!WaitForRoom(m_state.capacity, false))
                return false;
            QueueStaging(int32_t(kBlockSize), -1);
        }
    }
}

bool TCacheThread::SkipUdfMetadata()
{
    if (m_stagingPosition > 0) {
        if (!WaitForRoom(m_state.capacity, false))
            return false;
        QueueStaging(int32_t(m_stagingPosition), -1);
    }
    if (!WaitForRoom(m_state.capacity, false))
        return false;
    TQueuedBlock block;
    block.byteCount = int32_t(m_state.udfMetadataSectors * kSectorSize);
    block.skip = true;
    QueueWithoutData(std::move(block));
    // The file data keeps its place in whole blocks of the image, as without the skip: the
    // staging block begins where the image's block does, the metadata's part left out.
    m_stagingHead = (m_state.dataAreaStart % kSectorsPerBlock) * kSectorSize;
    m_stagingPosition = m_stagingHead;
    return true;
}

bool TCacheThread::ProduceFile(const TFileEntry* entry, int32_t fileIndex, const std::string& path,
                               uint64_t size, TOpenAhead* opener)
{
    (void)entry;
    int openError = 0;
    FileHandle file(opener ? opener->Take(openError) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opener && file.Get() < 0)
        openError = errno;
    m_state.readingIndex = fileIndex;
    m_state.announcedFileSectors += SectorsFor(size);
    if (file.Get() < 0) {
        SetEngineError(m_state, kErrorOpeningFile, path, std::strerror(openError));
        RaiseAbort(m_state);
        return false;
    }
    if (!opener)
        ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const int fd = file.Get();
    std::shared_ptr<TSourceFile> shared; // once a range of the file is queued

    uint64_t left = size;
    bool whole = true;
    while (left > 0) {
        if (m_passRanges && m_stagingPosition == 0 && left >= kBlockSize) {
            // Whole blocks go to the writer as a range of the file; the kernel moves them.
            const uint64_t length = std::min<uint64_t>(left / kBlockSize * kBlockSize, kRangeBytes);
            if (!shared)
                shared = std::make_shared<TSourceFile>(file.Release(), path, size);
            if (!WaitForRoom(m_state.capacity - 1, true))
                return false;
            QueueRange(shared, size - left, uint32_t(length), fileIndex);
            left -= length;
            continue;
        }
        const uint32_t room = kBlockSize - m_stagingPosition;
        const uint32_t piece = left < room ? SectorsFor(left) * kSectorSize : room;
        const uint32_t wanted = uint32_t(std::min<uint64_t>(left, piece));
        uint8_t* target = m_staging.get() + m_stagingPosition;
        size_t got = 0;
        if (whole) {
            int error = 0;
            got = ReadFullyAt(fd, target, wanted, size - left, error);
            if (got < wanted) {
                // The sectors stay in place (every later address depends on them) but hold
                // zeros, and the job fails naming the file.
                whole = false;
                uint64_t read = size - left + got;
                // Ranges queued before were not read here; the file's size now says what is left.
                struct stat now
                {
                };
                if (shared && ::fstat(fd, &now) == 0)
                    read = std::min<uint64_t>(read, uint64_t(now.st_size));
                SetEngineError(m_state, kErrorReadingFile, path,
                               error ? std::strerror(error)
                                     : "the file became shorter after it was added (" +
                                           std::to_string(read) + " of " + std::to_string(size) +
                                           " bytes could be read)");
            }
        }
        std::memset(target + got, 0, piece - got); // padding to the end of the sector
        m_stagingPosition += piece;
        left -= wanted;
        if (m_state.abortFlag)
            return false;
        if (m_stagingPosition == kBlockSize) {
            if (!WaitForRoom(m_state.capacity - 1, true))
                return false;
            QueueStaging(int32_t(kBlockSize), fileIndex);
        }
    }
    WarnIfGrown(fd, path, size);
    return true;
}

void TCacheThread::QueueRange(std::shared_ptr<TSourceFile> source, uint64_t offset,
                              uint32_t byteCount, int32_t fileIndex)
{
    TQueuedBlock block;
    block.byteCount = int32_t(byteCount);
    block.fileIndex = fileIndex;
    block.source = std::move(source);
    block.sourceOffset = offset;
    QueueWithoutData(std::move(block));
}

void TCacheThread::QueueWithoutData(TQueuedBlock block)
{
    const uint32_t sectors = SectorsFor(uint32_t(block.byteCount));
    {
        std::lock_guard guard(m_state.lock);
        m_state.queue.push_back(std::move(block));
        ++m_state.queuedCount;
    }
    m_state.queueChanged.notify_all();
    m_producedSectors += sectors;
    UpdatePriority();
}

void TCacheThread::WarnIfGrown(int fd, const std::string& path, uint64_t size)
{
    // The layout gave the file its size when it was added; what it gained since is not on the
    // disc, and the user must know.
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) > size)
        AddJobWarning(m_state, path + ": the file grew after it was added; " +
                                   std::to_string(size) + " of its " +
                                   std::to_string(uint64_t(info.st_size)) +
                                   " bytes are recorded");
}

void TCacheThread::ProduceCompilation()
{
    if (!QueueHeader())
        return Stop();

    std::vector<int32_t> readList;
    for (size_t index = 0; index < m_state.fileTable.size(); ++index) {
        const TFileEntry& entry = *m_state.fileTable[index];
        if (entry.hasSourcePath && entry.size > 0 && !entry.IsFolder() && !entry.SharedExtent() &&
            !entry.imported) {
            const_cast<TFileEntry&>(entry).streamIndex = int32_t(readList.size());
            readList.push_back(int32_t(index));
        }
    }

    std::vector<TOpenAhead::Source> sources;
    sources.reserve(readList.size());
    for (const int32_t index : readList) {
        const TFileEntry& entry = *m_state.fileTable[size_t(index)];
        sources.push_back({&entry, entry.size});
    }
    TOpenAhead opener(std::move(sources));

    int32_t lastIndex = -1;
    if (!m_state.bootImagePath.empty() &&
        !ProduceFile(nullptr, -1, m_state.bootImagePath, m_state.bootImageSize))
        return Stop();
    if (m_state.udfBridge && !(m_metadataAside ? SkipUdfMetadata() : ProduceUdfMetadata()))
        return Stop();
    for (const int32_t index : readList) {
        const TFileEntry& entry = *m_state.fileTable[size_t(index)];
        if (!ProduceFile(&entry, index, entry.SourcePath(), entry.size, &opener))
            return Stop();
        lastIndex = index;
    }

    // The last block is queued whole: the zeros after the data pad it, and with the UDF bridge
    // its last sector holds the closing anchor (ECMA-167 3/8.4.2.1).
    if (m_stagingPosition > 0 || m_state.udfBridge) {
        if (m_stagingPosition == 0 && !WaitForRoom(m_state.capacity, false))
            return Stop();
        std::memset(m_staging.get() + m_stagingPosition, 0, kBlockSize - m_stagingPosition);
        if (m_state.udfBridge)
            m_state.udfHooks->BuildClosingAnchor(
                m_state,
                std::span<uint8_t>(m_staging.get() + kBlockSize - kSectorSize, kSectorSize));
        QueueStaging(int32_t(kBlockSize), lastIndex);
    }
    if (m_producedSectors != m_state.totalSectors) {
        SetEngineError(m_state, kErrorDataNotPrepared, {},
                       "internal: produced " + std::to_string(m_producedSectors) +
                           " sectors for an image laid out with " +
                           std::to_string(m_state.totalSectors));
        RaiseAbort(m_state);
        return Stop();
    }

    // Wait for the writer to take everything (or for an abort).
    std::unique_lock guard(m_state.lock);
    m_state.readyFlag = true;
    m_state.queueChanged.notify_all();
    m_state.queueChanged.wait(
        guard, [&] { return m_state.remainingSectors <= 0 || m_state.abortFlag; });
    guard.unlock();
    Stop();
}

void TCacheThread::ProduceImageFile()
{
    const int fd = m_state.imageFileHandle;
    for (;;) {
        int error = 0;
        const size_t got = ReadFully(fd, m_staging.get(), kBlockSize, error);
        if (error) {
            SetEngineError(m_state, kErrorReadingFile, m_state.imagePath, std::strerror(error));
            RaiseAbort(m_state);
            return Stop();
        }
        if (got == 0)
            break;
        if (!WaitForRoom(m_state.capacity - 1, true))
            return Stop();
        // An image that ends inside a sector is padded with zeros to the whole sector.
        const size_t whole = (got + kSectorSize - 1) / kSectorSize * kSectorSize;
        std::memset(m_staging.get() + got, 0, whole - got);
        QueueStaging(int32_t(whole), -1);
        if (got < kBlockSize)
            break;
    }
    std::unique_lock guard(m_state.lock);
    m_state.readyFlag = true;
    m_state.queueChanged.notify_all();
    m_state.queueChanged.wait(
        guard, [&] { return m_state.remainingSectors <= 0 || m_state.abortFlag; });
    guard.unlock();
    Stop();
}

int32_t TakeBlock(TEngineState& state)
{
    if (state.remainingSectors <= 0 || state.producerStopped)
        return 0;
    std::unique_lock guard(state.lock);
    if (state.queue.empty())
        return -1;
    TQueuedBlock block = std::move(state.queue.front());
    state.queue.pop_front();
    state.takenSkip = block.skip;
    state.takenOffset = block.offset;
    if (block.skip) {
        state.takenSource.reset();
    } else if (block.source) {
        // A range of a source file: the writer copies it; the write buffer stays as it is.
        state.takenSource = std::move(block.source);
        state.takenSourceOffset = block.sourceOffset;
    } else {
        state.takenSource.reset();
        // The block becomes the write buffer; the old write buffer is kept for the producer.
        std::swap(block.data, state.writeBuffer);
        if (block.data && state.spareBlocks.size() < size_t(state.capacity))
            state.spareBlocks.push_back(std::move(block.data));
        state.queuedBytes -= block.byteCount;
    }
    state.writingIndex = block.fileIndex;
    state.remainingSectors -= SectorsFor(uint32_t(block.byteCount));
    --state.queuedCount;
    guard.unlock();
    state.queueChanged.notify_all();
    return block.byteCount;
}

// May also return on timeout, with nothing queued, so the caller has to look at TakeBlock's
// result.
void WaitForBlock(TEngineState& state, std::chrono::milliseconds timeout)
{
    std::unique_lock guard(state.lock);
    state.queueChanged.wait_for(guard, timeout, [&] {
        return !state.queue.empty() || state.producerStopped.load() || state.abortFlag.load();
    });
}

void AbortJob(TEngineState& state)
{
    SetEngineError(state, kErrorAborted, {}, {});
    state.engineStatus = kStatusAborted;
    RaiseAbort(state);
}

} // namespace quillmere::image
