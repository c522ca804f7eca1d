#pragma once
// Scales CD-format samples by a gain and brings them back to 16 bits with triangular (TPDF)
// dither of one step either way, so that the rounding leaves noise instead of distortion.
// Results beyond the 16-bit range are held at its ends; the gains chosen by Normalization leave
// room for the dither so that this does not happen.

#include <cstdint>
#include <random>
#include <span>

namespace quillmere::conversion {

class GainStage
{
public:
    explicit GainStage(double gain);
    // Interleaved 16-bit little-endian samples, changed in place.
    void Apply(std::span<uint8_t> samples);

private:
    double m_gain;
    std::minstd_rand m_random; // a fixed seed: the same source gives the same file
    std::uniform_real_distribution<double> m_uniform{-0.5, 0.5};
};

} // namespace quillmere::conversion
