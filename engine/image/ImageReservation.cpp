#include "image/ImageReservation.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>

namespace quillmere::image {

namespace {

constexpr uint64_t kStep = 4u << 20;      // taken per call: the file's lock is held meanwhile
constexpr uint64_t kRecordBytes = 256;     // directory records and path tables of an entry
constexpr uint64_t kFixedBytes = 1u << 20; // volume descriptors and the UDF structures
constexpr uint64_t kIdentifierBytes = 64;  // an entry's identifier in its UDF folder stream
constexpr auto kLook = std::chrono::milliseconds(2); // how often the walk's count is looked at

// What the header and the UDF File Entries of so many entries take, about.
uint64_t LeadBytes(uint64_t entries, bool udfBridge)
{
    return kFixedBytes + entries * kRecordBytes +
           (udfBridge ? entries * (kSectorSize + kIdentifierBytes) : 0);
}

} // namespace

TImageReservation::~TImageReservation()
{
    Finish();
}

void TImageReservation::Start(const TEngineState& state, int fd)
{
    Finish();
    m_stop = false;
    m_walkEnded = false;
    m_thread = std::thread([this, &state, fd] { Run(state, fd); });
}

void TImageReservation::Run(const TEngineState& state, int fd)
{
    uint64_t taken = 0;
    while (!m_stop) {
        bool ended = false;
        {
            std::unique_lock guard(m_lock);
            ended = m_walkEnded;
        }
        const uint64_t wanted = LeadBytes(state.entries.Created(), state.udfBridge);
        while (taken + kStep <= wanted || (ended && taken < wanted)) {
            if (m_stop)
                return;
            // Past the end of the file, which keeps its size: a failure (no room, a file system
            // that cannot) only ends the reservation; the image is written as it would be.
            const uint64_t piece = std::min(kStep, wanted - taken);
            if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(taken), off_t(piece)) != 0)
                return;
            taken += piece;
        }
        if (ended)
            return;
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, kLook, [&] { return m_walkEnded || m_stop; });
    }
}

void TImageReservation::WalkEnded()
{
    {
        std::lock_guard guard(m_lock);
        m_walkEnded = true;
    }
    m_changed.notify_all();
}

void TImageReservation::Finish()
{
    m_stop = true;
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace quillmere::image
