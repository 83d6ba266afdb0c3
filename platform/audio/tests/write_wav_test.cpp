// The tempo-changed WAV copy: its header and sample rule, the tempo and pitch it gives, the
// streamed render against the whole-buffer one, and what it refuses to write.

#include "native/soundtouch/tempo.hpp"
#include "platform/audio/audio_reader.hpp"
#include "platform/audio/tests/audio_fixtures.hpp"
#include "platform/audio/wav_format.hpp"
#include "platform/audio/write_wav.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>

namespace lumo::audio {
namespace {

// Reads four bytes as a little-endian number, highest byte first: 44 AC 00 00 gives 0xAC44, which
// is 44100. The cast to an unsigned byte matters, since a plain char of 0x80 or above may be
// negative and would set all the higher bits.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

TEST(WavFormat, ConvertsSamplesByTheRule) {
    // The rule is clamp to [-1, 1], multiply by 32767, then cut towards zero: 0.5 gives 16383.5
    // and so 16383, and 0.99999 gives 32766 rather than 32767. The lowest result is -32767, and
    // NaN becomes silence.
    const std::pair<float, std::int16_t> cases[] = {
        {1.5f, 32767},  {-1.5f, -32767}, {0.99999f, 32766}, {1.0f, 32767},
        {-1.0f, -32767}, {0.5f, 16383},  {-0.5f, -16383},   {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},       {std::numeric_limits<float>::infinity(), 32767},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(pcm16(in), out) << in;
}

TEST(WavFormat, WritesTheHeaderForTheRate) {
    // The second argument counts samples, not frames: 10 samples of 2 bytes are 20 data bytes. The
    // RIFF size adds the 36 header bytes that follow its own field.
    const auto h = wav_header(44100, 10);
    const std::string bytes(h.begin(), h.end());
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(bytes, 4), 20u + 36u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(bytes, 16), 16u);
    EXPECT_EQ(u32_at(bytes, 20), 1u | 2u << 16);  // PCM, 2 channels
    EXPECT_EQ(u32_at(bytes, 24), 44100u);
    EXPECT_EQ(u32_at(bytes, 28), 176400u);
    EXPECT_EQ(u32_at(bytes, 32), 4u | 16u << 16);  // 4 bytes a frame, 16 bits
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32_at(bytes, 40), 20u);
    // Whole frames only.
    EXPECT_EQ(u32_at(std::string(reinterpret_cast<const char*>(wav_header(48000, 7).data()), 44), 40), 12u);
}

// Frequency of the left channel over [from, from + count) frames, by rising zero crossings.
double frequency(const std::vector<float>& s, std::size_t from, std::size_t count, int rate) {
    // The window must lie inside the recording and hold at least two rising crossings, as the
    // result divides by the distance between the first and the last.
    std::vector<double> crossings;
    for (std::size_t i = from + 1; i < from + count; ++i) {
        const double a = s[(i - 1) * 2];
        const double b = s[i * 2];
        // Places the crossing between the two frames by linear interpolation: a = -0.1 and b = 0.3
        // put it 0.25 of a frame after the first. Whole frame numbers would make the measured
        // pitch coarser.
        if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    // n crossings enclose n - 1 periods.
    return static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front()) * rate;
}

// Reads until the reader reports that nothing is left, collecting every block in one vector.
// `rate` is set only once the file has opened; a failure to open or to read is passed on, and
// samples read before it are dropped.
Result<std::vector<float>> decode_whole(const std::filesystem::path& path, int& rate) {
    auto reader = AudioReader::open(path);
    if (!reader) return std::unexpected(reader.error());
    rate = reader->sample_rate();
    std::vector<float> all;
    while (true) {
        auto more = reader->read(all);
        if (!more) return std::unexpected(more.error());
        if (!*more) return all;
    }
}

TEST(WriteWav, KeepsThePitchAtOneAndAHalfTimesTheTempo) {
    lumo::testing::TempDir dir;
    testing::write_test_wav(dir.path() / "tone.wav", testing::sine(440, 10.0, 0.5));
    const auto out = dir.path() / "lumo-bgm-1-1.wav";
    const auto stats = write_wav(dir.path() / "tone.wav", out, 1.5);
    ASSERT_TRUE(stats) << stats.error().message();
    EXPECT_EQ(stats->frames_in, 441000u);
    EXPECT_EQ(stats->sample_rate, 44100u);
    int rate = 0;
    const auto heard = decode_whole(out, rate);
    ASSERT_TRUE(heard);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(heard->size() / 2, stats->frames_out);
    // 10 s at 1.5 times the tempo should last 6.667 s, give or take 10 ms.
    EXPECT_NEAR(static_cast<double>(heard->size() / 2) / rate, 10.0 / 1.5, 0.010);
    // Measures 5 s starting half a second in, away from both ends of the stretched tone. Merely
    // playing the samples faster would raise 440 Hz to 660 Hz.
    EXPECT_NEAR(frequency(*heard, 22050, 5 * 44100, rate), 440.0, 2.0);
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    // The copy is readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WriteWav, StreamsTheSameBytesAsTheWholeBufferForm) {
    lumo::testing::TempDir dir;
    // An odd length at 48 kHz, so that neither the blocks nor the rate are the easy ones.
    auto music = testing::sine(523.25, 3.3, 0.4, 48000);
    // Makes the right channel an inverted, quieter copy of the left, so swapped or merged channels
    // change the bytes.
    for (std::size_t i = 0; i < music.size(); i += 2) music[i + 1] *= -0.7f;
    testing::write_test_wav(dir.path() / "music.wav", music, 48000);
    const auto out = dir.path() / "out.wav";
    ASSERT_TRUE(write_wav(dir.path() / "music.wav", out, 0.8));

    int rate = 0;
    // The whole-buffer form starts from the decoded file, not from `music`, so that both forms
    // stretch the same samples after the WAV's own rounding.
    const auto decoded = decode_whole(dir.path() / "music.wav", rate);
    ASSERT_TRUE(decoded);
    const auto stretched = soundtouch::process_tempo(decoded->data(), decoded->size(), static_cast<std::uint32_t>(rate), 0.8);
    const auto header = wav_header(static_cast<std::uint32_t>(rate), stretched.size());
    std::string whole(header.begin(), header.end());
    for (float v : stretched) {
        // Turned unsigned before it is split, then written low byte first: -2 is 0xFFFE and goes
        // out as FE FF.
        const auto s = static_cast<std::uint16_t>(pcm16(v));
        whole.push_back(static_cast<char>(s & 0xFF));
        whole.push_back(static_cast<char>(s >> 8));
    }
    const auto streamed = lumo::testing::read_file(out);
    EXPECT_EQ(streamed.size(), whole.size());
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both files in full.
    EXPECT_TRUE(streamed == whole);
}

TEST(WriteWav, RefusesAnExistingNameOrALinkAndLeavesThemAlone) {
    lumo::testing::TempDir dir;
    testing::write_test_wav(dir.path() / "tone.wav", testing::sine(440, 0.5));
    std::ofstream(dir.path() / "taken.wav") << "someone else's";
    std::ofstream(dir.path() / "target.txt") << "precious";
    // The link leads to an existing file, so a writer that followed it would overwrite target.txt.
    // The checks below cover the target's content and the link itself.
    std::filesystem::create_symlink(dir.path() / "target.txt", dir.path() / "link.wav");
    for (const char* name : {"taken.wav", "link.wav"}) {
        const auto result = write_wav(dir.path() / "tone.wav", dir.path() / name, 1.5);
        ASSERT_FALSE(result) << name;
        EXPECT_TRUE(result.error().message().starts_with("写 WAV 失败: ")) << result.error().message();
    }
    EXPECT_EQ(lumo::testing::read_file(dir.path() / "taken.wav"), "someone else's");
    EXPECT_EQ(lumo::testing::read_file(dir.path() / "target.txt"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.wav"));
}

TEST(WriteWav, LeavesNoFileWhenStaleOrUndecodable) {
    lumo::testing::TempDir dir;
    testing::write_test_wav(dir.path() / "tone.wav", testing::sine(440, 5.0));
    std::ofstream(dir.path() / "noise.mp3") << "this is no music";
    int blocks = 0;
    // The callback agrees three times and refuses on the fourth call. A count of exactly 4 shows
    // that the writer stops at the first refusal and does not ask again.
    const auto stale = write_wav(dir.path() / "tone.wav", dir.path() / "stale.wav", 1.5, [&] { return ++blocks <= 3; });
    ASSERT_FALSE(stale);
    EXPECT_EQ(blocks, 4);
    const auto broken = write_wav(dir.path() / "noise.mp3", dir.path() / "broken.wav", 1.5);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message().starts_with("解码失败: ")) << broken.error().message();
    // Only the two inputs may remain: no partial output, and no temporary file under another name.
    EXPECT_EQ(lumo::testing::file_names(dir.path()), (std::vector<std::string>{"noise.mp3", "tone.wav"}));
}

} // namespace
} // namespace lumo::audio
