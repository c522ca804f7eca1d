#pragma once
// Speeds and the drive buffer of the virtual recorder. The buffer fills with what the host
// writes and drains at the effective write speed; with pacing on, a write waits until the
// buffer has room, so that recording takes the time a real drive would take.

#include "Media.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace quillmere::vdrive {

// SET CD SPEED: the fastest supported speed not above the request, or the slowest one.
uint16_t EffectiveWriteSpeed(const MediumTraits& medium, uint16_t requested);
uint16_t EffectiveReadSpeed(const MediumTraits& medium, uint16_t requested);
uint16_t MaximumWriteSpeed(const MediumTraits& medium);
// The medium's write speeds, fastest first (page 2Ah descriptors, GET PERFORMANCE type 03h).
std::vector<uint16_t> WriteSpeedsFastestFirst(const MediumTraits& medium);

class DriveBuffer
{
public:
    static constexpr uint32_t kCapacity = 4 * 1024 * 1024;
    using Clock = std::chrono::steady_clock;

    // Accepts bytes; returns how long the caller must wait first when pacing at kBps (0: no
    // pacing, the write never waits).
    Clock::duration Accept(uint32_t bytes, uint32_t drainKiloBytesPerSecond, bool pace);
    uint32_t Fill(uint32_t drainKiloBytesPerSecond);
    void Empty() { m_fill = 0; }

private:
    void Drain(uint32_t drainKiloBytesPerSecond);

    double m_fill = 0;
    Clock::time_point m_last = Clock::now();
};

} // namespace quillmere::vdrive
