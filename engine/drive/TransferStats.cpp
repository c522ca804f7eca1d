#include "drive/TransferStats.h"

#include <chrono>
#include <cmath>

namespace quillmere::drive {

uint16_t TRateAccumulator::Add(double startMs, double endMs, double bytes)
{
    startTick = startMs;
    endTick = endMs;
    bytesMoved += bytes;
    elapsedMilliseconds += endMs - startMs;
    ++commandCount;
    if (elapsedMilliseconds <= 0)
        return 0;
    // Elapsed time is above zero here, so the division is defined. 65536 bytes in 500 ms give 64 /
    // 0.5 = 128; larger results stop at 65535 instead of wrapping.
    const double rate = std::round(bytesMoved / 1024.0 / (elapsedMilliseconds / 1000.0));
    return rate >= 65535.0 ? 65535 : uint16_t(rate);
}

void TransferRing::Reset(double millisecondsPerTick)
{
    std::lock_guard guard(m_mutex);
    m_samples = {};
    m_next = 0;
    m_millisecondsPerTick = millisecondsPerTick;
}

void TransferRing::Record(uint64_t ticks, uint64_t bytes)
{
    std::lock_guard guard(m_mutex);
    if (m_next >= kSlots)
        m_next = 0;
    m_samples[m_next] = {ticks, bytes};
    m_next = (m_next + 1) % kSlots;
}

uint32_t TransferRing::Average() const
{
    double ticks = 0;
    double bytes = 0;
    std::unique_lock guard(m_mutex);
    for (const auto& sample : m_samples) {
        ticks += double(sample.ticks);
        bytes += double(sample.bytes);
    }
    const double milliseconds = ticks * m_millisecondsPerTick;
    guard.unlock();
    if (milliseconds <= 0 || bytes <= 0)
        return 0;
    const double perSecond = (bytes * 1000.0 / kSlots) / (milliseconds * 1000.0 / kSlots) * 1000.0;
    return perSecond >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(std::ceil(perSecond));
}

size_t TransferRing::NextSlot() const
{
    std::lock_guard guard(m_mutex);
    return m_next;
}

double TickCountMs()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) /
           1000.0;
}

uint64_t PerformanceCounter()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

double MillisecondsPerPerformanceTick()
{
    return 1e-6; // the counter counts nanoseconds
}

} // namespace quillmere::drive
