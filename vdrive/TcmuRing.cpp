#include "TcmuRing.h"

#include "DataDirection.h"
#include "TcmuLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quillmere::vdrive {

namespace {

// The ring is shared with the kernel: fields are read and written in place by offset, the
// mailbox's head and tail with acquire and release order.
template <typename T> T Load(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T> void Store(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

const TcmuLayout& L = kTcmuLayout;

} // namespace

Result<size_t> TcmuRing::Serve(const RingHandler& handler)
{
    if (m_size < L.mailboxSize)
        return MakeError(ErrorKind::Transport, "the shared area is smaller than its mailbox");
    const uint32_t ringOffset = Load<uint32_t>(m_area + L.ringOffset);
    const uint32_t ringSize = Load<uint32_t>(m_area + L.ringSize);
    const uint16_t flags = Load<uint16_t>(m_area + L.mailboxFlags);
    if (ringSize == 0 || !Inside(ringOffset, ringSize))
        return MakeError(ErrorKind::Transport, "the command ring lies outside the shared area");
    uint8_t* ring = m_area + ringOffset;
    auto* head = reinterpret_cast<uint32_t*>(m_area + L.head);
    auto* tail = reinterpret_cast<uint32_t*>(m_area + L.tail);
    size_t answered = 0;
    uint32_t position = __atomic_load_n(tail, __ATOMIC_RELAXED);
    const uint32_t end = __atomic_load_n(head, __ATOMIC_ACQUIRE);
    while (position != end) {
        if (position >= ringSize)
            return MakeError(ErrorKind::Transport, "the ring's tail ran past its end");
        uint8_t* entry = ring + position;
        const uint32_t lengthAndOp = Load<uint32_t>(entry + L.lengthAndOp);
        const uint32_t length = lengthAndOp & ~L.opMask;
        // A command entry must hold its response (status, length and sense) as well.
        const bool command = (lengthAndOp & L.opMask) == L.opCommand;
        if (length < (command ? L.sense + L.senseSize : L.headerSize) ||
            length > ringSize - position)
            return MakeError(ErrorKind::Transport,
                             "malformed ring entry at " + std::to_string(position));
        if (command) {
            if (auto status = Answer(entry, length, (flags & L.canReadLength) != 0, handler);
                !status)
                return status.GetError();
            ++answered;
        }
        // Padding and task-management notices need no answer.
        position = (position + length) % ringSize;
    }
    __atomic_store_n(tail, position, __ATOMIC_RELEASE);
    return answered;
}

Status TcmuRing::Answer(uint8_t* entry, uint32_t length, bool readLength,
                        const RingHandler& handler)
{
    // Everything the request names is copied out first: the response overlays it.
    const uint32_t vectors = Load<uint32_t>(entry + L.vectorCount);
    const uint64_t cdbOffset = Load<uint64_t>(entry + L.cdbOffset);
    if (uint64_t(vectors) * L.vectorSize > length - L.vectors || !Inside(cdbOffset, 1))
        return MakeError(ErrorKind::Transport, "malformed command entry");
    uint8_t cdb[16] = {};
    const size_t cdbLength = std::min<size_t>(CdbLength(m_area[cdbOffset]), m_size - cdbOffset);
    std::memcpy(cdb, m_area + cdbOffset, cdbLength);
    struct Piece
    {
        uint64_t offset;
        uint64_t length;
    };
    std::vector<Piece> pieces;
    uint64_t total = 0;
    for (uint32_t n = 0; n < vectors; ++n) {
        const uint8_t* vector = entry + L.vectors + n * L.vectorSize;
        const auto offset = uint64_t(Load<uintptr_t>(vector + L.vectorBase));
        const auto size = uint64_t(Load<size_t>(vector + L.vectorLength));
        if (!Inside(offset, size))
            return MakeError(ErrorKind::Transport, "a data buffer lies outside the shared area");
        pieces.push_back({offset, size});
        total += size;
    }
    const bool dataOut = CarriesDataOut(std::span<const uint8_t>(cdb, cdbLength));
    std::vector<uint8_t> data(total);
    if (dataOut) {
        size_t at = 0;
        for (const Piece& piece : pieces) {
            std::memcpy(data.data() + at, m_area + piece.offset, piece.length);
            at += piece.length;
        }
    }
    const ScsiOutcome outcome =
        handler(RingCommand{std::span<const uint8_t>(cdb, cdbLength), data, dataOut});
    if (!dataOut) {
        // The whole buffer goes back, zeros past the answer, in case the kernel copies it all.
        size_t at = 0;
        for (const Piece& piece : pieces) {
            std::memcpy(m_area + piece.offset, data.data() + at, piece.length);
            at += piece.length;
        }
    }
    Store<uint8_t>(entry + L.status, outcome.status);
    std::memset(entry + L.sense, 0, L.senseSize);
    if (outcome.status == 2)
        std::memcpy(entry + L.sense, outcome.sense.data(), outcome.sense.size());
    uint8_t userFlags = Load<uint8_t>(entry + L.userFlags);
    if (readLength && !dataOut) {
        userFlags |= L.readLengthFlag;
        Store<uint32_t>(entry + L.readLength,
                        std::min<uint32_t>(outcome.answered, uint32_t(total)));
    }
    Store<uint8_t>(entry + L.userFlags, userFlags);
    return {};
}

} // namespace quillmere::vdrive
