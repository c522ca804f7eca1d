/*
 * Looks up track types and file type labels by numeric code and formats frame counts as time text.
 * Both lookups take any code: one outside the table gets a fallback entry.
 */
#include "audio/CueTypes.h"

#include <cstdio>

namespace quillmere::audio {

namespace {

// CTL/ADR and data forms of the SEND CUE SHEET entries (MMC-5, session-at-once cue sheet).
constexpr std::array<TrackTypeInfo, 8> kTrackTypes{{
    {"ttAudio", 2352, 0x01, 0x00, 0x01},
    {"ttCDG", 2352, 0x01, 0x00, 0x01},
    {"ttMode1_2048", 2048, 0x41, 0x10, 0x14},
    {"ttMode1_2352", 2352, 0x41, 0x10, 0x14},
    {"ttMode2_2336", 2336, 0x41, 0x00, -1},
    {"ttMode2_2352", 2352, 0x41, 0x20, 0x24},
    {"ttCDI2336", 2336, 0x41, 0x20, 0x24},
    {"ttCDI2352", 2336, 0x41, 0x21, 0x24},
}};

constexpr std::array<const char*, 6> kFileTypeNames{"ftNone",   "ftWave",     "ftMP3",
                                                    "ftBinary", "ftMotorola", "ftAIFF"};

} // namespace

const TrackTypeInfo& TrackTypeOf(uint8_t trackType)
{
    // Codes from 8 up get the ttAudio entry; the reference points into a static table and stays
    // valid.
    return kTrackTypes[trackType < kTrackTypes.size() ? trackType : 0];
}

const char* FileTypeName(uint8_t fileCode)
{
    return fileCode < kFileTypeNames.size() ? kFileTypeNames[fileCode] : "ftNone";
}

std::string MsfText(int64_t frames)
{
    // Negative counts become 00:00:00, as the unsigned time fields cannot hold them. 4650 frames
    // give 01:02:00.
    const Msf msf = FramesToMsf(frames < 0 ? 0 : frames);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", msf.minutes, msf.seconds, msf.frames);
    return text;
}

} // namespace quillmere::audio
