#include "audio/CueSheetTracks.h"

#include "audio/CueBurner.h"

namespace quillmere::audio {

std::string AddCueSheetTracks(TCueBurner& burner, const CueSheetSource& file,
                              const std::string& shownName)
{
    for (const CueSheetTrack& track : file.tracks) {
        const std::optional<uint8_t> type = RecordableTrackType(track.type);
        if (!type) {
            return shownName + ": line " + std::to_string(track.line) + ": track " +
                   std::to_string(track.number) + " is " + track.type +
                   ", which cannot be recorded";
        }
        burner.AddTrack(*type);
        if (track.continued) {
            burner.ContinuePreviousTrack(track.indexes.front().first);
        } else {
            burner.SetControl((track.preEmphasis ? kControlPreEmphasis : 0) |
                              (track.copyPermitted ? kControlCopyPermitted : 0));
            burner.SetIsrc(track.isrc);
            burner.SetTrackText(track.title, track.performer, track.songwriter);
            burner.SetPregap(static_cast<uint32_t>(track.pregap));
            burner.SetFirstIndexIsZero(track.indexes.front().first == 0);
        }
        burner.SetPostgap(static_cast<uint32_t>(track.postgap));
        for (const auto& [number, frames] : track.indexes) {
            if (!burner.AddIndex(0, 0, static_cast<int>(frames)))
                return shownName + ": INDEX " + std::to_string(number) + " of track " +
                       std::to_string(track.number) + " (" + MsfText(frames) +
                       ") lies past the end of its sound";
        }
    }
    return {};
}

} // namespace quillmere::audio
