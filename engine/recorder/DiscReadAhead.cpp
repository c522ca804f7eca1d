#include "recorder/DiscReadAhead.h"

#include "image/EngineTypes.h"

#include <algorithm>

namespace quillmere::recorder {
namespace {

// Sixteen commands of 64 KiB per hand-over; six pieces keep the drive busy across small files.
constexpr size_t kPieceBytes = 1 << 20;
constexpr size_t kPieces = 6;

uint32_t SectorsFor(uint64_t bytes)
{
    return uint32_t((bytes + image::kSectorSize - 1) / image::kSectorSize);
}

} // namespace

TDiscReadAhead::TDiscReadAhead(std::vector<TDiscExtent> files, uint32_t sectorsPerRead,
                               ReadSectors read, const std::atomic<bool>& abort)
    : m_files(std::move(files)), m_sectorsPerRead(std::max<uint32_t>(sectorsPerRead, 1)),
      m_read(std::move(read)), m_abort(abort), m_pieces(kPieces, kPieceBytes)
{
    m_thread = std::thread([this] { Run(); });
}

TDiscReadAhead::~TDiscReadAhead()
{
    m_pieces.Stop();
    m_thread.join();
}

void TDiscReadAhead::Run()
{
    for (size_t item = 0; item < m_files.size() && !m_abort; ++item)
        if (!ReadFile(item))
            break;
    m_pieces.Finish();
}

// False once the reads are abandoned (abort, or the queue stopped).
bool TDiscReadAhead::ReadFile(size_t item)
{
    uint32_t sector = m_files[item].sector;
    uint64_t left = m_files[item].size;
    while (left > 0) {
        std::unique_ptr<TReadPiece> piece = m_pieces.TakeFree();
        if (!piece)
            return false;
        piece->item = item;
        // Whole sectors: the tail of the file's last sector is read and then left out.
        const size_t room = piece->capacity / image::kSectorSize * image::kSectorSize;
        const uint64_t want = std::min<uint64_t>(left, room);
        size_t filled = 0;
        while (filled < want) {
            const uint32_t sectors =
                std::min(m_sectorsPerRead, SectorsFor(want - filled));
            const size_t bytes = size_t(sectors) * image::kSectorSize;
            if (!m_read(sector, sectors, {piece->data.get() + filled, bytes})) {
                if (m_abort)
                    return false;
                piece->failed = piece->last = true;
                piece->sectors = SectorsFor(left);
                m_pieces.PutFilled(std::move(piece));
                return true;
            }
            sector += sectors;
            filled += bytes;
        }
        piece->size = size_t(want);
        piece->sectors = SectorsFor(want);
        left -= want;
        piece->last = left == 0;
        m_pieces.PutFilled(std::move(piece));
        if (m_abort && left > 0)
            return false;
    }
    return true;
}

} // namespace quillmere::recorder
