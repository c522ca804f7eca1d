#pragma once
// What an audio CD in the drive can still take: the tracks recorded on it already and the
// frames left before its last possible lead-out.

#include <cstdint>

namespace quillmere::audio {

class TCueBurner;

// Frames from the next writable address to the last possible lead-out (READ DISC INFORMATION
// bytes 21-23); -1 when the drive does not say.
int64_t FreeFrames(TCueBurner& burner);

// Tracks recorded already: the last track of the last session, less the blank track the next
// recording would fill on a disc open for more; 0 on a blank disc.
int TracksOnDisc(TCueBurner& burner);

} // namespace quillmere::audio
