#include "audio/CueSheetTracks.h"

#include "audio/CueBurner.h"

namespace quillmere::audio {

std::string AddCueSheetTracks(TCueBurner& burner, const CueSheetSource& file,
                              const std::string& shownName)
{
    for (const CueSheetTrack& track : file.tracks) {
        burner.AddTrack(track.IsAudio() ? ttAudio : ttMode1_2352);
        burner.SetControl((track.preEmphasis ? kControlPreEmphasis : 0) |
                          (track.copyPermitted ? kControlCopyPermitted : 0));
        burner.SetIsrc(track.isrc);
        burner.SetTrackText(track.title, track.performer, track.songwriter);
        burner.SetPregap(static_cast<uint32_t>(track.pregap));
        burner.SetPostgap(static_cast<uint32_t>(track.postgap));
        burner.SetFirstIndexIsZero(track.indexes.front().first == 0);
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
