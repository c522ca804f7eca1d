#pragma once
// The tags of an audio file that become its track's CD-Text (title, artist, album, composer) and
// its ISRC.

#include "common/Result.h"

#include <filesystem>
#include <string>

namespace quillmere::conversion {

struct AudioTags
{
    std::string title, artist, album, composer; // UTF-8, empty when the file has none
    // The ISRC tag (Vorbis comment, APE) or ID3v2 frame TSRC, capitals without the hyphens and
    // blanks people write it with; not checked.
    std::string isrc;
};

// Reads the tags of the container and of its audio stream (Ogg keeps them there).
Result<AudioTags> ReadAudioTags(const std::filesystem::path& path);

} // namespace quillmere::conversion
