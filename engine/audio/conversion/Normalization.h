#pragma once
// Chooses the gains that bring the sources of an audio CD to one loudness: per track (each to
// the reference level) or per album (one gain for all, so that their levels keep their
// relations). A gain never lifts a peak past full scale: it is lowered until the loudest sample
// fits with room for the dither.

#include "LoudnessMeter.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quillmere::conversion {

enum class NormalizeMode
{
    Off,
    Track,
    Album
};

// The level sources are brought to, in LUFS as LoudnessMeter measures it.
constexpr double kReferenceLufs = -18.0;

// "off", "track" or "album"; nothing for any other text.
std::optional<NormalizeMode> ParseNormalizeMode(std::string_view text);

// One gain (a factor) per measured source; none where the source is left as decoded (mode off,
// or silence that no gain can bring to a level).
std::vector<std::optional<double>> NormalizationGains(NormalizeMode mode,
                                                      const std::vector<Loudness>& sources);

} // namespace quillmere::conversion
