#pragma once
// Measures how loud CD-format audio sounds: the K-weighting of broadcast loudness meters (a
// high shelf of about +4 dB above 1.5 kHz, then a high-pass near 38 Hz), the mean square of the
// weighted samples per channel, summed over both channels, over the whole source (no gating:
// pauses count), in LUFS. Also keeps the sample peak, which bounds any gain.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmere::conversion {

// What a measurement found; measurements of several sources combine into one of them all.
struct Loudness
{
    double weightedSquares = 0; // sum over frames of the weighted squares of both channels
    uint64_t frames = 0;
    int peak = 0; // the largest sample magnitude, 0 to 32768

    // Loudness in LUFS; -infinity for silence or nothing measured.
    double Lufs() const;
    void Add(const Loudness& other);
};

class LoudnessMeter
{
public:
    LoudnessMeter();
    // Interleaved 16-bit little-endian stereo, whole frames (4 bytes each).
    void Feed(std::span<const uint8_t> samples);
    const Loudness& Result() const { return m_result; }

private:
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };
    struct State
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    static double Run(const Biquad& f, State& s, double x);

    Biquad m_shelf;
    Biquad m_highPass;
    State m_state[2][2]; // [channel][stage]
    Loudness m_result;
};

} // namespace quillmere::conversion
