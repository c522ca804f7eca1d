#pragma once
// The tags of an audio file that become its track's CD-Text: title, artist, album, composer.

#include "common/Result.h"

#include <filesystem>
#include <string>

namespace quillmere::conversion {

struct AudioTags
{
    std::string title, artist, album, composer; // UTF-8, empty when the file has none
};

// Reads the tags of the container and of its audio stream (Ogg keeps them there).
Result<AudioTags> ReadAudioTags(const std::filesystem::path& path);

} // namespace quillmere::conversion
