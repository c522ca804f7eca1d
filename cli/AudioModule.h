#pragma once
// The audio commands (audio, convert, duration) are in a module loaded on demand.

#include <string>

namespace quillmere::cli {

// Loads the module once; its commands then stand in Commands(). On failure the reason is
// returned in error and false.
bool LoadAudioModule(std::string& error);

} // namespace quillmere::cli
