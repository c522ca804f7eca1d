#include "SpeedModel.h"

#include <algorithm>

namespace quillmere::vdrive {

std::vector<uint16_t> WriteSpeedsFastestFirst(const MediumTraits& medium)
{
    std::vector<uint16_t> speeds;
    for (uint16_t speed : medium.writeSpeeds)
        if (speed != 0)
            speeds.push_back(speed);
    std::sort(speeds.rbegin(), speeds.rend());
    return speeds;
}

uint16_t MaximumWriteSpeed(const MediumTraits& medium)
{
    uint16_t best = 0;
    for (uint16_t speed : medium.writeSpeeds)
        best = std::max(best, speed);
    return best;
}

// With speeds 1000, 2000 and 4000, a request of 3000 gives 2000 and a request of 500 gives 1000,
// the slowest.
uint16_t EffectiveWriteSpeed(const MediumTraits& medium, uint16_t requested)
{
    uint16_t best = 0;
    uint16_t slowest = 0xFFFF;
    for (uint16_t speed : medium.writeSpeeds) {
        if (speed == 0)
            continue;
        slowest = std::min(slowest, speed);
        if (speed <= requested)
            best = std::max(best, speed);
    }
    return best != 0 ? best : slowest;
}

uint16_t EffectiveReadSpeed(const MediumTraits& medium, uint16_t requested)
{
    return std::min(requested, medium.readSpeed);
}

void DriveBuffer::Drain(uint32_t drainKiloBytesPerSecond)
{
    const Clock::time_point now = Clock::now();
    // After a paced Accept m_last may lie in the future; nothing drains until that moment.
    if (now <= m_last)
        return;
    const double seconds = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    m_fill = std::max(0.0, m_fill - seconds * drainKiloBytesPerSecond * 1000.0);
}

DriveBuffer::Clock::duration DriveBuffer::Accept(uint32_t bytes, uint32_t drainKiloBytesPerSecond,
                                                 bool pace)
{
    Drain(drainKiloBytesPerSecond);
    Clock::duration wait{};
    const double room = kCapacity - m_fill;
    if (pace && drainKiloBytesPerSecond > 0 && bytes > room) {
        // With room for 100000 bytes, a write of 200000 at 1000 kB/s waits 100000 / 1000000 = 0.1
        // s.
        const double seconds = (bytes - room) / (drainKiloBytesPerSecond * 1000.0);
        wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        // The buffer is full when the wait ends; draining starts again from then.
        m_last += wait;
    }
    // Without pacing a write may exceed the room; the excess is not counted.
    m_fill = std::min<double>(kCapacity, m_fill + bytes);
    return wait;
}

uint32_t DriveBuffer::Fill(uint32_t drainKiloBytesPerSecond)
{
    Drain(drainKiloBytesPerSecond);
    return uint32_t(m_fill);
}

} // namespace quillmere::vdrive
