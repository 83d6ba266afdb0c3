#pragma once
// One buffer an FFmpeg audio decoder gives, in any of its sample formats, as the interleaved
// stereo f32 that both audio decoders hand on. Header-only, like ffmpeg_handles.hpp: the
// packages that include it link FFmpeg themselves.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo::sys {

namespace ffmpeg_stereo_detail {

// Integers are scaled by their full range, so that the lowest value gives -1 (unsigned 8-bit
// samples are centred on 128); the 32- and 64-bit ones are divided in f64, then rounded to f32.
inline float to_f32(std::uint8_t v) { return (static_cast<float>(v) - 128.0f) / 128.0f; }
inline float to_f32(std::int16_t v) { return static_cast<float>(v) / 32768.0f; }
inline float to_f32(std::int32_t v) { return static_cast<float>(static_cast<double>(v) / 2147483648.0); }
inline float to_f32(std::int64_t v) { return static_cast<float>(static_cast<double>(v) / 9223372036854775808.0); }
inline float to_f32(float v) { return v; }
inline float to_f32(double v) { return static_cast<float>(v); }

template <class T>
void append_stereo_as(const AVFrame& frame, int channels, std::vector<float>& out) {
    const auto count = static_cast<std::size_t>(frame.nb_samples);
    if (count == 0) return;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format)) != 0;
    const int second = channels > 1 ? 1 : 0;  // mono gives both sides
    const T* left = reinterpret_cast<const T*>(frame.extended_data[0]);
    const T* right = planar ? reinterpret_cast<const T*>(frame.extended_data[second]) : left + second;
    const std::size_t stride = planar ? 1 : static_cast<std::size_t>(channels);
    const std::size_t at = out.size();
    out.resize(at + count * 2);
    float* dst = out.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
        dst[i * 2] = to_f32(left[i * stride]);
        dst[i * 2 + 1] = to_f32(right[i * stride]);
    }
}

} // namespace ffmpeg_stereo_detail

// Appends the buffer's samples as interleaved stereo f32 (left, right, ...), planar or not: mono
// is doubled, two channels stay, of more the first two are kept. A layout that counts no channel
// is read as mono. False, with nothing appended, for a sample format no audio decoder produces.
inline bool append_stereo(const AVFrame& frame, std::vector<float>& out) {
    using ffmpeg_stereo_detail::append_stereo_as;
    const int channels = frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : 1;
    switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame.format))) {
    case AV_SAMPLE_FMT_U8: append_stereo_as<std::uint8_t>(frame, channels, out); return true;
    case AV_SAMPLE_FMT_S16: append_stereo_as<std::int16_t>(frame, channels, out); return true;
    case AV_SAMPLE_FMT_S32: append_stereo_as<std::int32_t>(frame, channels, out); return true;
    case AV_SAMPLE_FMT_S64: append_stereo_as<std::int64_t>(frame, channels, out); return true;
    case AV_SAMPLE_FMT_FLT: append_stereo_as<float>(frame, channels, out); return true;
    case AV_SAMPLE_FMT_DBL: append_stereo_as<double>(frame, channels, out); return true;
    default: return false;
    }
}

} // namespace lumo::sys
