#pragma once
// Transfer rate bookkeeping of READ (10) and WRITE (10): a running accumulator per direction
// and a ring of the latest 64 transfers for the rate the progress display shows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace quillmere::drive {

struct TRateAccumulator
{
    double startTick = 0; // milliseconds of a monotonic clock, with microseconds
    double endTick = 0;
    double elapsedMilliseconds = 0;
    double bytesMoved = 0;
    uint32_t commandCount = 0;

    void Clear()
    {
        elapsedMilliseconds = 0;
        bytesMoved = 0;
    }
    // Adds one command's time and bytes and returns the resulting rate in kB/s.
    uint16_t Add(double startMs, double endMs, double bytes);
};

// Recorded by the thread that runs the commands and averaged by the one that shows the
// progress: every member function takes the ring's lock.
class TransferRing
{
public:
    static constexpr size_t kSlots = 64;

    // Zeroes the samples; ticks are counted in units of millisecondsPerTick.
    void Reset(double millisecondsPerTick);
    void Record(uint64_t ticks, uint64_t bytes);
    // Bytes per second over all 64 slots (empty ones count as zero), rounded up; 0 when either
    // sum is zero.
    uint32_t Average() const;
    size_t NextSlot() const;

private:
    struct Sample
    {
        uint64_t ticks = 0;
        uint64_t bytes = 0;
    };
    mutable std::mutex m_mutex;
    std::array<Sample, kSlots> m_samples{};
    size_t m_next = 0;
    double m_millisecondsPerTick = 1e-6;
};

// The monotonic counters the bookkeeping uses: milliseconds (fractional, so that a fast command
// does not count as taking no time), and a fine-grained tick.
double TickCountMs();
uint64_t PerformanceCounter();
double MillisecondsPerPerformanceTick();

} // namespace quillmere::drive
