#pragma once
// How the program opens a source with FFmpeg: local files only, and only the containers of
// the audio formats it offers, so that a crafted file cannot make FFmpeg fetch or read more.

namespace quillmere::conversion {

constexpr const char* kFfmpegProtocols = "file";
constexpr const char* kFfmpegContainers = "wav,w64,mp3,ogg,flac,wv,mpc,mpc8,ape,asf,aiff";

} // namespace quillmere::conversion
