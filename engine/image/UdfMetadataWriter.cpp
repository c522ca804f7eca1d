#include "image/UdfMetadataWriter.h"

#include "image/WriteFully.h"

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::image {

namespace {

constexpr size_t kPieceBytes = 1u << 20; // sectors generated per write
constexpr int kPieces = 4;               // buffers between the two threads
// The threads look at the job's abort flag at least this often while they wait.
constexpr auto kAbortPoll = std::chrono::milliseconds(10);

} // namespace

TUdfMetadataWriter::TUdfMetadataWriter(TEngineState& state, int fd, std::string path)
    : m_state(state), m_fd(fd), m_path(std::move(path))
{
}

TUdfMetadataWriter::~TUdfMetadataWriter()
{
    m_stop = true;
    m_changed.notify_all();
    Finish();
}

bool TUdfMetadataWriter::Suits(const TEngineState& state, int fd)
{
    struct stat info
    {
    };
    return state.udfBridge && state.udfHooks && state.udfMetadataSectors > 0 &&
           state.startAddress == 0 && !state.imageInputMode && ::fstat(fd, &info) == 0 &&
           S_ISREG(info.st_mode);
}

void TUdfMetadataWriter::Start()
{
    m_state.udfHooks->RestartMetadata(m_state);
    for (int i = 0; i < kPieces; ++i)
        m_spare.push_back(std::make_unique_for_overwrite<uint8_t[]>(kPieceBytes));
    m_generator = std::thread([this] { Generate(); });
    m_writer = std::thread([this] {
        Write();
        // The buffers go once the metadata is out: the job's queue fills up with file data
        // after it.
        std::lock_guard guard(m_lock);
        m_filled.clear();
        m_spare.clear();
        m_spare.shrink_to_fit();
    });
}

bool TUdfMetadataWriter::Finish()
{
    if (m_generator.joinable())
        m_generator.join();
    if (m_writer.joinable())
        m_writer.join();
    return m_written;
}

void TUdfMetadataWriter::Generate()
{
    for (;;) {
        Piece piece;
        {
            std::unique_lock guard(m_lock);
            while (m_spare.empty() && !Stopping())
                m_changed.wait_for(guard, kAbortPoll);
            if (Stopping())
                break;
            piece.data = std::move(m_spare.back());
            m_spare.pop_back();
        }
        auto produced = m_state.udfHooks->GenerateMetadata(
            m_state, std::span<uint8_t>(piece.data.get(), kPieceBytes));
        if (!produced) {
            SetEngineError(m_state, kErrorDataNotPrepared, {}, produced.GetError().message);
            RaiseAbort(m_state);
            break;
        }
        if (*produced == 0)
            break;
        piece.sectors = *produced;
        {
            std::lock_guard guard(m_lock);
            m_filled.push_back(std::move(piece));
        }
        m_changed.notify_all();
    }
    {
        std::lock_guard guard(m_lock);
        m_generated = true;
    }
    m_changed.notify_all();
}

void TUdfMetadataWriter::Write()
{
    const uint32_t first = m_state.dataAreaStart - m_state.udfMetadataSectors;
    uint32_t sector = first;
    for (;;) {
        Piece piece;
        {
            std::unique_lock guard(m_lock);
            while (m_filled.empty() && !m_generated && !Stopping())
                m_changed.wait_for(guard, kAbortPoll);
            if (Stopping() || m_filled.empty())
                break;
            piece = std::move(m_filled.front());
            m_filled.pop_front();
        }
        if (!WriteAt(piece.data.get(), size_t(piece.sectors) * kSectorSize,
                     uint64_t(sector) * kSectorSize))
            return;
        sector += piece.sectors;
        m_state.sectorsWritten += piece.sectors;
        {
            std::lock_guard guard(m_lock);
            m_spare.push_back(std::move(piece.data));
        }
        m_changed.notify_all();
    }
    if (Stopping())
        return;
    if (sector != m_state.dataAreaStart) {
        SetEngineError(m_state, kErrorDataNotPrepared, {},
                       "internal: generated " + std::to_string(sector - first) +
                           " UDF metadata sectors for an image laid out with " +
                           std::to_string(m_state.udfMetadataSectors));
        RaiseAbort(m_state);
        return;
    }
    m_written = true;
}

bool TUdfMetadataWriter::WriteAt(const uint8_t* data, size_t count, uint64_t offset)
{
    if (const int error = WriteFully(m_fd, data, count, offset)) {
        SetEngineError(m_state, kErrorWritingFile, m_path, std::strerror(error));
        RaiseAbort(m_state);
        return false;
    }
    return true;
}

} // namespace quillmere::image
