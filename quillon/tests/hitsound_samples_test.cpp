// Decoding, the WAV form, folder lookup, candidate names and the built-in set.

#include "quillon/hitsound/decode.hpp"
#include "quillon/hitsound/default_samples.hpp"
#include "quillon/hitsound/folder_files.hpp"
#include "quillon/hitsound/sample_file.hpp"
#include "quillon/hitsound/sample_names.hpp"
#include "quillon/hitsound/wav.hpp"
#include "tools/testing/fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace quillon::hitsound {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Strings = std::vector<std::string>;

// Takes hitsound files through each stage of sample handling: decoding to interleaved stereo
// floats at 44100 Hz, writing those as 16-bit WAV bytes, finding files in a folder, listing
// candidate names and fetching built-in sounds. Real audio comes from this fixture folder. Special
// cases are written into a TempFolder, often as bytes from pcm_wav. WAV results are checked by
// reading header fields at fixed offsets with u16_at and u32_at, which do no bounds checks, so the
// data must be long enough.
std::filesystem::path samples_dir() { return lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Samples"); }

// Owns a fresh directory for the length of one test and deletes it with its contents on
// destruction, so files written through it must not be used after it goes out of scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-hitsound-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the buffer it is given, so it needs a writable
        // string, and path_ is taken only afterwards. On failure path_ stays empty.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        // The overload with an error code does not throw on a failed removal, which would end the
        // program if it escaped a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const auto file = path_ / name;
        // The unnamed stream is closed at the end of this statement, so the file is complete when
        // its path is returned. An existing file of the same name is overwritten, and empty bytes
        // still create an empty file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    // Lowest byte first: 44 AC 00 00 in hex reads as 0xAC44 = 44100. The top byte is widened to
    // unsigned before its shift, because a byte is otherwise promoted to int and could be shifted
    // into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A 16-bit PCM WAV of `channels` channels at `rate`, values given per frame and channel.
std::vector<std::uint8_t> pcm_wav(int rate, int channels, const std::vector<std::int16_t>& values) {
    std::vector<std::uint8_t> out;
    const auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) {
        // The low half goes first, which together with put16 gives the little-endian order that
        // WAV uses.
        put16(v & 0xffff);
        put16(v >> 16);
    };
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const auto data = static_cast<std::uint32_t>(values.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, so it is the 44 byte header minus 8,
    // plus the data. 200 mono samples give 400 + 36 = 436.
    put32(data + 36);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    // Format 1 is plain integer PCM.
    put16(1);
    put16(static_cast<std::uint32_t>(channels));
    put32(static_cast<std::uint32_t>(rate));
    // Bytes per second: 48000 Hz mono at 2 bytes a sample is 96000. The next field is the size of
    // one frame over all channels.
    put32(static_cast<std::uint32_t>(rate * channels * 2));
    put16(static_cast<std::uint32_t>(channels * 2));
    put16(16);
    tag("data");
    put32(data);
    // The cast keeps the bits of negative values, so -1 is written as ff ff.
    for (auto v : values) put16(static_cast<std::uint16_t>(v));
    return out;
}

TEST(HitsoundDecode, FixtureAudioDecodesToStereo44100) {
    LUMO_REQUIRE_FIXTURE(samples_dir());
    for (const char* name : {"test-sample.mp3", "test-sample.ogg", "test-sample.webm", "hitsound-delay.wav",
                             "test-sample-cut.mp3"}) {
        SCOPED_TRACE(name);
        const auto decoded = decode_audio_file(samples_dir() / name);
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_GT(decoded->size(), 200U);
        // Left and right values alternate, so an odd count would mean half a frame.
        EXPECT_EQ(decoded->size() % 2, 0U);
        float peak = 0;
        for (float v : *decoded) peak = std::max(peak, std::abs(v));
        // A peak above 0.1 shows that sound was decoded and not silence; 1.0 is full scale.
        EXPECT_GT(peak, 0.1f);
        EXPECT_LE(peak, 1.0f);
    }
    // The 16-bit WAV keeps its frame count exactly (its data chunk is 12292 frames).
    EXPECT_EQ(decode_audio_file(samples_dir() / "hitsound-delay.wav")->size(), 2U * 12292U);
}

TEST(HitsoundDecode, RefusesWhatIsNotAudioWithAClearError) {
    LUMO_REQUIRE_FIXTURE(samples_dir());
    TempFolder dir;
    const auto empty = dir.write("empty.ogg", {});
    const auto text = dir.write("notes.mp3", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
    // Each row pairs a file with a part of its message, so an empty file, an unreadable one, one
    // without a track and one without samples stay distinguishable.
    const struct {
        std::filesystem::path path;
        const char* message;
    } cases[] = {
        {samples_dir() / "blank.wav", "holds no audio samples"},
        {samples_dir() / "corrupt.wav", "holds no audio track"},
        {empty, "is empty"},
        {text, "not a readable audio file"},
        {dir.path() / "missing.ogg", "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto decoded = decode_audio_file(c.path);
        ASSERT_FALSE(decoded);
        EXPECT_THAT(decoded.error().message(), HasSubstr(c.message));
    }
}

TEST(HitsoundDecode, AbsurdSampleRatesAreRefused) {
    TempFolder dir;
    const std::vector<std::int16_t> frames(200, 1000);
    // The header and the 200 frames are otherwise well formed, so the rate alone is the reason for
    // refusal. Each round overwrites the same file.
    for (int rate : {5, 999, 2000000}) {
        SCOPED_TRACE(rate);
        const auto decoded = decode_audio_file(dir.write("odd.wav", pcm_wav(rate, 1, frames)));
        ASSERT_FALSE(decoded);
        EXPECT_THAT(decoded.error().message(), HasSubstr("unsupported sample rate"));
    }
}

TEST(HitsoundDecode, Mono48kBecomesStereo44100WithTheFloorFrameCount) {
    TempFolder dir;
    std::vector<std::int16_t> values;
    for (int i = 0; i < 4800; ++i) values.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.05)));
    const auto path = dir.write("mono.wav", pcm_wav(48000, 1, values));
    const auto decoded = decode_audio_file(path);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // The input is 4800 frames, a tenth of a second, which comes to 4410 frames at 44100 Hz.
    const auto frames = static_cast<std::size_t>(std::floor(44100.0 / 48000.0 * 4800.0));
    ASSERT_EQ(decoded->size(), frames * 2);
    // The single channel is copied to both sides. The assertion stops at the first mismatch
    // instead of reporting thousands.
    for (std::size_t i = 0; i < frames; ++i) ASSERT_EQ((*decoded)[2 * i], (*decoded)[2 * i + 1]);
    const double u = 48000.0 / 44100.0;  // output frame 1 lies between source frames 1 and 2
    // u is about 1.088, so the value lies 8.8 % of the way from source frame 1 to frame 2.
    // Dividing by 32768 brings 16-bit values into the range from -1 to 1.
    const double expected = (values[1] + (values[2] - values[1]) * (u - 1.0)) / 32768.0;
    EXPECT_FLOAT_EQ((*decoded)[2], static_cast<float>(expected));

    // Through the loader under another extension, it comes back as 16-bit stereo 44100 Hz WAV.
    std::filesystem::copy_file(path, dir.path() / "mono.audio");
    // The extension matters: a .wav file would be handed back as it is, still mono at 48000 Hz.
    const auto wav = read_sample_file(dir.path() / "mono.audio");
    ASSERT_TRUE(wav);
    EXPECT_EQ(u16_at(*wav, 22), 2);
    EXPECT_EQ(u32_at(*wav, 24), 44100U);
    // Offset 40 is the data size, at 4 bytes a frame: two channels of 2 bytes.
    EXPECT_EQ(u32_at(*wav, 40), frames * 4);
}

// Output frame 1 sits at source position 0.5, so it is the average of the frames (0, 10) and (2,
// 20), which is (1, 15).
TEST(HitsoundDecode, Resampling) {
    // 22050 Hz doubles the frames; the last source frame repeats at the end.
    EXPECT_THAT(resample_to_output_rate({0, 10, 2, 20}, 22050), ElementsAre(0, 10, 1, 15, 2, 20, 2, 20));
    // One value is less than a stereo frame, so there is nothing to blend and it comes back
    // unchanged.
    EXPECT_THAT(resample_to_output_rate({0.5f}, 22050), ElementsAre(0.5f));
}

TEST(HitsoundWav, HeaderAndSampleScaling) {
    const auto wav = transcode_to_wav(std::vector<float>{1.0f, -1.0f, 2.0f, -2.0f, 0.5f, std::nanf("")});
    ASSERT_EQ(wav.size(), 44U + 12U);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The whole file is 56 bytes, less the 8 of the tag and this field.
    EXPECT_EQ(u32_at(wav, 4), 48U);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32_at(wav, 16), 16U);
    EXPECT_EQ(u16_at(wav, 20), 1);
    // 44100 frames a second at 4 bytes each.
    EXPECT_EQ(u32_at(wav, 28), 176400U);
    EXPECT_EQ(u16_at(wav, 32), 4);
    EXPECT_EQ(u16_at(wav, 34), 16);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i < wav.size(); i += 2) samples.push_back(static_cast<std::int16_t>(u16_at(wav, i)));
    // Values are multiplied by 32767, cut towards zero and only then limited to 16 bits. So -1
    // gives -32767 while -2 reaches -32768, and 0.5 gives 16383.5, cut to 16383. NaN becomes
    // silence.
    EXPECT_THAT(samples, ElementsAre(32767, -32767, 32767, -32768, 16383, 0));
}

TEST(HitsoundFolder, ListsFilesByLowerCaseNameAndFindsWithExtensions) {
    TempFolder dir;
    dir.write("Normal-HitClap2.WAV", {1});
    dir.write("Soft-HitWhistle.ogg", {2});
    dir.write("ÄRGER.mp3", {3});
    // A directory with an audio extension must not be listed, which is why three entries are
    // expected and the lookup of "sub" fails.
    std::filesystem::create_directory(dir.path() / "sub.wav");
    const auto files = list_folder_files(dir.path());
    EXPECT_EQ(files.files.size(), 3U);
    // The lookup ignores case and supplies the extension, but returns the path as it is spelled on
    // disk.
    EXPECT_EQ(files.find("normal-hitclap2"), dir.path() / "Normal-HitClap2.WAV");
    // Folder parts before either kind of slash are dropped, so the file is found in the top folder
    // although the name asks for one in "sub".
    EXPECT_EQ(files.find("sub\\Soft-HitWhistle"), dir.path() / "Soft-HitWhistle.ogg");
    // Lower-casing has to reach beyond ASCII for ä to match Ä.
    EXPECT_EQ(files.find("a/b/ärger"), dir.path() / "ÄRGER.mp3");
    EXPECT_FALSE(files.find("sub"));
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(list_folder_files(dir.path() / "missing").files.empty());
}

TEST(HitsoundNames, BeatmapAndSkinCandidates) {
    const std::optional<std::string> none;
    // Index 1 adds no number to the name. Index 3 below does, but only to the name with the set;
    // the plain fallback stays unnumbered.
    EXPECT_THAT(beatmap_sample_candidates("soft", "hitwhistle", 1, none), ElementsAre("soft-hitwhistle", "hitwhistle"));
    EXPECT_THAT(beatmap_sample_candidates("drum", "hitnormal", 3, none), ElementsAre("drum-hitnormal3", "hitnormal"));
    // Index 0 gives no beatmap candidates for a hit sound, while the combo break is still looked
    // up, without a set name.
    EXPECT_TRUE(beatmap_sample_candidates("normal", "hitnormal", 0, none).empty());
    EXPECT_THAT(beatmap_sample_candidates("normal", "combobreak", 0, none), ElementsAre("combobreak"));
    // A file name of its own replaces set, sample and index. It is tried as written, then without
    // its extension, and then falls back to the normal hitnormal, not to the soft hitclap.
    EXPECT_THAT(beatmap_sample_candidates("soft", "hitclap", 4, std::string("hit.wav")),
                ElementsAre("hit.wav", "hit", "normal-hitnormal", "hitnormal"));
    // A leading dot does not start an extension. Cutting there would leave an empty name.
    EXPECT_THAT(beatmap_sample_candidates("soft", "hitclap", 4, std::string(".hidden")),
                ElementsAre(".hidden", "normal-hitnormal", "hitnormal"));
    EXPECT_THAT(beatmap_sample_candidates("soft", "hitclap", 2, std::string()), ElementsAre("soft-hitclap2", "hitclap"));

    // The name with the set comes before the one without, and the "-max" sound falls back to the
    // ordinary bonus sound in the same order.
    EXPECT_THAT(skin_sample_candidates("normal", "spinnerbonus-max", none),
                ElementsAre("Gameplay/normal-spinnerbonus-max", "Gameplay/spinnerbonus-max",
                            "Gameplay/normal-spinnerbonus", "Gameplay/spinnerbonus"));
    EXPECT_THAT(skin_sample_candidates("drum", "combobreak", none), ElementsAre("Gameplay/combobreak"));
    EXPECT_THAT(skin_sample_candidates("drum", "hitclap", std::string("x.ogg")),
                ElementsAre("x.ogg", "x", "normal-hitnormal", "hitnormal"));
}

// Every built-in sound is a 44100 Hz stereo PCM WAV whose data fills the file; sounds marked
// as shared are the same bytes.
TEST(HitsoundDefaults, TableOfBuiltInSounds) {
    // A missing sound becomes an empty vector, so two missing sounds would compare equal. The loop
    // below rules that out for the three sets by requiring at least 44 bytes.
    const auto bytes = [](std::string_view set, std::string_view sample) {
        const auto s = default_sample(set, sample);
        return s ? std::vector<std::uint8_t>(s->begin(), s->end()) : std::vector<std::uint8_t>{};
    };
    for (const char* set : {"normal", "soft", "drum"}) {
        for (const char* sample : {"hitnormal", "hitwhistle", "hitfinish", "hitclap", "slidertick", "sliderslide",
                                   "sliderwhistle", "spinnerspin", "spinnerbonus", "combobreak"}) {
            SCOPED_TRACE(std::string(set) + " " + sample);
            const auto wav = bytes(set, sample);
            ASSERT_GE(wav.size(), 44U);
            EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
            EXPECT_EQ(u32_at(wav, 4) + 8, wav.size());
            EXPECT_EQ(u16_at(wav, 22), 2);
            EXPECT_EQ(u32_at(wav, 24), 44100U);
        }
    }
    const auto soft = bytes("soft", "hitnormal");
    // This sound has a 40 byte format chunk with the extensible tag 0xfffe and 24-bit samples, so
    // code reading built-in sounds must not assume a 16 byte chunk or 16-bit data.
    EXPECT_EQ(u32_at(soft, 16), 40U);
    EXPECT_EQ(u16_at(soft, 20), 0xfffe);
    EXPECT_EQ(u16_at(soft, 34), 24);
    // 44 bytes are the header alone: a valid WAV with no samples, which plays as silence.
    EXPECT_EQ(bytes("normal", "sliderslide").size(), 44U);
    EXPECT_EQ(bytes("drum", "sliderwhistle"), bytes("normal", "sliderslide"));
    EXPECT_EQ(bytes("drum", "hitwhistle"), bytes("normal", "hitwhistle"));
    EXPECT_NE(bytes("soft", "hitwhistle"), bytes("normal", "hitwhistle"));
    EXPECT_EQ(bytes("soft", "hitclap"), bytes("drum", "hitclap"));
    EXPECT_NE(bytes("drum", "hitnormal"), bytes("normal", "hitnormal"));
    // Other sets have only the spinner sounds and the combo break; names compare exactly.
    EXPECT_EQ(bytes("custom", "spinnerspin"), bytes("normal", "spinnerspin"));
    EXPECT_FALSE(default_sample("custom", "hitnormal"));
    EXPECT_FALSE(default_sample("Normal", "hitnormal"));
    EXPECT_FALSE(default_sample("normal", "spinnerbonus-max"));
}

TEST(HitsoundSampleFile, WavPassesUncheckedOthersAreDecoded) {
    LUMO_REQUIRE_FIXTURE(samples_dir());
    TempFolder dir;
    // The mixed-case extension still counts as WAV, and the bytes are returned without a look at
    // their content. The same bytes named .ogg go to the decoder and are refused.
    const auto junk = dir.write("junk.WaV", {'n', 'o', 'p', 'e'});
    EXPECT_EQ(read_sample_file(junk), (std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}));
    EXPECT_FALSE(read_sample_file(dir.write("junk.ogg", {'n', 'o', 'p', 'e'})));
    // Skipping the content check does not skip the read, so a missing WAV is still an error.
    EXPECT_FALSE(read_sample_file(dir.path() / "gone.wav"));
    const auto ogg = read_sample_file(samples_dir() / "test-sample.ogg");
    ASSERT_TRUE(ogg);
    // The data size plus the 44 byte header must make up the whole result, with no other chunks
    // around it.
    EXPECT_EQ(u32_at(*ogg, 40) + 44, ogg->size());
}

} // namespace
} // namespace quillon::hitsound
