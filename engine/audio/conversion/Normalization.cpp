#include "Normalization.h"

#include <algorithm>
#include <cmath>

namespace quillmere::conversion {

namespace {

// The largest peak after the gain: one step below full scale, the room the dither needs.
constexpr double kPeakCeiling = 32766.0;

std::optional<double> GainFor(const Loudness& loudness)
{
    const double lufs = loudness.Lufs();
    if (!std::isfinite(lufs) || loudness.peak == 0)
        return std::nullopt;
    const double gain = std::pow(10.0, (kReferenceLufs - lufs) / 20.0);
    return std::min(gain, kPeakCeiling / loudness.peak);
}

} // namespace

std::optional<NormalizeMode> ParseNormalizeMode(std::string_view text)
{
    if (text == "off")
        return NormalizeMode::Off;
    if (text == "track")
        return NormalizeMode::Track;
    if (text == "album")
        return NormalizeMode::Album;
    return std::nullopt;
}

std::vector<std::optional<double>> NormalizationGains(NormalizeMode mode,
                                                      const std::vector<Loudness>& sources)
{
    std::vector<std::optional<double>> gains(sources.size());
    if (mode == NormalizeMode::Track) {
        std::transform(sources.begin(), sources.end(), gains.begin(), GainFor);
    } else if (mode == NormalizeMode::Album) {
        Loudness album;
        for (const Loudness& source : sources)
            album.Add(source);
        std::fill(gains.begin(), gains.end(), GainFor(album));
    }
    return gains;
}

} // namespace quillmere::conversion
