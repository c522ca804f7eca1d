#include "image/UdfMetadataWriter.h"

#include "image/WriteFully.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::image {

namespace {

constexpr size_t kPieceBytes = 1u << 20; // sectors generated per write
constexpr size_t kPieces = 4;            // buffers between the two threads

} // namespace

TUdfMetadataWriter::TUdfMetadataWriter(TEngineState& state, int fd, std::string path)
    : m_state(state), m_fd(fd), m_path(std::move(path)), m_pieces(kPieces, kPieceBytes)
{
}

TUdfMetadataWriter::~TUdfMetadataWriter()
{
    m_stop = true;
    m_pieces.Stop();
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
    m_generator = std::thread([this] { Generate(); });
    m_writer = std::thread([this] {
        Write();
        // The buffers go once the metadata is out (or the job ends): the job's queue fills up
        // with file data after it.
        m_pieces.Stop();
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
    // Each side looks at the job's abort flag once a piece, and stops the other through the
    // queue.
    while (!Stopping()) {
        std::unique_ptr<TReadPiece> piece = m_pieces.TakeFree();
        if (!piece)
            return;
        auto produced = m_state.udfHooks->GenerateMetadata(
            m_state, std::span<uint8_t>(piece->data.get(), piece->capacity));
        if (!produced) {
            SetEngineError(m_state, kErrorDataNotPrepared, {}, produced.GetError().message);
            RaiseAbort(m_state);
            break;
        }
        if (*produced == 0) {
            m_pieces.Finish();
            return;
        }
        piece->sectors = *produced;
        piece->size = size_t(*produced) * kSectorSize;
        m_pieces.PutFilled(std::move(piece));
    }
    m_pieces.Stop();
}

void TUdfMetadataWriter::Write()
{
    const uint32_t first = m_state.dataAreaStart - m_state.udfMetadataSectors;
    uint32_t sector = first;
    while (std::unique_ptr<TReadPiece> piece = m_pieces.TakeFilled()) {
        if (Stopping() || !WriteAt(piece->data.get(), piece->size, uint64_t(sector) * kSectorSize))
            return;
        sector += piece->sectors;
        m_state.sectorsWritten += piece->sectors;
        m_pieces.GiveBack(std::move(piece));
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
