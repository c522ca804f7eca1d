#pragma once
// A CUE sheet text file as CD authoring tools write it (the CDRWIN format): the files of the
// disc, their tracks with index points, pauses, ISRC, flags and CD-Text, and the disc's catalog
// number. Times are MM:SS:FF, 75 frames a second, counted from the start of each file.

#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::audio {

struct CueSheetTrack
{
    int number = 0;
    std::string type; // "AUDIO", "MODE1/2352", "MODE2/2352", ...
    std::string title, performer, songwriter;
    std::string isrc;
    bool preEmphasis = false;
    bool copyPermitted = false;
    int64_t pregap = 0;  // PREGAP: frames of silence before, not in the file
    int64_t postgap = 0; // POSTGAP: frames of silence after, not in the file
    std::vector<std::pair<int, int64_t>> indexes; // index number, frames from the file start
    // The rest of the track before it, in the next file: the "gaps appended" style, where the
    // pause (INDEX 00) of a track lies at the end of the file before and its INDEX 01 opens its
    // own file. Only the index points and the postgap belong to such a part.
    bool continued = false;
    size_t line = 0; // of its TRACK line (of its first INDEX line when continued)

    bool IsAudio() const { return type == "AUDIO"; }
};

struct CueSheetSource
{
    std::filesystem::path path; // resolved against the CUE sheet's folder
    std::string type;           // "WAVE", "BINARY", "MP3", "FLAC", ...
    std::vector<CueSheetTrack> tracks;
};

struct CueSheet
{
    std::string catalog;
    std::string title, performer, songwriter;
    std::vector<CueSheetSource> files;

    // Tracks of the disc: a track that runs on into the next file counts once.
    size_t TrackCount() const;
};

// Texts are taken as UTF-8, or as ISO 8859-1 when they are not valid UTF-8. Errors name the
// line and say what is wrong; nothing of a sheet with an error is used.
Result<CueSheet> ParseCueSheet(const std::string& text, const std::filesystem::path& folder);
Result<CueSheet> ReadCueSheet(const std::filesystem::path& path);

bool HasCueSheetExtension(const std::string& path);

// The recorder's track type for a sheet's track type word: AUDIO, MODE1/2352 and MODE2/2352
// (sectors of 2352 bytes, sent as the file holds them); nothing for the other types.
std::optional<uint8_t> RecordableTrackType(const std::string& type);

} // namespace quillmere::audio
