#include "platform/audio/audio_reader.hpp"

#include "platform/sys/ffmpeg_handles.hpp"
#include "platform/sys/ffmpeg_stereo.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace lumo::audio {

namespace {

using sys::av_text;
using sys::CodecFreer;
using sys::FormatCloser;
using sys::FrameFreer;
using sys::PacketFreer;

struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// The libraries' own chatter about broken files would only repeat what the error value says.
void quiet_libraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Sample rates outside this range are refused: no real recording has them, and a rate of a few
// hertz would blow a short file up into gigabytes once resampled.
constexpr int min_sample_rate = 1000;
constexpr int max_sample_rate = 768000;

} // namespace

// Bytes in memory read through FFmpeg's custom I/O. The format context never frees a custom
// I/O context, so this one frees it, after the format context was closed.
struct MemoryInput {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    AVIOContext* avio = nullptr;

    ~MemoryInput() {
        if (avio != nullptr) av_freep(&avio->buffer);
        avio_context_free(&avio);
    }

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto& m = *static_cast<MemoryInput*>(opaque);
        const std::size_t left = m.bytes.size() - m.at;
        if (left == 0) return AVERROR_EOF;
        const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
        std::memcpy(buffer, m.bytes.data() + m.at, n);
        m.at += n;
        return static_cast<int>(n);
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto& m = *static_cast<MemoryInput*>(opaque);
        const auto size = static_cast<std::int64_t>(m.bytes.size());
        if ((whence & AVSEEK_SIZE) != 0) return size;
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<std::int64_t>(m.at); break;
        case SEEK_END: base = size; break;
        default: return AVERROR(EINVAL);
        }
        if (offset > size || offset < -size) return AVERROR(EINVAL);
        const std::int64_t to = base + offset;
        if (to < 0 || to > size) return AVERROR(EINVAL);
        m.at = static_cast<std::size_t>(to);
        return to;
    }
};

struct AudioReader::Impl {
    std::unique_ptr<MemoryInput> memory;  // before `format`: destroyed after it
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> frame;
    std::unique_ptr<SwrContext, SwrFreer> swr;  // only when the rates differ
    const AVStream* stream = nullptr;
    int source_rate = 0;
    int out_rate = 0;
    std::int64_t start_pts = 0;  // the track's first time stamp: time 0 of its frames

    bool input_done = false;   // no more packets
    bool flushed = false;      // the decoder and resampler were drained
    // Frames before this one (at the output rate) are dropped: what a seek landed before its target.
    std::int64_t skip_until = 0;
    // The output frame the next produced frame stands at; -1 while a seek waits for a time stamp.
    std::int64_t next_frame = 0;

    std::vector<float> scratch;
    std::vector<float> stereo;

    Result<void> make_resampler() {
        swr.reset();
        if (source_rate == out_rate) return {};
        SwrContext* raw = nullptr;
        AVChannelLayout layout = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, out_rate, &layout, AV_SAMPLE_FMT_FLT,
                                source_rate, 0, nullptr) < 0 || raw == nullptr) {
            return fail("cannot set up the resampler");
        }
        swr.reset(raw);
        if (const int rc = swr_init(raw); rc < 0) return fail(fmt::format("cannot start the resampler: {}", av_text(rc)));
        return {};
    }

    // Hands over frames at the source rate (or none, to drain the resampler) and appends the
    // output-rate frames, with the seek's leading frames dropped.
    void emit(const float* data, std::size_t frames, std::vector<float>& out) {
        std::vector<float>& produced = stereo;
        produced.clear();
        if (!swr) {
            if (data != nullptr) produced.assign(data, data + frames * 2);
        } else {
            const int room = swr_get_out_samples(swr.get(), static_cast<int>(frames));
            if (room <= 0) return;
            produced.resize(static_cast<std::size_t>(room) * 2);
            auto* dst = reinterpret_cast<std::uint8_t*>(produced.data());
            const auto* src = reinterpret_cast<const std::uint8_t*>(data);
            const int got = swr_convert(swr.get(), &dst, room, data != nullptr ? &src : nullptr, static_cast<int>(frames));
            produced.resize(got > 0 ? static_cast<std::size_t>(got) * 2 : 0);
        }
        const auto count = static_cast<std::int64_t>(produced.size() / 2);
        std::int64_t drop = std::clamp<std::int64_t>(skip_until - next_frame, 0, count);
        next_frame += count;
        out.insert(out.end(), produced.begin() + drop * 2, produced.end());
    }

    // Takes every buffer the decoder has ready. Fails only on a decoder fault.
    Result<void> drain(std::vector<float>& out) {
        while (true) {
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
            if (rc == AVERROR_INVALIDDATA) continue;  // a damaged packet is skipped
            if (rc < 0) return fail(fmt::format("audio decoder fault: {}", av_text(rc)));
            if (next_frame < 0) {
                // The first frame after a seek says where the seek really landed.
                const std::int64_t pts = frame->best_effort_timestamp;
                next_frame = pts == AV_NOPTS_VALUE
                                 ? skip_until
                                 : std::llround(static_cast<double>(pts - start_pts) * av_q2d(stream->time_base) * out_rate);
            }
            // Each buffer is made stereo on its own, so that a stream whose channel count changes
            // midway never mixes up its channels.
            scratch.clear();
            const bool known = sys::append_stereo(*frame, scratch);
            const auto frames = static_cast<std::size_t>(frame->nb_samples);
            av_frame_unref(frame.get());
            if (!known) return fail("unknown sample format");
            // No input at all would tell the resampler to drain.
            if (frames > 0) emit(scratch.data(), frames, out);
        }
    }
};

AudioReader::AudioReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;
AudioReader::~AudioReader() = default;

Result<AudioReader> AudioReader::open(const std::filesystem::path& path, std::optional<int> rate) {
    quiet_libraries();
    auto impl = std::make_unique<Impl>();
    AVFormatContext* raw_format = nullptr;
    if (const int rc = avformat_open_input(&raw_format, path.c_str(), nullptr, nullptr); rc < 0) {
        return fail(fmt::format("cannot open {}: {}", path.string(), av_text(rc)));
    }
    impl->format.reset(raw_format);
    return open_track(std::move(impl), path.string(), rate);
}

Result<AudioReader> AudioReader::open_memory(std::vector<std::uint8_t> bytes, std::optional<int> rate) {
    quiet_libraries();
    constexpr int buffer_size = 16384;
    auto impl = std::make_unique<Impl>();
    impl->memory = std::make_unique<MemoryInput>();
    impl->memory->bytes = std::move(bytes);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(buffer_size));
    if (buffer == nullptr) return fail("out of memory for audio input");
    impl->memory->avio =
        avio_alloc_context(buffer, buffer_size, 0, impl->memory.get(), &MemoryInput::read, nullptr, &MemoryInput::seek);
    if (impl->memory->avio == nullptr) {
        av_free(buffer);
        return fail("out of memory for audio input");
    }
    AVFormatContext* raw_format = avformat_alloc_context();
    if (raw_format == nullptr) return fail("out of memory for audio input");
    raw_format->pb = impl->memory->avio;
    raw_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context itself (not the custom I/O).
    if (const int rc = avformat_open_input(&raw_format, nullptr, nullptr, nullptr); rc < 0) {
        return fail(fmt::format("cannot open audio bytes: {}", av_text(rc)));
    }
    impl->format.reset(raw_format);
    return open_track(std::move(impl), "audio bytes", rate);
}

Result<AudioReader> AudioReader::open_track(std::unique_ptr<Impl> impl, const std::string& label, std::optional<int> rate) {
    AVFormatContext* raw_format = impl->format.get();
    // Some containers only name their codecs after a look at the packets; a failed look still
    // leaves whatever the header said.
    avformat_find_stream_info(raw_format, nullptr);

    for (unsigned i = 0; i < raw_format->nb_streams; ++i) {
        const auto* candidate = raw_format->streams[i];
        if (candidate->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && candidate->codecpar->codec_id != AV_CODEC_ID_NONE) {
            impl->stream = candidate;
            break;
        }
    }
    if (impl->stream == nullptr) return fail(fmt::format("{} holds no audio track", label));
    const AVCodec* decoder = avcodec_find_decoder(impl->stream->codecpar->codec_id);
    if (decoder == nullptr) {
        return fail(fmt::format("no decoder for {}", avcodec_get_name(impl->stream->codecpar->codec_id)));
    }
    impl->codec.reset(avcodec_alloc_context3(decoder));
    if (!impl->codec) return fail("out of memory for an audio decoder");
    if (const int rc = avcodec_parameters_to_context(impl->codec.get(), impl->stream->codecpar); rc < 0) {
        return fail(fmt::format("bad audio track parameters: {}", av_text(rc)));
    }
    if (const int rc = avcodec_open2(impl->codec.get(), decoder, nullptr); rc < 0) {
        return fail(fmt::format("cannot start the {} decoder: {}", decoder->name, av_text(rc)));
    }
    impl->source_rate = impl->codec->sample_rate > 0 ? impl->codec->sample_rate : impl->stream->codecpar->sample_rate;
    if (impl->source_rate < min_sample_rate || impl->source_rate > max_sample_rate) {
        return fail(fmt::format("unsupported sample rate {} Hz", impl->source_rate));
    }
    impl->out_rate = rate.value_or(impl->source_rate);
    if (impl->out_rate < min_sample_rate || impl->out_rate > max_sample_rate) return fail(fmt::format("unsupported output rate {} Hz", impl->out_rate));
    impl->start_pts = impl->stream->start_time != AV_NOPTS_VALUE ? impl->stream->start_time : 0;
    impl->packet.reset(av_packet_alloc());
    impl->frame.reset(av_frame_alloc());
    if (!impl->packet || !impl->frame) return fail("out of memory for audio decoding");
    if (auto made = impl->make_resampler(); !made) return std::unexpected(made.error());
    return AudioReader(std::move(impl));
}

int AudioReader::sample_rate() const { return impl_->out_rate; }

std::optional<double> AudioReader::duration() const {
    if (impl_->stream->duration != AV_NOPTS_VALUE && impl_->stream->duration > 0) {
        return static_cast<double>(impl_->stream->duration) * av_q2d(impl_->stream->time_base);
    }
    if (impl_->format->duration != AV_NOPTS_VALUE && impl_->format->duration > 0) {
        return static_cast<double>(impl_->format->duration) / AV_TIME_BASE;
    }
    return std::nullopt;
}

Result<bool> AudioReader::read(std::vector<float>& out) {
    Impl& d = *impl_;
    const std::size_t before = out.size();
    while (out.size() == before) {
        if (d.flushed) return false;
        if (d.input_done) {
            if (avcodec_send_packet(d.codec.get(), nullptr) >= 0) {
                if (auto drained = d.drain(out); !drained) return std::unexpected(drained.error());
            }
            if (d.swr) d.emit(nullptr, 0, out);
            d.flushed = true;
            return out.size() != before;
        }
        const int rc = av_read_frame(d.format.get(), d.packet.get());
        if (rc < 0) {
            // The end, or a reader error past which nothing can be read: either way the track ends.
            d.input_done = true;
            continue;
        }
        if (d.packet->stream_index != d.stream->index) {
            av_packet_unref(d.packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(d.codec.get(), d.packet.get());
        av_packet_unref(d.packet.get());
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
            return fail(fmt::format("audio decoder fault: {}", av_text(sent)));
        }
        if (auto drained = d.drain(out); !drained) return std::unexpected(drained.error());
    }
    return true;
}

Result<void> AudioReader::seek(double seconds) {
    Impl& d = *impl_;
    if (!(seconds > 0)) seconds = 0;
    const auto target = static_cast<std::int64_t>(std::llround(seconds * d.out_rate));
    const auto ts = static_cast<std::int64_t>(seconds / av_q2d(d.stream->time_base));
    if (const int rc = av_seek_frame(d.format.get(), d.stream->index, d.start_pts + ts, AVSEEK_FLAG_BACKWARD); rc < 0) {
        // Some containers cannot seek by time at all; reading again from the very start and
        // dropping what lies before the target still lands exactly.
        if (const int again = avformat_seek_file(d.format.get(), -1, INT64_MIN, 0, 0, 0); again < 0) {
            return fail(fmt::format("cannot seek: {}", av_text(rc)));
        }
    }
    avcodec_flush_buffers(d.codec.get());
    if (auto made = d.make_resampler(); !made) return made;
    d.input_done = false;
    d.flushed = false;
    d.skip_until = target;
    d.next_frame = -1;
    return {};
}

} // namespace lumo::audio
