#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quillmere::conversion {

namespace {

constexpr double kRate = 44100.0;

// The analogue prototypes of the two K-weighting stages, brought to 44.1 kHz by the bilinear
// transform (the published coefficients are for 48 kHz only).
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfBandExponent = 0.4996667741545416;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

} // namespace

double Loudness::Lufs() const
{
    if (frames == 0 || weightedSquares <= 0)
        return -std::numeric_limits<double>::infinity();
    return -0.691 + 10.0 * std::log10(weightedSquares / double(frames));
}

void Loudness::Add(const Loudness& other)
{
    weightedSquares += other.weightedSquares;
    frames += other.frames;
    peak = std::max(peak, other.peak);
}

LoudnessMeter::LoudnessMeter()
{
    {
        const double k = std::tan(std::numbers::pi * kShelfHz / kRate);
        const double vh = std::pow(10.0, kShelfGainDb / 20.0);
        const double vb = std::pow(vh, kShelfBandExponent);
        const double a0 = 1.0 + k / kShelfQ + k * k;
        m_shelf = {(vh + vb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0,
                   (vh - vb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                   (1.0 - k / kShelfQ + k * k) / a0};
    }
    {
        const double k = std::tan(std::numbers::pi * kHighPassHz / kRate);
        const double a0 = 1.0 + k / kHighPassQ + k * k;
        m_highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0,
                      (1.0 - k / kHighPassQ + k * k) / a0};
    }
}

double LoudnessMeter::Run(const Biquad& f, State& s, double x)
{
    const double y = f.b0 * x + f.b1 * s.x1 + f.b2 * s.x2 - f.a1 * s.y1 - f.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

void LoudnessMeter::Feed(std::span<const uint8_t> samples)
{
    const size_t frames = samples.size() / 4;
    for (size_t i = 0; i < frames; ++i) {
        double squares = 0;
        for (int c = 0; c < 2; ++c) {
            const uint8_t* p = samples.data() + 4 * i + 2 * size_t(c);
            const int value = int16_t(uint16_t(p[0] | (p[1] << 8)));
            m_result.peak = std::max(m_result.peak, std::abs(value));
            double y = Run(m_shelf, m_state[c][0], value / 32768.0);
            y = Run(m_highPass, m_state[c][1], y);
            squares += y * y;
        }
        m_result.weightedSquares += squares;
    }
    m_result.frames += frames;
}

} // namespace quillmere::conversion
