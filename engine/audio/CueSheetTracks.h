#pragma once
// The tracks of one file of a CUE sheet, laid out behind that file once the recorder has it:
// their kind, flags, ISRC, CD-Text, pauses and index points.

#include "audio/CueSheetFile.h"

#include <string>

namespace quillmere::audio {

class TCueBurner;

// Adds the tracks of `file`, the file the layout took last; `shownName` names it in the error.
// Empty on success, otherwise what is wrong.
std::string AddCueSheetTracks(TCueBurner& burner, const CueSheetSource& file,
                              const std::string& shownName);

} // namespace quillmere::audio
