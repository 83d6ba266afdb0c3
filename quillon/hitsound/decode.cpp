#include "quillon/hitsound/decode.hpp"

#include "platform/sys/ffmpeg_handles.hpp"
#include "platform/sys/ffmpeg_stereo.hpp"
#include "quillon/hitsound/wav.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <system_error>

namespace quillon::hitsound {

namespace {

using lumo::sys::av_text;
using lumo::sys::CodecFreer;
using lumo::sys::FormatCloser;
using lumo::sys::FrameFreer;
using lumo::sys::PacketFreer;

// No audio decoding needs a single block this large; the demuxers size some blocks from header
// fields, so a 100-byte WAV whose chunk sizes lie would otherwise take and clear 1.5 GiB.
constexpr std::size_t max_library_block_bytes = 256u * 1024 * 1024;

// The libraries' own chatter about broken files would only repeat what the error value says.
void set_up_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(max_library_block_bytes);
    });
}

struct Decoding {
    std::vector<float> stereo;
    int rate = 0;  // of the first decoded buffer
};

// Takes every buffer the decoder has ready. False when decoding must stop.
bool drain(AVCodecContext& codec, AVFrame& frame, Decoding& out) {
    while (true) {
        const int rc = avcodec_receive_frame(&codec, &frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc == AVERROR_INVALIDDATA) return true;  // a damaged packet is skipped
        if (rc < 0) return false;
        // Each buffer is made stereo on its own, so that a stream whose channel count changes
        // midway never mixes up its channels.
        const bool known = lumo::sys::append_stereo(frame, out.stereo);
        if (out.rate == 0 && frame.sample_rate > 0) out.rate = frame.sample_rate;
        av_frame_unref(&frame);
        if (!known) return false;
    }
}

} // namespace

std::vector<float> resample_to_output_rate(std::vector<float> values, int rate) {
    if (rate == output_rate || rate <= 0 || values.size() < 2) return values;
    const std::size_t n = values.size() / 2;
    const auto m = static_cast<std::size_t>(std::floor(static_cast<double>(output_rate) / rate * static_cast<double>(n)));
    const double step = static_cast<double>(rate) / output_rate;
    std::vector<float> out(m * 2);
    for (std::size_t k = 0; k < m; ++k) {
        const double u = step * static_cast<double>(k);
        const std::size_t i0 = std::min(static_cast<std::size_t>(u), n - 1);
        const std::size_t i1 = std::min(i0 + 1, n - 1);
        const double f = u - static_cast<double>(i0);
        for (std::size_t c = 0; c < 2; ++c) {
            const double a = values[i0 * 2 + c];
            const double b = values[i1 * 2 + c];
            out[k * 2 + c] = static_cast<float>(a + (b - a) * f);
        }
    }
    return out;
}

lumo::Result<DecodedAudio> decode_audio_file(const std::filesystem::path& path) {
    set_up_libraries();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return lumo::fail(fmt::format("cannot read {}: {}", path.string(), ec.message()));
    if (size == 0) return lumo::fail(fmt::format("{} is empty", path.string()));

    AVFormatContext* raw_format = nullptr;
    if (const int rc = avformat_open_input(&raw_format, path.c_str(), nullptr, nullptr); rc < 0) {
        return lumo::fail(fmt::format("{} is not a readable audio file: {}", path.string(), av_text(rc)));
    }
    const std::unique_ptr<AVFormatContext, FormatCloser> format(raw_format);
    // Some containers only name their codecs after a look at the packets; a failed look still
    // leaves whatever the header said.
    avformat_find_stream_info(format.get(), nullptr);

    const AVStream* stream = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const auto* candidate = format->streams[i];
        if (candidate->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && candidate->codecpar->codec_id != AV_CODEC_ID_NONE) {
            stream = candidate;
            break;
        }
    }
    if (stream == nullptr) return lumo::fail(fmt::format("{} holds no audio track", path.string()));

    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
        return lumo::fail(fmt::format("{}: no decoder for {}", path.string(), avcodec_get_name(stream->codecpar->codec_id)));
    }
    const std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec) return lumo::fail("out of memory for an audio decoder");
    if (const int rc = avcodec_parameters_to_context(codec.get(), stream->codecpar); rc < 0) {
        return lumo::fail(fmt::format("{}: bad audio track parameters: {}", path.string(), av_text(rc)));
    }
    if (const int rc = avcodec_open2(codec.get(), decoder, nullptr); rc < 0) {
        return lumo::fail(fmt::format("{}: cannot start the {} decoder: {}", path.string(), decoder->name, av_text(rc)));
    }

    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) return lumo::fail("out of memory for audio decoding");

    Decoding decoded;
    bool going = true;
    while (going) {
        if (av_read_frame(format.get(), packet.get()) < 0) break;  // the end, or a reader error
        if (packet->stream_index != stream->index) {
            av_packet_unref(packet.get());
            continue;
        }
        const int rc = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR(EAGAIN)) break;
        going = drain(*codec, *frame, decoded);
    }
    if (going && avcodec_send_packet(codec.get(), nullptr) >= 0) drain(*codec, *frame, decoded);

    if (decoded.stereo.empty()) return lumo::fail(fmt::format("{} holds no audio samples", path.string()));
    int rate = decoded.rate > 0 ? decoded.rate : stream->codecpar->sample_rate;
    if (rate <= 0) rate = output_rate;
    if (rate < min_sample_rate || rate > max_sample_rate) {
        return lumo::fail(fmt::format("{}: unsupported sample rate {} Hz", path.string(), rate));
    }
    return resample_to_output_rate(std::move(decoded.stereo), rate);
}

} // namespace quillon::hitsound
