// Decoded hitsound samples kept by the bytes of their file: the same file is decoded once for
// every load that plays it, a broken one is remembered as broken, and past the limit only the
// latest load's files stay.

#include "src/wall/decoded_sounds.hpp"

#include "platform/audio/wav_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::wall {
namespace {

// A 16-bit stereo WAV at 44.1 kHz of `frames` frames, all of `level`.
std::vector<std::uint8_t> wav(std::uint32_t frames, std::int16_t level) {
    const auto header = audio::wav_header(44100, std::uint64_t{frames} * 2);
    std::vector<std::uint8_t> out(header.begin(), header.end());
    const auto value = static_cast<std::uint16_t>(level);
    for (std::uint32_t i = 0; i < frames * 2; ++i) {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    return out;
}

TEST(DecodedSounds, AFileIsDecodedOnceForEveryCallAndEveryCopyOfIt) {
    DecodedSounds sounds;
    const std::vector<std::vector<std::uint8_t>> first = {wav(441, 1000), wav(441, 1000), wav(882, -2000)};
    const auto a = sounds.decode(first);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_TRUE(a[0] && a[1] && a[2]);
    // Equal bytes share one decoded sound; other bytes have their own.
    EXPECT_EQ(a[0]->get(), a[1]->get());
    EXPECT_NE(a[0]->get(), a[2]->get());
    EXPECT_EQ(sounds.size(), 2u);
    // 441 frames at 44.1 kHz are 10 ms, in stereo frames at the engine's rate.
    EXPECT_NEAR(static_cast<double>((*a[0])->size()) / 2, audio::engine_rate / 100.0, 2);

    // Another load's copy of the same file gets the same sound without decoding it again.
    const std::vector<std::vector<std::uint8_t>> second = {wav(882, -2000)};
    const auto b = sounds.decode(second);
    ASSERT_TRUE(b[0]);
    EXPECT_EQ(b[0]->get(), a[2]->get());
}

TEST(DecodedSounds, BytesThatAreNoSoundGiveNoneAndStayKnown) {
    DecodedSounds sounds;
    const std::string junk = "not a sound file at all";
    const std::vector<std::vector<std::uint8_t>> files = {std::vector<std::uint8_t>(junk.begin(), junk.end()),
                                                          std::vector<std::uint8_t>{}, wav(441, 5)};
    const auto out = sounds.decode(files);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(out[0]);
    EXPECT_FALSE(out[1]);
    EXPECT_TRUE(out[2]);
    EXPECT_EQ(sounds.size(), 3u);
    EXPECT_FALSE(sounds.decode(files)[0]);
}

TEST(DecodedSounds, PastTheLimitOnlyTheLatestCallsFilesStay) {
    DecodedSounds sounds;
    std::vector<std::vector<std::uint8_t>> many;
    for (std::uint32_t i = 0; i < decoded_sounds_limit; ++i) many.push_back(wav(100 + i, 7));
    sounds.decode(many);
    EXPECT_EQ(sounds.size(), decoded_sounds_limit);

    // One more file takes the count past the limit: the files this call did not use go.
    const std::vector<std::vector<std::uint8_t>> next = {wav(50, 7), many.front()};
    const auto kept = sounds.decode(next);
    EXPECT_EQ(sounds.size(), 2u);
    ASSERT_TRUE(kept[1]);
    EXPECT_EQ(sounds.decode(std::vector<std::vector<std::uint8_t>>{many.front()})[0]->get(), kept[1]->get());
}

} // namespace
} // namespace lumo::wall
