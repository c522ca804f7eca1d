#include "image/ImageFileWriter.h"

#include "image/CacheThread.h"
#include "image/ImageLayout.h"
#include "image/WriteFully.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <unistd.h>

namespace quillmere::image {

TImageFileWriter::TImageFileWriter(TEngineState& state, int fd, std::string path,
                                   TWriteDoneHandler onDone,
                                   std::unique_ptr<TUdfMetadataWriter> metadata)
    : m_state(state), m_fd(fd), m_path(std::move(path)), m_onDone(std::move(onDone)),
      m_metadata(std::move(metadata))
{
}

TImageFileWriter::~TImageFileWriter()
{
    if (m_thread.joinable())
        m_thread.join();
    m_metadata.reset(); // before the file it writes into is closed
    if (m_fd >= 0)
        ::close(m_fd);
}

void TImageFileWriter::Start()
{
    // Run waits until m_thread is stored: its end handler may ask IsCurrentThread.
    std::promise<void> stored;
    m_thread = std::thread([this, ready = stored.get_future()] {
        ready.wait();
        Run();
    });
    stored.set_value();
}

void TImageFileWriter::Run()
{
    bool failed = false;
    m_state.engineStatus = kStatusWriting;
    for (;;) {
        const int32_t count = TakeBlock(m_state);
        if (count == 0)
            break;
        if (count < 0) {
            WaitForBlock(m_state, std::chrono::milliseconds(10));
            continue;
        }
        if (m_state.takenSkip) {
            // The metadata writer puts these sectors in place and counts them itself.
            if (::lseek(m_fd, off_t(count), SEEK_CUR) < 0) {
                SetEngineError(m_state, kErrorWritingFile, m_path, std::strerror(errno));
                failed = true;
                RaiseAbort(m_state);
                break;
            }
            continue;
        }
        const bool written = m_state.takenSource
                                 ? CopyRange(*m_state.takenSource, m_state.takenSourceOffset,
                                             size_t(count))
                                 : WriteAll(m_state.writeBuffer.get() + m_state.takenOffset,
                                            size_t(count));
        if (!written) {
            failed = true;
            RaiseAbort(m_state);
            break;
        }
        m_state.sectorsWritten += uint32_t(count) / kSectorSize;
    }
    if (m_metadata && !m_metadata->Finish())
        failed = true;
    m_metadata.reset();
    m_state.engineStatus = kStatusClosing;
    if (::close(m_fd) != 0) {
        SetEngineError(m_state, kErrorWritingFile, m_path, std::strerror(errno));
        failed = true;
    }
    m_fd = -1;

    {
        std::unique_lock guard(m_state.lock);
        m_state.queueChanged.wait(guard, [&] { return m_state.producerFinished.load(); });
        failed = failed || m_state.errorCode != kErrorNone ||
                 m_state.sectorsWritten != m_state.totalSectors;
        m_state.engineStatus = kStatusIdle;
    }
    // Reported outside the lock: a handler run on this thread may start the next job.
    if (m_onDone)
        m_onDone(failed);
}

bool TImageFileWriter::IsCurrentThread() const
{
    return m_thread.get_id() == std::this_thread::get_id();
}

bool TImageFileWriter::WriteAll(const uint8_t* data, size_t count)
{
    if (const int error = WriteFully(m_fd, data, count)) {
        SetEngineError(m_state, kErrorWritingFile, m_path, std::strerror(error));
        return false;
    }
    return true;
}

bool TImageFileWriter::CopyRange(const TSourceFile& source, uint64_t offset, size_t count)
{
    // The kernel moves the data from file to file (and shares the blocks where the file system
    // can); where it cannot, the bytes pass through a buffer of our own.
    size_t done = 0;
    while (done < count && m_kernelCopy) {
        loff_t from = loff_t(offset + done);
        const ssize_t moved = ::copy_file_range(source.fd, &from, m_fd, nullptr, count - done, 0);
        if (moved > 0) {
            done += size_t(moved);
        } else if (moved == 0) {
            return SourceEnded(source, offset + done);
        } else if (errno != EINTR) {
            // EXDEV, EOPNOTSUPP, ENOSYS, EINVAL...: not between these files; a real read or
            // write error shows again below with its own reason.
            m_kernelCopy = false;
        }
    }
    if (done == count)
        return true;
    if (!m_bounce)
        m_bounce = std::make_unique<uint8_t[]>(kBlockSize);
    while (done < count) {
        const size_t piece = std::min<size_t>(count - done, kBlockSize);
        const ssize_t got = ::pread(source.fd, m_bounce.get(), piece, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            SetEngineError(m_state, kErrorReadingFile, source.path, std::strerror(errno));
            return false;
        }
        if (got == 0)
            return SourceEnded(source, offset + done);
        if (!WriteAll(m_bounce.get(), size_t(got)))
            return false;
        done += size_t(got);
    }
    return true;
}

bool TImageFileWriter::SourceEnded(const TSourceFile& source, uint64_t at)
{
    SetEngineError(m_state, kErrorReadingFile, source.path,
                   "the file became shorter after it was added (" + std::to_string(at) + " of " +
                       std::to_string(source.size) + " bytes could be read)");
    return false;
}

void JoinJob(TEngineState& state)
{
    // A writer is never joined from its own thread: its end handler may start the next job, and
    // the writer then stays until a start or the engine's end on another thread joins it.
    if (state.endedWriter && !state.endedWriter->IsCurrentThread())
        state.endedWriter.reset();
    if (state.imageWriter && state.imageWriter->IsCurrentThread())
        state.endedWriter = std::move(state.imageWriter);
    state.imageWriter.reset();
    state.cacheThread.reset();
}

bool StartImageFileJob(TEngineState& state, int fd, std::string path, TWriteDoneHandler onDone)
{
    JoinJob(state);
    auto fail = [&](TEngineError code, std::string reason) {
        ::close(fd);
        SetEngineError(state, code, path, std::move(reason));
        return false;
    };
    state.imagePath = path;
    state.imageInputMode = false;
    state.imageOutputMode = true;
    state.startAddress = 0;
    state.volumeAddend = 0;
    state.errorCode = kErrorNone;
    {
        std::lock_guard guard(state.errorLock);
        state.errorPath.clear();
        state.errorReason.clear();
    }
    if (!state.prepared)
        return fail(kErrorDataNotPrepared, "the compilation has not been laid out");

    state.abortFlag = false;
    state.sectorsWritten = 0;
    // On a regular file the UDF metadata is written at its place while the header is built.
    std::unique_ptr<TUdfMetadataWriter> metadata;
    state.udfMetadataAside = TUdfMetadataWriter::Suits(state, fd);
    if (state.udfMetadataAside) {
        metadata = std::make_unique<TUdfMetadataWriter>(state, fd, path);
        metadata->Start();
    }
    // The header build reads the volume space size, which depends on the start address.
    if (auto status = BuildHeader(state); !status) {
        state.udfMetadataAside = false;
        metadata.reset();
        return fail(kErrorDataNotPrepared, status.GetError().message);
    }
    state.cacheThread = std::make_unique<TCacheThread>(state);
    state.udfMetadataAside = false;
    state.cacheThread->Start();
    {
        std::unique_lock guard(state.lock);
        state.queueChanged.wait(guard, [&] { return state.readyFlag || state.abortFlag; });
    }
    if (state.abortFlag) {
        state.cacheThread.reset();
        metadata.reset();
        state.engineStatus = kStatusIdle;
        ::close(fd);
        return false;
    }
    state.imageWriter = std::make_unique<TImageFileWriter>(state, fd, std::move(path),
                                                           std::move(onDone), std::move(metadata));
    state.imageWriter->Start();
    return true;
}

} // namespace quillmere::image
