#include "FfmpegAudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "FfmpegInput.h"
#include "WaveHeader.h"

namespace quillmere::conversion {

namespace {

// Blackman window, kernel of 30 taps: the converter quality the recorder was designed with.
constexpr int kFilterSize = 30;

// More damaged packets than this share of all packets, and the file counts as corrupt rather
// than as having a few glitches.
constexpr double kDamagedShareLimit = 0.05;
// A file that ends this much earlier than its container declares is truncated.
constexpr double kTruncationSlackSeconds = 0.5;
constexpr double kTruncationSlackShare = 0.002;

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The log level belongs to the whole process, so this also silences other FFmpeg use in the
// program. call_once covers sources opened on several threads at the same time.
void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The layout a stream's samples really have; streams that name only a count get FFmpeg's
// usual layout for it.
AVChannelLayout EffectiveLayout(const AVChannelLayout& declared)
{
    AVChannelLayout layout{};
    if (declared.order == AV_CHANNEL_ORDER_UNSPEC || declared.nb_channels <= 0)
        av_channel_layout_default(&layout, std::max(declared.nb_channels, 1));
    else
        av_channel_layout_copy(&layout, &declared);
    return layout;
}

} // namespace

// Owns all FFmpeg objects of one source. The free functions accept null, so Open can return at any
// step and leave the clean-up to the destructor.
struct FfmpegAudioSource::Handles
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;

    // What the resampler was set up for.
    AVChannelLayout resamplerLayout{};
    int resamplerRate = 0;
    int resamplerFormat = -1;

    ~Handles()
    {
        av_channel_layout_uninit(&resamplerLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

Result<std::unique_ptr<FfmpegAudioSource>>
FfmpegAudioSource::Open(const std::filesystem::path& path)
{
    QuietLibraries();
    const std::string shown = path.string();
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return MakeError(ErrorKind::Io, shown + ": " + error.message());
    if (!std::filesystem::exists(absolute, error))
        return MakeError(ErrorKind::Io, shown + ": the file does not exist (any more)");
    if (!std::filesystem::is_regular_file(absolute, error))
        return MakeError(ErrorKind::InvalidInput, shown + ": not a regular file");

    auto handles = std::make_unique<Handles>();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kFfmpegProtocols, 0);
    av_dict_set(&options, "format_whitelist", kFfmpegContainers, 0);
    // "file:" keeps a colon in the name from being taken for a protocol.
    const std::string url = "file:" + absolute.string();
    int rc = avformat_open_input(&handles->format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        if (rc == AVERROR(ENOENT))
            return MakeError(ErrorKind::Io, shown + ": the file does not exist (any more)");
        if (rc == AVERROR(EACCES) || rc == AVERROR(EIO))
            return MakeError(ErrorKind::Io, shown + ": cannot be read: " + ErrorText(rc));
        return MakeError(ErrorKind::InvalidInput,
                         shown + ": not an audio file that can be decoded (" + ErrorText(rc) + ")");
    }
    rc = avformat_find_stream_info(handles->format, nullptr);
    if (rc < 0)
        return MakeError(ErrorKind::InvalidInput,
                         shown + ": the audio format cannot be recognised (" + ErrorText(rc) + ")");
    const AVCodec* decoder = nullptr;
    rc = av_find_best_stream(handles->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (rc == AVERROR_DECODER_NOT_FOUND)
        return MakeError(ErrorKind::InvalidInput, shown + ": no decoder for its audio format");
    if (rc < 0)
        return MakeError(ErrorKind::InvalidInput, shown + ": the file holds no audio");
    handles->stream = rc;
    AVStream* stream = handles->format->streams[rc];
    for (unsigned i = 0; i < handles->format->nb_streams; ++i)
        if (int(i) != rc)
            handles->format->streams[i]->discard = AVDISCARD_ALL;

    handles->codec = avcodec_alloc_context3(decoder);
    if (!handles->codec)
        return MakeError(ErrorKind::Internal, shown + ": out of memory for the decoder");
    rc = avcodec_parameters_to_context(handles->codec, stream->codecpar);
    if (rc >= 0) {
        handles->codec->pkt_timebase = stream->time_base;
        // Decoders that can (FLAC, for one) decode several frames at once on the spare cores.
        handles->codec->thread_count = 0;
        rc = avcodec_open2(handles->codec, decoder, nullptr);
    }
    if (rc < 0)
        return MakeError(ErrorKind::InvalidInput, shown + ": the " + decoder->name +
                                                      " decoder cannot start (" + ErrorText(rc) +
                                                      ")");
    if (handles->codec->sample_rate <= 0 || handles->codec->ch_layout.nb_channels <= 0)
        return MakeError(ErrorKind::InvalidInput,
                         shown + ": the audio stream names no sample rate or channels");
    handles->packet = av_packet_alloc();
    handles->frame = av_frame_alloc();
    if (!handles->packet || !handles->frame)
        return MakeError(ErrorKind::Internal, shown + ": out of memory for the decoder");

    auto source =
        std::unique_ptr<FfmpegAudioSource>(new FfmpegAudioSource(std::move(handles), shown));
    Handles& h = *source->m_handles;
    source->m_format.sampleRate = h.codec->sample_rate;
    source->m_format.channels = h.codec->ch_layout.nb_channels;
    source->m_format.bitsPerSample = h.codec->bits_per_raw_sample > 0
                                         ? h.codec->bits_per_raw_sample
                                         : av_get_bytes_per_sample(h.codec->sample_fmt) * 8;
    source->m_format.codec = decoder->name;
    source->m_format.container = h.format->iformat->name;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        source->m_declaredSeconds = double(stream->duration) * av_q2d(stream->time_base);
    else if (h.format->duration != AV_NOPTS_VALUE && h.format->duration > 0)
        source->m_declaredSeconds = double(h.format->duration) / AV_TIME_BASE;
    source->m_declaredReliable =
        source->m_declaredSeconds > 0 &&
        h.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    // FFmpeg limits a WAVE file's length to what is on disk; the data chunk says what should be,
    // which is how a truncated file shows.
    const int bits = av_get_exact_bits_per_sample(h.codec->codec_id);
    if (source->m_format.container == "wav" && bits > 0 && h.codec->block_align > 0) {
        std::ifstream in(absolute, std::ios::binary);
        std::vector<uint8_t> head(4096);
        in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
        if (const auto dataBytes = DeclaredWaveDataBytes(head)) {
            source->m_declaredSeconds =
                double(*dataBytes / uint32_t(h.codec->block_align)) / h.codec->sample_rate;
            source->m_declaredReliable = true;
        }
    }
    return source;
}

FfmpegAudioSource::FfmpegAudioSource(std::unique_ptr<Handles> handles, std::string path)
    : m_handles(std::move(handles)), m_path(std::move(path))
{
}

FfmpegAudioSource::~FfmpegAudioSource() = default;

uint64_t FfmpegAudioSource::ExpectedBytes() const
{
    if (m_declaredSeconds <= 0)
        return 0;
    // Rounded to whole frames before the multiplication, so the result ends on a frame boundary:
    // 2.5 s are 110,250 frames or 441,000 bytes.
    return uint64_t(std::llround(m_declaredSeconds * kCdSampleRate)) * kCdBytesPerFrame;
}

std::string FfmpegAudioSource::Warning() const
{
    if (m_damagedPackets == 0)
        return {};
    return m_path + ": " + std::to_string(m_damagedPackets) + " of " + std::to_string(m_packets) +
           " audio packets were damaged and skipped";
}

// Only an I/O error or a missing file is reported as Io; any other code is put down to the content
// of the file.
Error FfmpegAudioSource::DecodeError(const char* what, int code) const
{
    return MakeError(code == AVERROR(EIO) || code == AVERROR(ENOENT) ? ErrorKind::Io
                                                                     : ErrorKind::InvalidInput,
                     m_path + ": " + what + " (" + ErrorText(code) + ")");
}

// Makes room for the given bytes behind the pending ones and returns where to write them.
// m_pendingSize stays as it is; the caller adds what it really wrote. A later call may move the
// buffer, so the pointer must not be kept. Capacity at least doubles: with 4000 of 4096 bytes
// used, a request for 200 grows it to 8192.
uint8_t* FfmpegAudioSource::PendingSpace(size_t bytes)
{
    const size_t needed = m_pendingSize + bytes;
    if (needed > m_pendingCapacity) {
        const size_t capacity = std::max(needed, m_pendingCapacity * 2);
        auto grown = std::make_unique<uint8_t[]>(capacity);
        if (m_pendingSize)
            std::memcpy(grown.get(), m_pending.get(), m_pendingSize);
        m_pending = std::move(grown);
        m_pendingCapacity = capacity;
    }
    return m_pending.get() + m_pendingSize;
}

Result<void> FfmpegAudioSource::ConfigureResampler(const AVFrame* frame)
{
    Handles& h = *m_handles;
    AVChannelLayout input =
        EffectiveLayout(frame->ch_layout.nb_channels > 0 ? frame->ch_layout : h.codec->ch_layout);
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : h.codec->sample_rate;
    const bool same = h.resampler && h.resamplerRate == rate &&
                      h.resamplerFormat == frame->format &&
                      av_channel_layout_compare(&h.resamplerLayout, &input) == 0;
    if (same) {
        av_channel_layout_uninit(&input);
        return {};
    }
    if (h.resampler) {
        // The stream changed its format (chained Ogg streams, joined MP3s): drain the old one.
        auto flushed = FlushResampler();
        if (!flushed) {
            av_channel_layout_uninit(&input);
            return flushed;
        }
        swr_free(&h.resampler);
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int rc = swr_alloc_set_opts2(&h.resampler, &stereo, AV_SAMPLE_FMT_S16, int(kCdSampleRate),
                                 &input, AVSampleFormat(frame->format), rate, 0, nullptr);
    if (rc >= 0) {
        av_opt_set_int(h.resampler, "filter_type", SWR_FILTER_TYPE_BLACKMAN_NUTTALL, 0);
        av_opt_set_int(h.resampler, "filter_size", kFilterSize, 0);
        if (m_dither && av_get_bytes_per_sample(AVSampleFormat(frame->format)) > 2)
            av_opt_set_int(h.resampler, "dither_method", SWR_DITHER_TRIANGULAR, 0);
        const int channels = input.nb_channels;
        if (channels == 1) {
            // A mono recording goes to both channels at its own level.
            const double both[2] = {1.0, 1.0};
            rc = swr_set_matrix(h.resampler, both, 1);
        } else if (input.order == AV_CHANNEL_ORDER_UNSPEC) {
            // No known layout for this many channels: odd ones left, even ones right.
            std::vector<double> matrix(size_t(2 * channels), 0.0);
            const double left = 1.0 / ((channels + 1) / 2), right = 1.0 / (channels / 2);
            for (int i = 0; i < channels; ++i)
                matrix[size_t((i % 2) * channels + i)] = i % 2 ? right : left;
            rc = swr_set_matrix(h.resampler, matrix.data(), channels);
        }
    }
    if (rc >= 0)
        rc = swr_init(h.resampler);
    if (rc < 0) {
        av_channel_layout_uninit(&input);
        return MakeError(ErrorKind::InvalidInput,
                         m_path + ": " + std::to_string(frame->ch_layout.nb_channels) +
                             " channels at " + std::to_string(rate) +
                             " Hz cannot be converted to CD format (" + ErrorText(rc) + ")");
    }
    av_channel_layout_uninit(&h.resamplerLayout);
    h.resamplerLayout = input;
    h.resamplerRate = rate;
    h.resamplerFormat = frame->format;
    return {};
}

// Converts one decoded frame and appends the result to the pending buffer. The output may be
// shorter or longer than the frame because the resampler holds samples back and changes the rate.
Result<void> FfmpegAudioSource::Resample(const AVFrame* frame)
{
    if (frame->nb_samples <= 0)
        return {};
    auto configured = ConfigureResampler(frame);
    if (!configured)
        return configured;
    SwrContext* resampler = m_handles->resampler;
    // An upper bound that includes samples held from earlier frames; the number really written
    // comes from swr_convert.
    const int room = swr_get_out_samples(resampler, frame->nb_samples);
    if (room < 0)
        return DecodeError("the resampler failed", room);
    uint8_t* out = PendingSpace(size_t(room) * kCdBytesPerFrame);
    const int converted =
        swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    if (converted < 0)
        return DecodeError("the resampler failed", converted);
    m_pendingSize += size_t(converted) * kCdBytesPerFrame;
    // Counted per channel at the rate of the source, before resampling; the length check and
    // DecodeToEnd turn this into seconds.
    m_inputSamples += frame->nb_samples;
    return {};
}

// Fetches what the resampler still holds by converting without input until nothing more comes.
// Without a resampler, when no frame was ever decoded, there is nothing to do.
Result<void> FfmpegAudioSource::FlushResampler()
{
    SwrContext* resampler = m_handles->resampler;
    if (!resampler)
        return {};
    for (;;) {
        // The extra 64 keeps the room above zero, so a result of 0 can only mean that the
        // resampler is empty, not that the buffer was.
        const int room = std::max(swr_get_out_samples(resampler, 0), 0) + 64;
        uint8_t* out = PendingSpace(size_t(room) * kCdBytesPerFrame);
        const int converted = swr_convert(resampler, &out, room, nullptr, 0);
        if (converted < 0)
            return DecodeError("the resampler failed", converted);
        if (converted == 0)
            return {};
        m_pendingSize += size_t(converted) * kCdBytesPerFrame;
    }
}

Result<void> FfmpegAudioSource::CheckComplete() const
{
    if (m_bytesOut + (m_pendingSize - m_pendingOffset) == 0)
        return MakeError(ErrorKind::InvalidInput,
                         m_path + ": no audio could be decoded from the file");
    // A few glitches pass and end up in Warning(): of 1000 packets 50 may be damaged, the 51st
    // makes the file corrupt.
    if (m_packets > 0 && double(m_damagedPackets) > kDamagedShareLimit * double(m_packets))
        return MakeError(ErrorKind::InvalidInput,
                         m_path + ": the file is corrupt (" + std::to_string(m_damagedPackets) +
                             " of " + std::to_string(m_packets) + " audio packets are damaged)");
    if (m_declaredReliable) {
        const double decoded = double(m_inputSamples) / m_handles->codec->sample_rate;
        // The slack grows with the length: a file declared as 200 s may fall short by 0.9 s, so
        // 199.2 s pass and 199.0 s do not.
        const double slack = kTruncationSlackSeconds + kTruncationSlackShare * m_declaredSeconds;
        if (decoded + slack < m_declaredSeconds) {
            char text[160];
            std::snprintf(text, sizeof text,
                          ": the file ends after %.2f s of the %.2f s it declares "
                          "(truncated or damaged)",
                          decoded, m_declaredSeconds);
            return MakeError(ErrorKind::InvalidInput, m_path + text);
        }
    }
    return {};
}

// Runs until samples are pending or the source has ended. The decoder is asked for a frame first
// and gets a new packet only when it reports EAGAIN; at the end of input an empty packet makes it
// give up its last frames, and its EOF then leads to the flush of the resampler. Must be called
// only when all pending bytes have been read, as it starts by discarding the buffer.
Result<void> FfmpegAudioSource::Refill()
{
    Handles& h = *m_handles;
    m_pendingSize = 0;
    m_pendingOffset = 0;
    while (m_pendingSize == 0 && !m_finished) {
        int rc = avcodec_receive_frame(h.codec, h.frame);
        if (rc == 0) {
            auto resampled = Resample(h.frame);
            av_frame_unref(h.frame);
            if (!resampled)
                return resampled;
            // The frame may have produced no output yet, because the resampler first fills its
            // filter; the loop condition decides whether to go on.
            continue;
        }
        if (rc == AVERROR_EOF) {
            auto flushed = FlushResampler();
            if (!flushed)
                return flushed;
            m_finished = true;
            break;
        }
        if (rc != AVERROR(EAGAIN)) {
            // A frame the decoder could not make sense of: skipped, as players do.
            if (++m_damagedPackets > m_packets + 16)
                return DecodeError("decoding failed", rc);
            continue;
        }
        // The end was already signalled, so a decoder still asking for input would keep this loop
        // going without progress.
        if (m_inputEnded)
            return MakeError(ErrorKind::Internal, m_path + ": the decoder did not drain");
        rc = av_read_frame(h.format, h.packet);
        // Data the demuxer cannot parse ends the input like a normal end but counts as damage;
        // what was decoded up to there is kept.
        if (rc == AVERROR_EOF || rc == AVERROR_INVALIDDATA) {
            if (rc == AVERROR_INVALIDDATA)
                ++m_damagedPackets;
            // The demuxer may report a plain end of file when the disk failed; the I/O context
            // keeps the real error, which must not pass for the end of the audio.
            if (h.format->pb && h.format->pb->error < 0 && h.format->pb->error != AVERROR_EOF)
                return DecodeError("reading the file failed", h.format->pb->error);
            m_inputEnded = true;
            avcodec_send_packet(h.codec, nullptr);
            continue;
        }
        if (rc < 0 && h.format->pb && avio_feof(h.format->pb))
            return MakeError(ErrorKind::InvalidInput,
                             m_path + ": the file ends in the middle of its audio data "
                                      "(truncated or damaged)");
        if (rc < 0)
            return DecodeError("reading the file failed", rc);
        if (h.packet->stream_index == h.stream) {
            ++m_packets;
            rc = avcodec_send_packet(h.codec, h.packet);
            // The decoder has just asked for input, so it can take this packet. A refused packet
            // counts as damaged and decoding goes on, but running out of memory says nothing about
            // the file and ends the source.
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                if (rc == AVERROR(ENOMEM))
                    return DecodeError("decoding failed", rc);
                ++m_damagedPackets;
            }
        }
        // Needed after each packet, also those of other streams, since av_read_frame hands over a
        // new reference every time.
        av_packet_unref(h.packet);
    }
    // Reached once per source, as Read does not refill after m_finished. A caller has to take the
    // first error as final: later reads would look like a normal end.
    if (m_finished)
        return CheckComplete();
    return {};
}

// Copies pending bytes and refills until the request is met or the source ends. With refills of
// 4608 bytes, a request for 20000 uses four whole ones and 1568 bytes of a fifth, and 3040 stay
// for the next call. When a refill fails, the error is returned in place of the count.
Result<size_t> FfmpegAudioSource::Read(std::span<uint8_t> out)
{
    size_t filled = 0;
    while (filled < out.size()) {
        if (m_pendingOffset < m_pendingSize) {
            const size_t count = std::min(out.size() - filled, m_pendingSize - m_pendingOffset);
            std::memcpy(out.data() + filled, m_pending.get() + m_pendingOffset, count);
            m_pendingOffset += count;
            filled += count;
            continue;
        }
        if (m_finished)
            break;
        auto refilled = Refill();
        if (!refilled)
            return refilled.GetError();
    }
    m_bytesOut += filled;
    return filled;
}

// Measures the playing time by decoding everything that is left and throwing the samples away, so
// it takes far longer than reading the declared length. It fails wherever Read fails, and the
// source is at its end afterwards. Made for a freshly opened source: m_inputSamples also includes
// what was decoded before the call. 441,000 samples at 44,100 Hz give 10 s.
Result<double> FfmpegAudioSource::DecodeToEnd()
{
    uint8_t scratch[65536];
    for (;;) {
        auto read = Read(scratch);
        if (!read)
            return read.GetError();
        if (*read == 0)
            break;
    }
    return double(m_inputSamples) / m_handles->codec->sample_rate;
}

} // namespace quillmere::conversion
