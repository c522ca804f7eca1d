#include "GainStage.h"

#include <algorithm>
#include <cmath>

namespace quillmere::conversion {

GainStage::GainStage(double gain) : m_gain(gain), m_random(0x51ED) {}

void GainStage::Apply(std::span<uint8_t> samples)
{
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const int value = int16_t(uint16_t(samples[i] | (samples[i + 1] << 8)));
        const double dither = m_uniform(m_random) + m_uniform(m_random);
        const double scaled = std::nearbyint(value * m_gain + dither);
        const auto out = int16_t(std::clamp(scaled, -32768.0, 32767.0));
        samples[i] = uint8_t(uint16_t(out) & 0xFF);
        samples[i + 1] = uint8_t(uint16_t(out) >> 8);
    }
}

} // namespace quillmere::conversion
