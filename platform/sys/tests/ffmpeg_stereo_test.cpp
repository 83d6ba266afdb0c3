#include "platform/sys/ffmpeg_stereo.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

// Raw sample values of one packed format and the f32 each must give.
struct FormatCase {
    AVSampleFormat packed;
    std::size_t count;
    std::function<void(std::uint8_t* at, std::size_t value)> write;  // value `value` to `at`
    std::vector<float> expected;
};

template <class T>
FormatCase format_case(AVSampleFormat packed, std::vector<T> raw, std::vector<float> expected) {
    const std::size_t count = raw.size();
    return {packed, count,
            [raw = std::move(raw)](std::uint8_t* at, std::size_t value) { std::memcpy(at, &raw[value], sizeof(T)); },
            std::move(expected)};
}

const std::vector<FormatCase>& format_cases() {
    using i32 = std::numeric_limits<std::int32_t>;
    using i64 = std::numeric_limits<std::int64_t>;
    static const std::vector<FormatCase> cases = {
        format_case<std::uint8_t>(AV_SAMPLE_FMT_U8, {0, 64, 128, 255}, {-1.0f, -0.5f, 0.0f, 0.9921875f}),
        format_case<std::int16_t>(AV_SAMPLE_FMT_S16, {-32768, -16384, 0, 32767},
                                  {-1.0f, -0.5f, 0.0f, 0.999969482421875f}),
        // The top value is closer to 1 than f32 can tell apart.
        format_case<std::int32_t>(AV_SAMPLE_FMT_S32, {i32::min(), 1, 1 << 30, i32::max()},
                                  {-1.0f, 0x1p-31f, 0.5f, 1.0f}),
        // 2^62 + 2^38 + 1 lies just above the midpoint between 0.5 and the next f32 up: through
        // f64 the 1 is lost first, and the midpoint then rounds to the even 0.5.
        format_case<std::int64_t>(AV_SAMPLE_FMT_S64, {i64::min(), std::int64_t{1} << 62, (std::int64_t{1} << 62) + (std::int64_t{1} << 38) + 1, i64::max()},
                                  {-1.0f, 0.5f, 0.5f, 1.0f}),
        // Floats pass unchanged, also outside -1..1 and below f32's normal range.
        format_case<float>(AV_SAMPLE_FMT_FLT, {-1.0f, 0.25f, 1.5f, 0x1p-140f}, {-1.0f, 0.25f, 1.5f, 0x1p-140f}),
        format_case<double>(AV_SAMPLE_FMT_DBL, {-1.0, 0.1, 2.0, 1e-60}, {-1.0f, 0.1f, 2.0f, 0.0f}),
    };
    return cases;
}

// A buffer of `count` samples a channel where channel c's sample i is value (i + c) % count.
Frame make_frame(const FormatCase& c, bool planar, int channels) {
    Frame frame(av_frame_alloc());
    if (!frame) return frame;
    frame->format = planar ? av_get_planar_sample_fmt(c.packed) : c.packed;
    frame->nb_samples = static_cast<int>(c.count);
    av_channel_layout_default(&frame->ch_layout, channels);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const auto size = static_cast<std::size_t>(av_get_bytes_per_sample(c.packed));
    const auto width = static_cast<std::size_t>(channels);
    for (std::size_t ch = 0; ch < width; ++ch) {
        for (std::size_t i = 0; i < c.count; ++i) {
            std::uint8_t* at = planar ? frame->extended_data[ch] + i * size : frame->extended_data[0] + (i * width + ch) * size;
            c.write(at, (i + ch) % c.count);
        }
    }
    return frame;
}

std::vector<std::uint32_t> bits(const std::vector<float>& values) {
    std::vector<std::uint32_t> out;
    for (float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

TEST(FfmpegStereo, EveryFormatPlanarOrNotGivesTheSameStereoF32) {
    for (const auto& c : format_cases()) {
        for (const bool planar : {false, true}) {
            for (const int channels : {1, 2, 3, 6}) {
                const std::string label = std::string(av_get_sample_fmt_name(planar ? av_get_planar_sample_fmt(c.packed) : c.packed)) +
                                          " x" + std::to_string(channels);
                const Frame frame = make_frame(c, planar, channels);
                ASSERT_TRUE(frame) << label;
                // Mono is doubled; otherwise left and right are the first two channels.
                std::vector<float> expected = {7.0f};
                for (std::size_t i = 0; i < c.count; ++i) {
                    expected.push_back(c.expected[i]);
                    expected.push_back(c.expected[channels == 1 ? i : (i + 1) % c.count]);
                }
                std::vector<float> out = {7.0f};  // what was there stays
                ASSERT_TRUE(lumo::sys::append_stereo(*frame, out)) << label;
                EXPECT_EQ(bits(out), bits(expected)) << label;
            }
        }
    }
}

TEST(FfmpegStereo, LayoutWithoutChannelsIsMonoAndUnknownFormatsAppendNothing) {
    const FormatCase& s16 = format_cases()[1];
    const Frame frame = make_frame(s16, false, 1);
    ASSERT_TRUE(frame);
    av_channel_layout_uninit(&frame->ch_layout);
    std::vector<float> out;
    ASSERT_TRUE(lumo::sys::append_stereo(*frame, out));
    EXPECT_EQ(out, (std::vector<float>{-1.0f, -1.0f, -0.5f, -0.5f, 0.0f, 0.0f, 0.999969482421875f, 0.999969482421875f}));

    out = {7.0f};
    frame->format = AV_SAMPLE_FMT_NONE;
    EXPECT_FALSE(lumo::sys::append_stereo(*frame, out));
    EXPECT_EQ(out, std::vector<float>{7.0f});

    const Frame empty(av_frame_alloc());
    ASSERT_TRUE(empty);
    empty->format = AV_SAMPLE_FMT_FLTP;
    EXPECT_TRUE(lumo::sys::append_stereo(*empty, out));
    EXPECT_EQ(out, std::vector<float>{7.0f});
}

} // namespace
