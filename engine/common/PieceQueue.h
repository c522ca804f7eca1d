#pragma once
// Large buffers handed from a thread that fills them to the thread that uses them (a disc read
// and its digest, UDF metadata and its write into an image). A fixed set of buffers circulates
// between the two, so the filler makes the next pieces while the user works on the last one,
// and neither waits for the other's work while a buffer is free.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace quillmere {

struct TReadPiece
{
    size_t item = 0;      // which file of the job the bytes belong to
    size_t size = 0;      // bytes held
    uint32_t sectors = 0; // disc sectors the piece accounts for in the progress
    bool last = false;    // the item's final piece
    bool failed = false;  // the item could not be read to its end: no digest for it
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
};

class TPieceQueue
{
public:
    TPieceQueue(size_t pieces, size_t pieceBytes);
    TPieceQueue(const TPieceQueue&) = delete;
    TPieceQueue& operator=(const TPieceQueue&) = delete;

    // Reader side: waits for a free buffer (its fields reset); nullptr once stopped.
    std::unique_ptr<TReadPiece> TakeFree();
    void PutFilled(std::unique_ptr<TReadPiece> piece);
    // The reader has nothing more to give.
    void Finish();

    // Digest side: waits for the next filled piece; nullptr once the reader finished and every
    // piece was taken, or once stopped.
    std::unique_ptr<TReadPiece> TakeFilled();
    void GiveBack(std::unique_ptr<TReadPiece> piece);

    // Wakes both sides for good; the pieces in flight are dropped and the buffers it holds freed.
    void Stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_freeReady;
    std::condition_variable m_filledReady;
    std::vector<std::unique_ptr<TReadPiece>> m_free;
    std::deque<std::unique_ptr<TReadPiece>> m_filled;
    bool m_finished = false;
    bool m_stopped = false;
};

} // namespace quillmere
