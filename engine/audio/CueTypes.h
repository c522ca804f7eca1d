#pragma once
// Types shared by the audio-CD layout, the cue sheet and the writer: track and file types, the
// write method, frame arithmetic. A CD frame (block) holds 2352 bytes; 75 frames make a second
// (IEC 60908, "Red Book").

#include <array>
#include <cstdint>
#include <string>

namespace quillmere::audio {

constexpr int64_t kFrameBytes = 2352;
constexpr int64_t kFramesPerSecond = 75;
constexpr int64_t kFramesPerMinute = 60 * kFramesPerSecond;
// The two seconds before track 1 (absolute time 00:00:00 to 00:02:00, block addresses -150 to -1).
constexpr int64_t kLeadInSilenceFrames = 150;
constexpr int64_t kTwoSecondsBytes = kLeadInSilenceFrames * kFrameBytes; // 352800

enum TTrackType : uint8_t
{
    ttAudio = 0,
    ttCDG = 1,
    ttMode1_2048 = 2,
    ttMode1_2352 = 3,
    ttMode2_2336 = 4,
    ttMode2_2352 = 5,
    ttCDI2336 = 6,
    ttCDI2352 = 7,
};

// Labels of the file type codes, used in the layout trace only.
enum TFileType : uint8_t
{
    ftNone = 0,
    ftWave = 1,
    ftMP3 = 2,
    ftBinary = 3,
    ftMotorola = 4,
    ftAIFF = 5,
};

// The codes AddFile understands.
constexpr uint8_t kFileCodeWave = 0;
constexpr uint8_t kFileCodeRawImage = 2;

// Plan entry types besides the file codes.
constexpr uint8_t kEntryPregapSilence = 5;
constexpr uint8_t kEntryIndexSpan = 7;
constexpr uint8_t kTrackTypeSilence = 8;

enum class TWriteMethod : uint8_t
{
    wmDAO,
    wmSAO,
    wmTAO
};

inline bool IsSessionAtOnce(TWriteMethod method)
{
    return method != TWriteMethod::wmTAO;
}

struct TrackTypeInfo
{
    const char* name;
    int64_t sectorBytes;
    uint8_t controlAddress; // cue sheet CTL/ADR: 40h data track, ADR 1
    uint8_t dataForm;
    int leadInDataForm; // -1 when the type has none
};

const TrackTypeInfo& TrackTypeOf(uint8_t trackType);
const char* FileTypeName(uint8_t fileCode);

struct Msf
{
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
};

constexpr Msf FramesToMsf(int64_t frames)
{
    return Msf{static_cast<uint8_t>(frames / kFramesPerMinute),
               static_cast<uint8_t>((frames / kFramesPerSecond) % 60),
               static_cast<uint8_t>(frames % kFramesPerSecond)};
}

constexpr int64_t MsfToFrames(int64_t minutes, int64_t seconds, int64_t frames)
{
    return minutes * kFramesPerMinute + seconds * kFramesPerSecond + frames;
}

// "MM:SS:FF", two decimal digits each.
std::string MsfText(int64_t frames);

using CueSheetEntry = std::array<uint8_t, 8>;

// One range of the write plan: a span of a source file, or generated silence (no file name).
struct TFilesQue
{
    std::string FileName;
    uint8_t EntryType = 0;
    uint8_t TrackType = 0;
    int64_t Offset = 0;
    int64_t Size = 0;
    uint8_t TrackEnd = 0;
    // Where the source's sound data ends in the file: bytes past it are read as zeros, so that
    // the last partial frame of a track never picks up a chunk that follows the samples.
    int64_t DataEnd = 0;
    // The sound runs on into the next entry without a frame edge (a gapless join): Size is the
    // exact byte count, and the bytes past the entry's last whole frame open the next entry's
    // first frame.
    bool JoinsNext = false;
};

} // namespace quillmere::audio
