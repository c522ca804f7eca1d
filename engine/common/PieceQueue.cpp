#include "common/PieceQueue.h"

namespace quillmere {

TPieceQueue::TPieceQueue(size_t pieces, size_t pieceBytes)
{
    m_free.reserve(pieces);
    for (size_t i = 0; i < pieces; ++i) {
        auto piece = std::make_unique<TReadPiece>();
        // Left uninitialised: every byte handed on is written by the reader first.
        piece->data.reset(new uint8_t[pieceBytes]);
        piece->capacity = pieceBytes;
        m_free.push_back(std::move(piece));
    }
}

std::unique_ptr<TReadPiece> TPieceQueue::TakeFree()
{
    std::unique_lock lock(m_mutex);
    m_freeReady.wait(lock, [&] { return m_stopped || !m_free.empty(); });
    if (m_stopped)
        return nullptr;
    std::unique_ptr<TReadPiece> piece = std::move(m_free.back());
    m_free.pop_back();
    lock.unlock();
    piece->item = 0;
    piece->size = 0;
    piece->sectors = 0;
    piece->last = piece->failed = false;
    return piece;
}

void TPieceQueue::PutFilled(std::unique_ptr<TReadPiece> piece)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_filled.push_back(std::move(piece));
    }
    m_filledReady.notify_one();
}

void TPieceQueue::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_filledReady.notify_all();
}

std::unique_ptr<TReadPiece> TPieceQueue::TakeFilled()
{
    std::unique_lock lock(m_mutex);
    m_filledReady.wait(lock, [&] { return m_stopped || m_finished || !m_filled.empty(); });
    if (m_stopped || m_filled.empty())
        return nullptr;
    std::unique_ptr<TReadPiece> piece = std::move(m_filled.front());
    m_filled.pop_front();
    return piece;
}

void TPieceQueue::GiveBack(std::unique_ptr<TReadPiece> piece)
{
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(piece));
    }
    m_freeReady.notify_one();
}

void TPieceQueue::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_free.clear();
        m_filled.clear();
    }
    m_freeReady.notify_all();
    m_filledReady.notify_all();
}

} // namespace quillmere
