#pragma once
// The command ring of a target_core_user backstore (layout in TcmuLayout.h): the mailbox at the
// start of the shared area says where the ring lies and how far the kernel has filled it; each
// command entry names its CDB and its data buffers by offsets into the same area. Serve() answers
// every entry between the tail and the head and moves the tail on.

#include "VirtualRecorder.h"
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace quillmere::vdrive {

// One command handed to the handler: the CDB, and the data the host sent (data-out) or room for
// what it reads (data-in).
struct RingCommand
{
    std::span<const uint8_t> cdb;
    std::span<uint8_t> data;
    bool dataOut = false;
};

using RingHandler = std::function<ScsiOutcome(const RingCommand&)>;

class TcmuRing
{
public:
    TcmuRing(uint8_t* area, size_t size) : m_area(area), m_size(size) {}

    // Answers every waiting entry; returns how many commands were answered, or an error when
    // the ring is malformed (an entry or a buffer outside the shared area).
    Result<size_t> Serve(const RingHandler& handler);

private:
    Status Answer(uint8_t* entry, uint32_t length, bool readLength, const RingHandler& handler);
    bool Inside(uint64_t offset, uint64_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }

    uint8_t* m_area;
    size_t m_size;
};

} // namespace quillmere::vdrive
