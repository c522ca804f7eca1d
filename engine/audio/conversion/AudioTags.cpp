#include "AudioTags.h"

#include "FfmpegInput.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quillmere::conversion {

namespace {

std::string Tag(const AVFormatContext* format, const char* key)
{
    if (const AVDictionaryEntry* entry = av_dict_get(format->metadata, key, nullptr, 0)) {
        return entry->value;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        if (const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0)) {
            return entry->value;
        }
    }
    return {};
}

std::string IsrcText(std::string text)
{
    std::erase_if(text, [](char c) { return c == '-' || c == ' '; });
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

Result<AudioTags> ReadAudioTags(const std::filesystem::path& path)
{
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kFfmpegProtocols, 0);
    av_dict_set(&options, "format_whitelist", kFfmpegContainers, 0);
    const std::string url = "file:" + std::filesystem::absolute(path).string();
    const int rc = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        return MakeError(ErrorKind::InvalidInput, path.string() + ": its tags cannot be read");
    }
    // Ogg and some MP3 files give their tags only once the first packets were looked at.
    avformat_find_stream_info(format, nullptr);
    AudioTags tags;
    tags.title = Tag(format, "title");
    tags.artist = Tag(format, "artist");
    tags.album = Tag(format, "album");
    tags.composer = Tag(format, "composer");
    tags.isrc = Tag(format, "ISRC");
    if (tags.isrc.empty()) {
        tags.isrc = Tag(format, "TSRC");
    }
    tags.isrc = IsrcText(tags.isrc);
    avformat_close_input(&format);
    return tags;
}

} // namespace quillmere::conversion
