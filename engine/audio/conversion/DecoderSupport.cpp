/*
 * Holds the table of audio formats the program offers and checks it against the demuxers and
 * decoders registered in the FFmpeg libraries in use. The check looks up names only and opens no
 * file.
 */
#include "DecoderSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quillmere::conversion {

// Built once on the first call; the reference stays valid until the program ends.
const std::vector<FormatSupport>& OfferedFormats()
{
    static const std::vector<FormatSupport> formats = {
        {"WAVE", {"wav"}, {"pcm_s16le", "pcm_u8", "pcm_s24le", "pcm_f32le"}},
        {"MP3", {"mp3"}, {"mp3float"}},
        {"MP2", {"mp3"}, {"mp2float"}},
        {"MP1", {"mp3"}, {"mp1float"}},
        {"Ogg Vorbis", {"ogg"}, {"vorbis"}},
        {"FLAC", {"flac"}, {"flac"}},
        {"WavPack", {"wv"}, {"wavpack"}},
        {"Musepack", {"mpc", "mpc8"}, {"mpc7", "mpc8"}},
        {"Monkey's Audio", {"ape"}, {"ape"}},
        {"WMA", {"asf"}, {"wmav1", "wmav2", "wmapro", "wmalossless"}},
        {"AIFF", {"aiff"}, {"pcm_s16be"}},
    };
    return formats;
}

std::vector<std::string> MissingFormatSupport()
{
    std::vector<std::string> missing;
    for (const auto& format : OfferedFormats()) {
        bool container = false;
        // One container is enough, so Musepack passes with either mpc or mpc8, while below each
        // absent decoder gets a line of its own. One format can therefore add several lines.
        for (const auto& name : format.containers)
            container = container || av_find_input_format(name.c_str()) != nullptr;
        if (!container)
            missing.push_back(format.format + ": no " + format.containers.front() + " demuxer");
        for (const auto& name : format.decoders)
            if (!avcodec_find_decoder_by_name(name.c_str()))
                missing.push_back(format.format + ": no " + name + " decoder");
    }
    return missing;
}

} // namespace quillmere::conversion
