#pragma once
// The disc side of a verification read ahead on a thread of its own: the files' sectors are
// read command by command into large pieces, which the verification digests while the drive
// reads the next ones.

#include "common/PieceQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>
#include <vector>

namespace quillmere::recorder {

struct TDiscExtent
{
    uint32_t sector = 0; // first disc sector of the file
    uint64_t size = 0;   // bytes, more than 0
};

class TDiscReadAhead
{
public:
    // Reads sectors into the buffer (sectors * 2048 bytes); false on a read error or an abort.
    using ReadSectors = std::function<bool(uint32_t sector, uint32_t sectors, std::span<uint8_t>)>;

    // sectorsPerRead: the most one command asks for.
    TDiscReadAhead(std::vector<TDiscExtent> files, uint32_t sectorsPerRead, ReadSectors read,
                   const std::atomic<bool>& abort);
    ~TDiscReadAhead();
    TDiscReadAhead(const TDiscReadAhead&) = delete;
    TDiscReadAhead& operator=(const TDiscReadAhead&) = delete;

    // The next piece in file order: item k is files[k]. A failed piece (a sector that could
    // not be read) is the file's last and accounts for all its unread sectors. nullptr once
    // the reads were abandoned on abort, or after the last file.
    std::unique_ptr<TReadPiece> Next() { return m_pieces.TakeFilled(); }
    void GiveBack(std::unique_ptr<TReadPiece> piece) { m_pieces.GiveBack(std::move(piece)); }

private:
    void Run();
    bool ReadFile(size_t item);

    std::vector<TDiscExtent> m_files;
    uint32_t m_sectorsPerRead;
    ReadSectors m_read;
    const std::atomic<bool>& m_abort;
    TPieceQueue m_pieces;
    std::thread m_thread;
};

} // namespace quillmere::recorder
